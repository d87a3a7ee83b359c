/*
 * Holds the settings of a Godot material and exposes them through setters and getters. Single
 * choices have a field each, while textures, features and flags sit in fixed arrays sized by the
 * MAX entry of their enum. Adding an enum value therefore means raising that MAX as well.
 */
#pragma once

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/color.hpp>

namespace godot {

class Texture2D;

class BaseMaterial3D : public Material {
	GDCLASS(BaseMaterial3D, Material)

public:
	enum ShadingMode {
		SHADING_MODE_UNSHADED = 0,
		SHADING_MODE_PER_PIXEL = 1,
		SHADING_MODE_PER_VERTEX = 2,
		SHADING_MODE_MAX = 3,
	};
	// Scissor discards pixels below an alpha threshold, hash dithers them, and the depth pre-pass
	// draws opaque parts to the depth buffer before blending.
	enum Transparency {
		TRANSPARENCY_DISABLED = 0,
		TRANSPARENCY_ALPHA = 1,
		TRANSPARENCY_ALPHA_SCISSOR = 2,
		TRANSPARENCY_ALPHA_HASH = 3,
		TRANSPARENCY_ALPHA_DEPTH_PRE_PASS = 4,
		TRANSPARENCY_MAX = 5,
	};
	// Used for two separate settings, the whole material's blending and that of its detail layer.
	enum BlendMode {
		BLEND_MODE_MIX = 0,
		BLEND_MODE_ADD = 1,
		BLEND_MODE_SUB = 2,
		BLEND_MODE_MUL = 3,
		BLEND_MODE_PREMULT_ALPHA = 4,
	};
	enum BillboardMode {
		BILLBOARD_DISABLED = 0,
		BILLBOARD_ENABLED = 1,
		// Turns about the Y axis only, so the object stays upright.
		BILLBOARD_FIXED_Y = 2,
		BILLBOARD_PARTICLES = 3,
	};
	enum TextureParam {
		TEXTURE_ALBEDO = 0,
		TEXTURE_METALLIC = 1,
		TEXTURE_ROUGHNESS = 2,
		TEXTURE_EMISSION = 3,
		TEXTURE_NORMAL = 4,
		// Out of numerical order: 18 is the highest slot, after TEXTURE_ORM at 17. Values 5 to 17
		// carry on below.
		TEXTURE_BENT_NORMAL = 18,
		TEXTURE_RIM = 5,
		TEXTURE_CLEARCOAT = 6,
		TEXTURE_FLOWMAP = 7,
		TEXTURE_AMBIENT_OCCLUSION = 8,
		TEXTURE_HEIGHTMAP = 9,
		TEXTURE_SUBSURFACE_SCATTERING = 10,
		TEXTURE_SUBSURFACE_TRANSMITTANCE = 11,
		TEXTURE_BACKLIGHT = 12,
		TEXTURE_REFRACTION = 13,
		TEXTURE_DETAIL_MASK = 14,
		TEXTURE_DETAIL_ALBEDO = 15,
		TEXTURE_DETAIL_NORMAL = 16,
		// One texture packing ambient occlusion, roughness and metallic in its red, green and blue
		// channels.
		TEXTURE_ORM = 17,
		// One more than the highest slot, 18, and so the length of _textures. It is a count and
		// not a usable slot.
		TEXTURE_MAX = 19,
	};
	enum TextureFilter {
		TEXTURE_FILTER_NEAREST = 0,
		TEXTURE_FILTER_LINEAR = 1,
		TEXTURE_FILTER_NEAREST_WITH_MIPMAPS = 2,
		TEXTURE_FILTER_LINEAR_WITH_MIPMAPS = 3,
		TEXTURE_FILTER_NEAREST_WITH_MIPMAPS_ANISOTROPIC = 4,
		TEXTURE_FILTER_LINEAR_WITH_MIPMAPS_ANISOTROPIC = 5,
		TEXTURE_FILTER_MAX = 6,
	};
	// Numbered separately from TextureParam, so the two can't be swapped: the rim is feature 2 but
	// texture 5.
	enum Feature {
		FEATURE_EMISSION = 0,
		FEATURE_NORMAL_MAPPING = 1,
		FEATURE_RIM = 2,
		FEATURE_CLEARCOAT = 3,
		FEATURE_ANISOTROPY = 4,
		FEATURE_AMBIENT_OCCLUSION = 5,
		FEATURE_HEIGHT_MAPPING = 6,
		FEATURE_SUBSURFACE_SCATTERING = 7,
		FEATURE_SUBSURFACE_TRANSMITTANCE = 8,
		FEATURE_BACKLIGHT = 9,
		FEATURE_REFRACTION = 10,
		FEATURE_DETAIL = 11,
		FEATURE_BENT_NORMAL_MAPPING = 12,
		FEATURE_MAX = 13,
	};
	// The values are one less than the names suggest: DETAIL_UV_1 is 0 and DETAIL_UV_2 is 1.
	enum DetailUV {
		DETAIL_UV_1 = 0,
		DETAIL_UV_2 = 1,
	};
	// Some flags are worded negatively, so false leaves the thing on: with FLAG_DISABLE_DEPTH_TEST
	// false, depth testing still happens.
	enum Flags {
		FLAG_DISABLE_DEPTH_TEST = 0,
		FLAG_ALBEDO_FROM_VERTEX_COLOR = 1,
		FLAG_SRGB_VERTEX_COLOR = 2,
		FLAG_USE_POINT_SIZE = 3,
		FLAG_FIXED_SIZE = 4,
		FLAG_BILLBOARD_KEEP_SCALE = 5,
		FLAG_UV1_USE_TRIPLANAR = 6,
		FLAG_UV2_USE_TRIPLANAR = 7,
		FLAG_UV1_USE_WORLD_TRIPLANAR = 8,
		FLAG_UV2_USE_WORLD_TRIPLANAR = 9,
		FLAG_AO_ON_UV2 = 10,
		FLAG_EMISSION_ON_UV2 = 11,
		FLAG_ALBEDO_TEXTURE_FORCE_SRGB = 12,
		FLAG_DONT_RECEIVE_SHADOWS = 13,
		FLAG_DISABLE_AMBIENT_LIGHT = 14,
		FLAG_USE_SHADOW_TO_OPACITY = 15,
		FLAG_USE_TEXTURE_REPEAT = 16,
		FLAG_INVERT_HEIGHTMAP = 17,
		FLAG_SUBSURFACE_MODE_SKIN = 18,
		FLAG_PARTICLE_TRAILS_MODE = 19,
		FLAG_ALBEDO_TEXTURE_MSDF = 20,
		FLAG_DISABLE_FOG = 21,
		FLAG_DISABLE_SPECULAR_OCCLUSION = 22,
		FLAG_USE_Z_CLIP_SCALE = 23,
		FLAG_USE_FOV_OVERRIDE = 24,
		FLAG_MAX = 25,
	};

private:
	// The initial values here describe an opaque, white, non-metallic surface with per-pixel
	// shading.
	ShadingMode _shading_mode = SHADING_MODE_PER_PIXEL;
	Transparency _transparency = TRANSPARENCY_DISABLED;
	BlendMode _blend_mode = BLEND_MODE_MIX;
	BillboardMode _billboard_mode = BILLBOARD_DISABLED;
	TextureFilter _texture_filter = TEXTURE_FILTER_LINEAR_WITH_MIPMAPS;
	BlendMode _detail_blend_mode = BLEND_MODE_MIX;
	DetailUV _detail_uv = DETAIL_UV_1;
	Color _albedo = Color(1, 1, 1, 1);
	float _metallic = 0.0f;
	float _specular = 0.5f;
	// Indexed by TextureParam, with valid slots 0 to 18. Each Ref starts out null, meaning no
	// texture.
	Ref<Texture2D> _textures[TEXTURE_MAX];
	// The empty braces set every element to false; without them the values would be indeterminate.
	bool _features[FEATURE_MAX] = {};
	bool _flags[FLAG_MAX] = {};

protected:
	static void _bind_methods();

public:
	// Texture2D is only forward-declared, so the constructor and destructor belong where it is
	// complete and the Refs can be released.
	BaseMaterial3D();
	~BaseMaterial3D() override;

