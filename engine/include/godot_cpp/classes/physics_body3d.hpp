/*
 * Puts a class of its own between CollisionObject3D and concrete bodies, adding only registration.
 */
#pragma once

#include <godot_cpp/classes/collision_object3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class PhysicsBody3D : public CollisionObject3D {
	GDCLASS(PhysicsBody3D, CollisionObject3D)

protected:
	static void _bind_methods();
};

} // namespace godot
