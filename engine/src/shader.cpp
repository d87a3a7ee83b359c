#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>

#include <string>
#include <utility>


namespace godot {

void Shader::_bind_methods() {}
void ShaderMaterial::_bind_methods() {}

// The renderer compiles the code later; storing it never fails.
void Shader::set_code(const String &p_code) { _code = p_code; }

String Shader::get_code() const { return _code; }

// Follows the first "shader_type" line; unparsable text counts as spatial.
Shader::Mode Shader::get_mode() const {
	const std::string code = _code.utf8().get_data();
	const size_t at = code.find("shader_type");
	if (at == std::string::npos) {
		return MODE_SPATIAL;
	}
	size_t p = at + 11;
	while (p < code.size() && (code[p] == ' ' || code[p] == '\t')) {
		p++;
	}
	const std::string rest = code.substr(p);
	const std::pair<const char *, Mode> kinds[] = {
		{ "canvas_item", MODE_CANVAS_ITEM }, { "particles", MODE_PARTICLES }, { "sky", MODE_SKY }, { "fog", MODE_FOG },
	};
	for (const auto &kind : kinds) {
		if (rest.rfind(kind.first, 0) == 0) {
			return kind.second;
		}
	}
	return MODE_SPATIAL;
}

ShaderMaterial::ShaderMaterial() = default;
ShaderMaterial::~ShaderMaterial() = default;

void ShaderMaterial::set_shader(const Ref<Shader> &p_shader) { _shader = p_shader; }

Ref<Shader> ShaderMaterial::get_shader() const { return _shader; }

// Any name is stored, whether or not the shader declares it.
void ShaderMaterial::set_shader_parameter(const StringName &p_param, const Variant &p_value) {
	for (auto &entry : _parameters) {
		if (entry.first == p_param) {
			entry.second = p_value;
			return;
		}
	}
	_parameters.emplace_back(p_param, p_value);
}

// NIL for a uniform never set: the default in the shader code is not reported.
Variant ShaderMaterial::get_shader_parameter(const StringName &p_param) const {
	for (const auto &entry : _parameters) {
		if (entry.first == p_param) {
			return entry.second;
		}
	}
	return Variant();
}

} // namespace godot
