/*
 * Defines a wrapper that keeps flags of one enum in a signed 64-bit integer and converts
 * implicitly to and from it.
 */
#pragma once

#include <godot_cpp/variant/variant.hpp>

#include <cstdint>

namespace godot {

// A set of flags of one enum.
template <typename T>
class BitField {
	int64_t value = 0;

public:
	BitField(int64_t p_value) : value(p_value) {}
	void set_flag(T p_flag) { value |= int64_t(p_flag); }
	// One shared bit is enough: with a value of 1, a flag of 3 also counts as present.
	bool has_flag(T p_flag) const { return (value & int64_t(p_flag)) != 0; }
	void clear_flag(T p_flag) { value &= ~int64_t(p_flag); }
	operator int64_t() const { return value; }
	operator Variant() const { return value; }
};

} // namespace godot
