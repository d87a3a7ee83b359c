/*
 * Holds Vector2 values contiguously in the shared packed-array body, so ptr() gives a plain run of
 * size() elements, which a later resize or push_back may move.
 */
#pragma once

#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedVector2Array : public internal::PackedArrayBase<Vector2, const Vector2 &> {
public:
	PackedVector2Array() = default;
	PackedVector2Array(const PackedVector2Array &p_from) = default;
	PackedVector2Array(const Array &p_from);
	PackedVector2Array(std::initializer_list<Vector2> p_init) : PackedArrayBase(p_init) {}
	PackedVector2Array &operator=(const PackedVector2Array &p_from) = default;
};

} // namespace godot
