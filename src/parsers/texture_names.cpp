#include <cstring>
#include <string>

#include "parsers/bsp_parser.h"

namespace tessark {

namespace {

// ASCII only: texture names are raw bytes, and a host process may run under any locale,
// so bytes outside A to Z are never changed.
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_lower(const char *name, size_t length, const char *lower_word) {
    if (std::strlen(lower_word) != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (lower_ascii(name[i]) != lower_word[i]) {
            return false;
        }
    }
    return true;
}

bool starts_with_lower(const std::string &name, const char *lower_prefix) {
    const size_t n = std::strlen(lower_prefix);
    return name.size() >= n && equals_lower(name.data(), n, lower_prefix);
}

} // namespace

bool is_tool_texture(const std::string &name) {
    if (name.empty() || starts_with_lower(name, "aaa")) {
        return true;
    }
    static const char *const TOOL_NAMES[] = {"clip", "null", "origin", "bevel", "hint", "skip"};
    for (const char *tool : TOOL_NAMES) {
        if (equals_lower(name.data(), name.size(), tool)) {
            return true;
        }
    }
    return false;
}

bool is_sky_texture(const std::string &name) { return starts_with_lower(name, "sky"); }

bool is_invisible_wall_texture(const std::string &name) {
    return name.size() == 5 && name[0] == '{' && equals_lower(name.data() + 1, 4, "blue");
}

} // namespace tessark
