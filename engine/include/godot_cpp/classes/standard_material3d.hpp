/*
 * Declares a material type that adds only its own class name and binding hook to BaseMaterial3D.
 */
#pragma once

#include <godot_cpp/classes/base_material3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class StandardMaterial3D : public BaseMaterial3D {
	GDCLASS(StandardMaterial3D, BaseMaterial3D)

protected:
	static void _bind_methods();
};

} // namespace godot
