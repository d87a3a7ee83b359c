/*
 * Defines a box as a position and a size. Two boxes are equal only when both vectors are, so the
 * same region described from another corner compares unequal.
 */
#pragma once

#include <godot_cpp/variant/vector3.hpp>

namespace godot {

struct AABB {
	Vector3 position;
	Vector3 size;

	AABB() = default;
	AABB(const Vector3 &p_pos, const Vector3 &p_size) : position(p_pos), size(p_size) {}

	bool operator==(const AABB &p_b) const { return position == p_b.position && size == p_b.size; }
	bool operator!=(const AABB &p_b) const { return !(*this == p_b); }
};

} // namespace godot
