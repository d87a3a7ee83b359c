/*
 * Declares a base type for 3D shapes that adds no state of its own.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class Shape3D : public Resource {
	GDCLASS(Shape3D, Resource)

protected:
	static void _bind_methods();
};

} // namespace godot
