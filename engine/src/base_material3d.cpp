/*
 * Holds the settings of a 3D material and hands them back; nothing here renders or derives one
 * setting from another. Textures, features and flags sit in arrays indexed by their enums, and
 * access to them goes through valid_index, which records an engine message on a bad index. The
 * remaining settings are plain values, stored as given.
 */
#include <godot_cpp/classes/base_material3d.hpp>
#include <godot_cpp/classes/standard_material3d.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/engine_message.hpp>

#include <string>

namespace godot {

namespace {

// p_max is exclusive: with a p_max of 4, indices 0 to 3 pass while -1 and 4 are refused. The two
// name strings only serve the message. The check matters because an enum parameter can carry a
// number cast from outside its named values, which would otherwise index past the array.
bool valid_index(int p_index, int p_max, const char *p_name, const char *p_max_name) {
	if (p_index < 0 || p_index >= p_max) {
		internal::record_engine_message(std::string("Index ") + p_name + " = " + std::to_string(p_index) + " is out of bounds (" + p_max_name + " = " + std::to_string(p_max) + ").");
		return false;
	}
	return true;
}

} // namespace

void BaseMaterial3D::_bind_methods() {}
void StandardMaterial3D::_bind_methods() {}

BaseMaterial3D::BaseMaterial3D() = default;
BaseMaterial3D::~BaseMaterial3D() = default;

void BaseMaterial3D::set_shading_mode(BaseMaterial3D::ShadingMode p_shading_mode) { _shading_mode = p_shading_mode; }
BaseMaterial3D::ShadingMode BaseMaterial3D::get_shading_mode() const { return _shading_mode; }
void BaseMaterial3D::set_transparency(BaseMaterial3D::Transparency p_transparency) { _transparency = p_transparency; }
BaseMaterial3D::Transparency BaseMaterial3D::get_transparency() const { return _transparency; }
void BaseMaterial3D::set_blend_mode(BaseMaterial3D::BlendMode p_blend_mode) { _blend_mode = p_blend_mode; }
BaseMaterial3D::BlendMode BaseMaterial3D::get_blend_mode() const { return _blend_mode; }
void BaseMaterial3D::set_billboard_mode(BaseMaterial3D::BillboardMode p_mode) { _billboard_mode = p_mode; }
BaseMaterial3D::BillboardMode BaseMaterial3D::get_billboard_mode() const { return _billboard_mode; }

// Setting a texture switches no feature on (the detail textures need FEATURE_DETAIL set separately).
void BaseMaterial3D::set_texture(BaseMaterial3D::TextureParam p_param, const Ref<Texture2D> &p_texture) {
	if (valid_index(p_param, TEXTURE_MAX, "p_param", "TEXTURE_MAX")) {
		_textures[p_param] = p_texture;
	}
}

Ref<Texture2D> BaseMaterial3D::get_texture(BaseMaterial3D::TextureParam p_param) const {
	// A refused index yields a null Ref, as an empty slot does, so only the recorded message tells
	// the two apart.
	return valid_index(p_param, TEXTURE_MAX, "p_param", "TEXTURE_MAX") ? _textures[p_param] : Ref<Texture2D>();
}

void BaseMaterial3D::set_texture_filter(BaseMaterial3D::TextureFilter p_mode) { _texture_filter = p_mode; }
BaseMaterial3D::TextureFilter BaseMaterial3D::get_texture_filter() const { return _texture_filter; }

void BaseMaterial3D::set_feature(BaseMaterial3D::Feature p_feature, bool p_enable) {
	if (valid_index(p_feature, FEATURE_MAX, "p_feature", "FEATURE_MAX")) {
		_features[p_feature] = p_enable;
	}
}

bool BaseMaterial3D::get_feature(BaseMaterial3D::Feature p_feature) const {
	// The && stops before _features is read when the index is refused. False therefore means
	// either switched off or out of range.
	return valid_index(p_feature, FEATURE_MAX, "p_feature", "FEATURE_MAX") && _features[p_feature];
}

void BaseMaterial3D::set_flag(BaseMaterial3D::Flags p_flag, bool p_enable) {
	if (valid_index(p_flag, FLAG_MAX, "p_flag", "FLAG_MAX")) {
		// A refused index leaves the stored flags as they were.
		_flags[p_flag] = p_enable;
	}
}

bool BaseMaterial3D::get_flag(BaseMaterial3D::Flags p_flag) const {
	return valid_index(p_flag, FLAG_MAX, "p_flag", "FLAG_MAX") && _flags[p_flag];
}

void BaseMaterial3D::set_detail_blend_mode(BaseMaterial3D::BlendMode p_detail_blend_mode) { _detail_blend_mode = p_detail_blend_mode; }
BaseMaterial3D::BlendMode BaseMaterial3D::get_detail_blend_mode() const { return _detail_blend_mode; }
void BaseMaterial3D::set_detail_uv(BaseMaterial3D::DetailUV p_detail_uv) { _detail_uv = p_detail_uv; }
BaseMaterial3D::DetailUV BaseMaterial3D::get_detail_uv() const { return _detail_uv; }
void BaseMaterial3D::set_albedo(const Color &p_albedo) { _albedo = p_albedo; }
Color BaseMaterial3D::get_albedo() const { return _albedo; }
// No clamping takes place, so a value outside 0..1 is read back as it was set.
void BaseMaterial3D::set_metallic(float p_metallic) { _metallic = p_metallic; }
float BaseMaterial3D::get_metallic() const { return _metallic; }
void BaseMaterial3D::set_specular(float p_specular) { _specular = p_specular; }
float BaseMaterial3D::get_specular() const { return _specular; }

} // namespace godot
