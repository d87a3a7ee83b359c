/*
 * Locates and reads sample files for tests, and writes scratch files. Fixture paths all start from
 * TESSARK_FIXTURES_DIR, a string macro that the build must define.
 */
#include "support/fixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace testsupport {

std::string fixtures_dir() { return TESSARK_FIXTURES_DIR; }

bool fixtures_available() { return fs::is_directory(fixtures_dir()); }

std::string fixture_path(const std::string &relative) { return fixtures_dir() + "/" + relative; }

std::vector<std::string> fixture_files(const std::string &subfolder, const std::string &extension) {
    std::vector<std::string> out;
    const fs::path dir = fixture_path(subfolder);
    // A missing folder gives an empty list; directory_iterator would throw.
    if (!fs::is_directory(dir)) {
        return out;
    }
    for (const auto &entry : fs::directory_iterator(dir)) {
        // The extension is compared with its dot and by case, as in ".bsp".
        if (entry.is_regular_file() && entry.path().extension() == extension) {
            out.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified, so sorting keeps runs repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string write_temp_file(const std::string &name, const Bytes &bytes) {
    const fs::path dir = fs::temp_directory_path() / "tessark-tests";
    fs::create_directories(dir);
    const fs::path path = dir / name;
    // Reusing a name replaces the earlier file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

} // namespace testsupport
