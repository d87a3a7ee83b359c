#pragma once

#include <string>

#include "support/bytes.h"

namespace testsupport {

// The folder of real files made by other tools, beside the repository.
std::string fixtures_dir();
bool fixtures_available();
std::string fixture_path(const std::string &relative);
// Sorted paths of the files in a fixtures subfolder with the given extension.
std::vector<std::string> fixture_files(const std::string &subfolder, const std::string &extension);
Bytes read_file(const std::string &path);
// Writes bytes to a fresh file under the system temp folder and returns its path.
std::string write_temp_file(const std::string &name, const Bytes &bytes);

} // namespace testsupport

#define SKIP_WITHOUT_FIXTURES()                                                                  \
    do {                                                                                         \
        if (!::testsupport::fixtures_available()) {                                              \
            GTEST_SKIP() << "real sample files not found at " << ::testsupport::fixtures_dir(); \
        }                                                                                        \
    } while (0)
