/*
 * Holds Color values contiguously by instantiating the shared packed-array body. Values are passed
 * in by const reference, and copying the array copies its elements.
 */
#pragma once

#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedColorArray : public internal::PackedArrayBase<Color, const Color &> {
public:
	PackedColorArray() = default;
	PackedColorArray(const PackedColorArray &p_from) = default;
	PackedColorArray(const Array &p_from);
	PackedColorArray(std::initializer_list<Color> p_init) : PackedArrayBase(p_init) {}
	PackedColorArray &operator=(const PackedColorArray &p_from) = default;
};

} // namespace godot