	void set_shading_mode(BaseMaterial3D::ShadingMode p_shading_mode);
	BaseMaterial3D::ShadingMode get_shading_mode() const;
	void set_transparency(BaseMaterial3D::Transparency p_transparency);
	BaseMaterial3D::Transparency get_transparency() const;
	void set_blend_mode(BaseMaterial3D::BlendMode p_blend_mode);
	BaseMaterial3D::BlendMode get_blend_mode() const;
	void set_billboard_mode(BaseMaterial3D::BillboardMode p_mode);
	BaseMaterial3D::BillboardMode get_billboard_mode() const;
	// p_param picks a slot, so it must be below TEXTURE_MAX.
	void set_texture(BaseMaterial3D::TextureParam p_param, const Ref<Texture2D> &p_texture);
	Ref<Texture2D> get_texture(BaseMaterial3D::TextureParam p_param) const;
	void set_texture_filter(BaseMaterial3D::TextureFilter p_mode);
	BaseMaterial3D::TextureFilter get_texture_filter() const;
	// Features are switched separately from textures, so a normal map, for example, involves both
	// TEXTURE_NORMAL and FEATURE_NORMAL_MAPPING.
	void set_feature(BaseMaterial3D::Feature p_feature, bool p_enable);
	bool get_feature(BaseMaterial3D::Feature p_feature) const;
	// p_flag must be below FLAG_MAX, which is 25.
	void set_flag(BaseMaterial3D::Flags p_flag, bool p_enable);
	bool get_flag(BaseMaterial3D::Flags p_flag) const;
	void set_detail_blend_mode(BaseMaterial3D::BlendMode p_detail_blend_mode);
	BaseMaterial3D::BlendMode get_detail_blend_mode() const;
	void set_detail_uv(BaseMaterial3D::DetailUV p_detail_uv);
	BaseMaterial3D::DetailUV get_detail_uv() const;
	void set_albedo(const Color &p_albedo);
	Color get_albedo() const;
	void set_metallic(float p_metallic);
	float get_metallic() const;
	void set_specular(float p_specular);
	float get_specular() const;
};

} // namespace godot
