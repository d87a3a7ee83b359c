/*
 * Declares a collision shape given by a point cloud whose convex hull is the solid, so point order
 * carries no meaning.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

namespace godot {

class ConvexPolygonShape3D : public Shape3D {
	GDCLASS(ConvexPolygonShape3D, Shape3D)

	PackedVector3Array _points;

protected:
	static void _bind_methods();

public:
	void set_points(const PackedVector3Array &p_points);
	PackedVector3Array get_points() const;
};

} // namespace godot
