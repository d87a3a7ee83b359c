#pragma once

#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace tessark {

// Reads a whole file through the engine's file access. False when the file cannot be
// opened; an empty file opens and gives no bytes.
bool read_whole_file(const godot::String &path, godot::PackedByteArray &out);

} // namespace tessark
