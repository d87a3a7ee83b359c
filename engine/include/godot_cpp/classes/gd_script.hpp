/*
 * Declares Godot's GDScript as a Script that adds only its binding hook.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/script.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class GDScript : public Script {
	GDCLASS(GDScript, Script)

protected:
	static void _bind_methods();
};

} // namespace godot
