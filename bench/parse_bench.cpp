// Map-reader benchmarks: whole parses of a generated large map and of every real map,
// and, for the large real level, the parse set against a plain copy of its bytes plus
// the decoding of its texture pixels, with the parse's peak memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "allocation_counter.h"
#include "generated_map.h"
#include "parsers/bsp_parser.h"
#include "parsers/texture_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

const std::string MAPS_DIR = std::string(TESSARK_FIXTURES_DIR) + "/maps";
const char *const LARGE_LEVEL = "v30_e3m4.bsp";

Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const Bytes &generated_map() {
    static const Bytes map = tessarkbench::generate_map();
    return map;
}

// The pixels a map embeds, found by the layout alone (count, directory, mip headers).
struct EmbeddedTexture {
    const uint8_t *indices;
    const uint8_t *palette;
    size_t pixels;
    bool transparent;
};

std::vector<EmbeddedTexture> embedded_textures(const Bytes &file) {
    std::vector<EmbeddedTexture> out;
    tessark::BSPHeader h;
    std::memcpy(&h, file.data(), sizeof(h));
    const tessark::BSPLump &l = h.lumps[tessark::LUMP_TEXTURES];
    if (l.filelen < 4) {
        return out;
    }
    const uint8_t *lump = file.data() + l.fileofs;
    int32_t count;
    std::memcpy(&count, lump, 4);
    for (int32_t i = 0; i < count; ++i) {
        int32_t ofs;
        std::memcpy(&ofs, lump + 4 + 4 * i, 4);
        if (ofs < 0) {
            continue;
        }
        tessark::BSPMipTex mip;
        std::memcpy(&mip, lump + ofs, sizeof(mip));
        if (mip.offsets[0] == 0) {
            continue;
        }
        const size_t p = static_cast<size_t>(mip.width) * mip.height;
        const uint8_t *indices = lump + ofs + mip.offsets[0];
        const uint8_t *palette = h.version == 29 ? tessark::QUAKE_PALETTE : indices + p + p / 4 + p / 16 + p / 64 + 2;
        out.push_back({indices, palette, p, mip.name[0] == '{'});
    }
    return out;
}

size_t total_pixels(const std::vector<EmbeddedTexture> &textures) {
    size_t n = 0;
    for (const EmbeddedTexture &t : textures) {
        n += t.pixels;
    }
    return n;
}

// The reader writes its one line (culled water faces) to standard error on every parse;
// benches that parse thousands of times send it to /dev/null while they run.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 2);
            close(null_fd);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int saved_ = -1;
};

void parse_once(const Bytes &file) {
    tessark::BSPParser reader;
    benchmark::DoNotOptimize(reader.parse(file.data(), file.size()));
    benchmark::DoNotOptimize(reader.get_data().faces.data());
}

void decode_all(const std::vector<EmbeddedTexture> &textures) {
    for (const EmbeddedTexture &t : textures) {
        std::vector<uint8_t> rgba; // fresh, as the reader makes one per texture
        tessark::decode_palette_pixels(t.indices, t.palette, t.pixels, t.transparent, rgba);
        benchmark::DoNotOptimize(rgba.data());
    }
}

int64_t parse_peak_bytes(const Bytes &file) {
    tessarkbench::AllocationPeak peak;
    {
        tessark::BSPParser reader;
        reader.parse(file.data(), file.size());
        return peak.peak_bytes();
    }
}

