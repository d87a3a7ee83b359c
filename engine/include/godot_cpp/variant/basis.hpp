/*
 * Defines a 3x3 matrix stored by rows, which starts as the identity. The constructor from three
 * axes takes columns while the one from nine numbers takes rows, so the same nine numbers in the
 * same order give transposed matrices: an x axis of (1, 2, 3) puts 1, 2 and 3 at the start of the
 * three rows.
 */
#pragma once

#include <godot_cpp/variant/quaternion.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

struct Basis {
	Vector3 rows[3] = { Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) };

	Basis() = default;
	Basis(const Quaternion &p_quaternion);
	Basis(const Vector3 &p_axis, real_t p_angle);
	// Columns: the images of the x, y and z axes.
	Basis(const Vector3 &p_x_axis, const Vector3 &p_y_axis, const Vector3 &p_z_axis);
	// Rows.
	Basis(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx, real_t p_zy, real_t p_zz);

	Quaternion get_quaternion() const;
	Quaternion get_rotation_quaternion() const;
	Vector3 xform(const Vector3 &p_vector) const;
	Basis operator*(const Basis &p_matrix) const;
	Basis scaled(const Vector3 &p_scale) const;
	Basis inverse() const;
	Basis transposed() const;
	real_t determinant() const;

	bool operator==(const Basis &p_m) const { return rows[0] == p_m.rows[0] && rows[1] == p_m.rows[1] && rows[2] == p_m.rows[2]; }
	bool operator!=(const Basis &p_m) const { return !(*this == p_m); }
};

} // namespace godot
