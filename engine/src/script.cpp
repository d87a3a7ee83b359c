#include <godot_cpp/classes/gd_script.hpp>
#include <godot_cpp/classes/script.hpp>
#include <standin/inspect.hpp>

namespace godot {

void Script::_bind_methods() {}
void GDScript::_bind_methods() {}

void Script::set_source_code(const String &p_source) { _source = p_source; }

String Script::get_source_code() const { return _source; }

namespace {

bool &scripts_compile() {
	static bool compile = true;
	return compile;
}

} // namespace

// Nothing here compiles GDScript, so every source is taken as valid unless a test says
// otherwise (the engine's own lines about a refused script are not modelled).
Error Script::reload(bool) {
	_compiled = scripts_compile();
	return _compiled ? OK : ERR_PARSE_ERROR;
}

bool Script::can_instantiate() const { return _compiled; }

} // namespace godot

void standin::set_scripts_compile(bool p_compile) { godot::scripts_compile() = p_compile; }
