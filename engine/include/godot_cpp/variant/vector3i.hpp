/*
 * Plain triple of 32-bit integers, zero by default, that offers exact equality and no arithmetic.
 */
#pragma once

#include <cstdint>

namespace godot {

struct Vector3i {
	int32_t x = 0;
	int32_t y = 0;
	int32_t z = 0;

	Vector3i() = default;
	Vector3i(int32_t p_x, int32_t p_y, int32_t p_z) : x(p_x), y(p_y), z(p_z) {}

	bool operator==(const Vector3i &p_v) const { return x == p_v.x && y == p_v.y && z == p_v.z; }
	bool operator!=(const Vector3i &p_v) const { return !(*this == p_v); }
};

} // namespace godot
