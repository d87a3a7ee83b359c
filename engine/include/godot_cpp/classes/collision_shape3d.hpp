/*
 * Declares the node that holds a shared reference to a collision shape.
 */
#pragma once

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class Shape3D;

class CollisionShape3D : public Node3D {
	GDCLASS(CollisionShape3D, Node3D)

	Ref<Shape3D> _shape;

protected:
	static void _bind_methods();

public:
	// Defined where Shape3D is complete, so _shape can be released.
	CollisionShape3D();
	~CollisionShape3D() override;

	void set_shape(const Ref<Shape3D> &p_shape);
	Ref<Shape3D> get_shape() const;
};

} // namespace godot
