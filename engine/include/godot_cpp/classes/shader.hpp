/*
 * Declares a resource that holds shader code as text. The mode has a getter but neither a setter
 * nor a field, so it isn't stored beside the code.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Shader : public Resource {
	GDCLASS(Shader, Resource)

	String _code;

protected:
	static void _bind_methods();

public:
	enum Mode {
		MODE_SPATIAL = 0,
		MODE_CANVAS_ITEM = 1,
		MODE_PARTICLES = 2,
		MODE_SKY = 3,
		MODE_FOG = 4,
	};

	void set_code(const String &p_code);
	String get_code() const;
	Shader::Mode get_mode() const;
};

} // namespace godot
