#pragma once

#include <standin/inspect.hpp>

#include <string>
#include <vector>

namespace testsupport {

// Lines written through the engine's print utilities since the last clear.
inline std::vector<standin::LogLine> take_log() {
    std::vector<standin::LogLine> lines = standin::log_lines();
    standin::clear_log();
    return lines;
}

} // namespace testsupport
