/*
 * Declares a resource that holds source text beside a compiled flag, which starts false. Reloading
 * returns an Error, so the caller can tell whether it worked.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Script : public Resource {
	GDCLASS(Script, Resource)

	String _source;
	bool _compiled = false;

protected:
	static void _bind_methods();

public:
	void set_source_code(const String &p_source);
	String get_source_code() const;
	Error reload(bool p_keep_state = false);
	bool can_instantiate() const;
};

} // namespace godot
