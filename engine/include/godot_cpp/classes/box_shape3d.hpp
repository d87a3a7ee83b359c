/*
 * Declares a box collision shape whose size gives full edge lengths, not half extents, and starts
 * as a unit cube.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

class BoxShape3D : public Shape3D {
	GDCLASS(BoxShape3D, Shape3D)

	Vector3 _size = Vector3(1, 1, 1);

protected:
	static void _bind_methods();

public:
	void set_size(const Vector3 &p_size);
	Vector3 get_size() const;
};

} // namespace godot
