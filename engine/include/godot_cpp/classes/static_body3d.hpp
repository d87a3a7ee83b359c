/*
 * Declares a body type that adds only its class name and binding hook to PhysicsBody3D.
 */
#pragma once

#include <godot_cpp/classes/physics_body3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class StaticBody3D : public PhysicsBody3D {
	GDCLASS(StaticBody3D, PhysicsBody3D)

protected:
	static void _bind_methods();
};

} // namespace godot
