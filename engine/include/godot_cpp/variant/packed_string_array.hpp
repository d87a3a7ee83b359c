/*
 * Holds String elements by value in the shared packed-array body. Growing it with resize() adds
 * default-constructed strings, and get() with a bad index records an error and returns one.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedStringArray : public internal::PackedArrayBase<String, const String &> {
public:
	PackedStringArray() = default;
	PackedStringArray(const PackedStringArray &p_from) = default;
	PackedStringArray(const Array &p_from);
	PackedStringArray(std::initializer_list<String> p_init) : PackedArrayBase(p_init) {}
	PackedStringArray &operator=(const PackedStringArray &p_from) = default;
};

} // namespace godot
