#include <godot_cpp/classes/gd_script.hpp>
#include <godot_cpp/classes/script.hpp>

namespace godot {

void Script::_bind_methods() {}
void GDScript::_bind_methods() {}

void Script::set_source_code(const String &p_source) { _source = p_source; }

String Script::get_source_code() const { return _source; }

// Nothing here compiles GDScript, so every source is taken as valid.
Error Script::reload(bool) {
	_compiled = true;
	return OK;
}

bool Script::can_instantiate() const { return _compiled; }

} // namespace godot
