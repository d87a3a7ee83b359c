/*
 * Holds Vector3 values contiguously in the shared packed-array body. Equality goes element by
 * element through Vector3's exact ==, so arrays that differ by a rounding error are unequal.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/vector3.hpp>
#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedVector3Array : public internal::PackedArrayBase<Vector3, const Vector3 &> {
public:
	PackedVector3Array() = default;
	PackedVector3Array(const PackedVector3Array &p_from) = default;
	PackedVector3Array(const Array &p_from);
	PackedVector3Array(std::initializer_list<Vector3> p_init) : PackedArrayBase(p_init) {}
	PackedVector3Array &operator=(const PackedVector3Array &p_from) = default;
};

} // namespace godot
