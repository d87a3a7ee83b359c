/*
 * Adds a material override and a shadow setting to visual instances, with shadows on by default.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/visual_instance3d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class Material;

class GeometryInstance3D : public VisualInstance3D {
	GDCLASS(GeometryInstance3D, VisualInstance3D)

public:
	enum ShadowCastingSetting {
		SHADOW_CASTING_SETTING_OFF = 0,
		SHADOW_CASTING_SETTING_ON = 1,
		SHADOW_CASTING_SETTING_DOUBLE_SIDED = 2,
		// The object itself is not drawn, but its shadow is.
		SHADOW_CASTING_SETTING_SHADOWS_ONLY = 3,
	};

private:
	// While set, it replaces the materials of the whole geometry; it starts out null.
	Ref<Material> _material_override;
	ShadowCastingSetting _cast_shadows = SHADOW_CASTING_SETTING_ON;

protected:
	static void _bind_methods();

public:
	// Defined where Material is complete, as the Ref member needs.
	GeometryInstance3D();
	~GeometryInstance3D() override;

	void set_material_override(const Ref<Material> &p_material);
	Ref<Material> get_material_override() const;
	void set_cast_shadows_setting(GeometryInstance3D::ShadowCastingSetting p_shadow_casting_setting);
	GeometryInstance3D::ShadowCastingSetting get_cast_shadows_setting() const;
};

} // namespace godot
