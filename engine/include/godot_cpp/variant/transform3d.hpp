/*
 * Pairs a Basis with an origin to form a 3D affine transform, declaring composition, point mapping
 * and two inverses. Equality is the exact comparison of both parts.
 */
#pragma once

#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

struct Transform3D {
	Basis basis;
	Vector3 origin;

	Transform3D() = default;
	// Not explicit, so a Basis converts implicitly to a transform whose origin is zero.
	Transform3D(const Basis &p_basis, const Vector3 &p_origin = Vector3()) : basis(p_basis), origin(p_origin) {}
	Transform3D(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z, const Vector3 &p_origin) :
			basis(p_x, p_y, p_z), origin(p_origin) {}

	Transform3D operator*(const Transform3D &p_transform) const;
	Transform3D operator*(real_t p_val) const;
	Vector3 xform(const Vector3 &p_vector) const;
	Transform3D affine_inverse() const;
	Transform3D inverse() const;

	bool operator==(const Transform3D &p_t) const { return basis == p_t.basis && origin == p_t.origin; }
	bool operator!=(const Transform3D &p_t) const { return !(*this == p_t); }
};

} // namespace godot
