/*
 * Declares a material that pairs a shader reference with parameter values. The values are kept
 * here as name and Variant pairs, not in the shader.
 */
#pragma once

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <utility>
#include <vector>

namespace godot {

class Shader;

class ShaderMaterial : public Material {
	GDCLASS(ShaderMaterial, Material)

	Ref<Shader> _shader;
	std::vector<std::pair<StringName, Variant>> _parameters;

protected:
	static void _bind_methods();

public:
	// Defined out of line because Shader is only forward declared, and releasing `_shader` needs
	// the complete type.
	ShaderMaterial();
	~ShaderMaterial() override;

	void set_shader(const Ref<Shader> &p_shader);
	Ref<Shader> get_shader() const;
	void set_shader_parameter(const StringName &p_param, const Variant &p_value);
	Variant get_shader_parameter(const StringName &p_param) const;
};

} // namespace godot
