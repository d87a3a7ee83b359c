/*
 * Declares Godot's AnimatableBody3D as a StaticBody3D that adds only its own binding hook.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class AnimatableBody3D : public StaticBody3D {
	GDCLASS(AnimatableBody3D, StaticBody3D)

protected:
	static void _bind_methods();
};

} // namespace godot
