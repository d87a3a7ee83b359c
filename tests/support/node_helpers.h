/*
 * Copies between the tests' standard containers and the godot-cpp packed arrays and strings, so
 * that no result depends on its source staying alive.
 */
#pragma once

#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace testsupport {

inline godot::PackedByteArray packed(const Bytes &bytes) {
    godot::PackedByteArray out;
    // The copy writes through ptrw() into existing elements and cannot grow the array.
    out.resize(static_cast<int64_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), out.ptrw());
    return out;
}

inline Bytes unpacked(const godot::PackedByteArray &bytes) { return Bytes(bytes.ptr(), bytes.ptr() + bytes.size()); }

inline std::vector<int32_t> ints(const godot::PackedInt32Array &a) {
    return std::vector<int32_t>(a.ptr(), a.ptr() + a.size());
}

inline godot::String path_string(const std::string &path) { return godot::String::utf8(path.c_str()); }

} // namespace testsupport
