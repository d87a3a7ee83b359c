/*
 * Tags an Array with an element type T that nothing here checks.
 */
#pragma once

#include <godot_cpp/variant/array.hpp>

namespace godot {

template <typename T>
class TypedArray : public Array {
public:
	TypedArray() = default;
	TypedArray(const Array &p_array) : Array(p_array) {}
};

} // namespace godot
