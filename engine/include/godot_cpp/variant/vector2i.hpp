/*
 * Holds two 32-bit integer components that start at zero; two values are equal when both
 * components match.
 */
#pragma once

#include <cstdint>

namespace godot {

struct Vector2i {
	int32_t x = 0;
	int32_t y = 0;

	Vector2i() = default;
	Vector2i(int32_t p_x, int32_t p_y) : x(p_x), y(p_y) {}

	bool operator==(const Vector2i &p_v) const { return x == p_v.x && y == p_v.y; }
	bool operator!=(const Vector2i &p_v) const { return !(*this == p_v); }
};

} // namespace godot
