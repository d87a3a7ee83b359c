/*
 * Declares a triangle-mesh collision shape stored as a flat vertex list, three per triangle: 12
 * vertices make 4 triangles.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

namespace godot {

class ConcavePolygonShape3D : public Shape3D {
	GDCLASS(ConcavePolygonShape3D, Shape3D)

	PackedVector3Array _faces;

protected:
	static void _bind_methods();

public:
	void set_faces(const PackedVector3Array &p_faces);
	PackedVector3Array get_faces() const;
};

} // namespace godot
