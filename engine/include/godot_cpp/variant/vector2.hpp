/*
 * Holds two real_t components that start at zero and compare exactly, component by component, with
 * no tolerance for rounding.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>

namespace godot {

struct Vector2 {
	real_t x = 0;
	real_t y = 0;

	Vector2() = default;
	Vector2(real_t p_x, real_t p_y) : x(p_x), y(p_y) {}

	bool operator==(const Vector2 &p_v) const { return x == p_v.x && y == p_v.y; }
	bool operator!=(const Vector2 &p_v) const { return !(*this == p_v); }
};

} // namespace godot
