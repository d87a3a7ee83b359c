#pragma once

#include <memory>
#include <string>
#include <vector>

#include "parsers/bsp_parser.h"
#include "support/fixtures.h"

namespace testsupport {

// A real map of the fixtures folder, read and parsed once for the whole test program.
struct RealMap {
    std::string path;
    Bytes bytes;
    std::unique_ptr<tessark::BSPParser> parser;
    bool parsed = false;
    const tessark::BSPData &data() const { return parser->get_data(); }
    std::string file_name() const { return path.substr(path.find_last_of('/') + 1); }
};

// Every map of the fixtures folder in path order; empty when the folder is absent.
const std::vector<RealMap> &real_maps();

} // namespace testsupport
