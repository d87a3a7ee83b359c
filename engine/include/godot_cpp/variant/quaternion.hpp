/*
 * Declares a quaternion of four plain components whose default is the identity rotation, w being
 * 1.
 */
#pragma once

#include <godot_cpp/variant/vector3.hpp>

namespace godot {

struct Quaternion {
	real_t x = 0;
	real_t y = 0;
	real_t z = 0;
	real_t w = 1;

	Quaternion() = default;
	// Components are stored as given; nothing is normalised here.
	Quaternion(real_t p_x, real_t p_y, real_t p_z, real_t p_w) : x(p_x), y(p_y), z(p_z), w(p_w) {}
	Quaternion(const Vector3 &p_axis, real_t p_angle);

	real_t length_squared() const { return x * x + y * y + z * z + w * w; }
	Quaternion normalized() const;
	Vector3 xform(const Vector3 &p_v) const;
	Quaternion operator*(const Quaternion &p_q) const;

	// The comparison is exact, so a unit quaternion and its negation are unequal although they
	// describe the same rotation.
	bool operator==(const Quaternion &p_q) const { return x == p_q.x && y == p_q.y && z == p_q.z && w == p_q.w; }
	bool operator!=(const Quaternion &p_q) const { return !(*this == p_q); }
};

} // namespace godot
