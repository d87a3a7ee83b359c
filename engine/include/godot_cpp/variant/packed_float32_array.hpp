/*
 * Stores 32-bit floats in the shared packed-array body but takes doubles, so 0.1 is rounded on the
 * way in and no longer equals the double 0.1.
 */
#pragma once

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedFloat32Array : public internal::PackedArrayBase<float, double> {
public:
	PackedFloat32Array() = default;
	PackedFloat32Array(const PackedFloat32Array &p_from) = default;
	PackedFloat32Array(const Array &p_from);
	PackedFloat32Array(std::initializer_list<float> p_init) : PackedArrayBase(p_init) {}
	PackedFloat32Array &operator=(const PackedFloat32Array &p_from) = default;
};

} // namespace godot