void report_parse(benchmark::State &state, const Bytes &file) {
    QuietStderr quiet;
    for (auto _ : state) {
        parse_once(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    tessark::BSPParser reader;
    reader.parse(file.data(), file.size());
    state.counters["faces"] = static_cast<double>(reader.get_data().faces.size());
    state.counters["peak_MiB"] = static_cast<double>(parse_peak_bytes(file)) / (1024.0 * 1024.0);
    state.counters["file_MiB"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
}

void BM_ParseGeneratedMap(benchmark::State &state) {
    const Bytes &file = generated_map();
    report_parse(state, file);
}
BENCHMARK(BM_ParseGeneratedMap)->Unit(benchmark::kMillisecond);

// The palette decoding alone, one 256 x 256 texture into a fresh buffer per call.
void BM_DecodePalettePixels(benchmark::State &state) {
    const size_t side = static_cast<size_t>(state.range(0));
    Bytes indices(side * side);
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<uint8_t>(i * 7);
    }
    for (auto _ : state) {
        std::vector<uint8_t> rgba;
        tessark::decode_palette_pixels(indices.data(), tessark::QUAKE_PALETTE, indices.size(), true, rgba);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(indices.size()));
}
BENCHMARK(BM_DecodePalettePixels)->Arg(256)->Arg(1024);

// Every map of the fixtures folder, registered by name when the program starts.
int register_fixture_maps() {
    std::vector<std::string> paths;
    std::error_code ec;
    if (fs::is_directory(MAPS_DIR, ec)) {
        for (const auto &entry : fs::directory_iterator(MAPS_DIR, ec)) {
            if (entry.path().extension() == ".bsp") {
                paths.push_back(entry.path().string());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        benchmark::RegisterBenchmark("BM_ParseFixtureMap/none", [](benchmark::State &state) {
            for (auto _ : state) {
            }
            state.SkipWithError(("real sample maps not found at " + MAPS_DIR).c_str());
        });
        return 0;
    }
    for (const std::string &path : paths) {
        const std::string name = "BM_ParseFixtureMap/" + fs::path(path).filename().string();
        benchmark::RegisterBenchmark(name.c_str(), [path](benchmark::State &state) {
            const Bytes file = read_file(path);
            report_parse(state, file);
        })->Unit(benchmark::kMicrosecond);
    }
    return static_cast<int>(paths.size());
}
const int registered_fixture_maps = register_fixture_maps();

// The aim for the large real level: a whole parse costs at most three times a plain copy
// of its bytes plus the decoding of its texture pixels, and the parse's peak memory stays
// under twice the file size plus the decoded pixels. All three are timed in the same run,
// interleaved, so they see the same machine state.
void BM_LargeLevelAgainstCopyAndDecode(benchmark::State &state) {
    const std::string path = MAPS_DIR + "/" + LARGE_LEVEL;
    if (!fs::exists(path)) {
        for (auto _ : state) {
        }
        state.SkipWithError(("real sample map not found: " + path).c_str());
        return;
    }
    const Bytes file = read_file(path);
    const std::vector<EmbeddedTexture> textures = embedded_textures(file);
    using clock = std::chrono::steady_clock;
    QuietStderr quiet;
    double copy_s = 0, decode_s = 0, parse_s = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        {
            Bytes copy(file);
            benchmark::DoNotOptimize(copy.data());
        }
        const auto t1 = clock::now();
        decode_all(textures);
        const auto t2 = clock::now();
        parse_once(file);
        const auto t3 = clock::now();
        copy_s += std::chrono::duration<double>(t1 - t0).count();
        decode_s += std::chrono::duration<double>(t2 - t1).count();
        parse_s += std::chrono::duration<double>(t3 - t2).count();
    }
    const double n = static_cast<double>(state.iterations());
    const double pixels = static_cast<double>(total_pixels(textures));
    const double peak = static_cast<double>(parse_peak_bytes(file));
    const double memory_allowance = 2.0 * static_cast<double>(file.size()) + 4.0 * pixels;
    state.counters["copy_ms"] = 1e3 * copy_s / n;
    state.counters["decode_ms"] = 1e3 * decode_s / n;
    state.counters["parse_ms"] = 1e3 * parse_s / n;
    state.counters["time_ratio"] = parse_s / (copy_s + decode_s); // aim: at most 3
    state.counters["decode_Gpx/s"] = pixels * n / decode_s / 1e9;  // aim: at least 1
    state.counters["peak_MiB"] = peak / (1024.0 * 1024.0);
    state.counters["allow_MiB"] = memory_allowance / (1024.0 * 1024.0);
    state.counters["memory_ratio"] = peak / memory_allowance; // aim: below 1
}
BENCHMARK(BM_LargeLevelAgainstCopyAndDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
