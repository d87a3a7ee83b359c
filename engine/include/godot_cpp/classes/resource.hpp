/*
 * Declares the reference-counted base for resources, which adds a name held as a String, where
 * Node uses a StringName.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Resource : public RefCounted {
	GDCLASS(Resource, RefCounted)

	String _name;

protected:
	static void _bind_methods();

public:
	void set_name(const String &p_name);
	String get_name() const;
};

} // namespace godot
