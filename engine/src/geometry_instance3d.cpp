/*
 * Keeps a geometry node's material override and shadow casting setting as plain stored values. The
 * material is held by reference, so it stays alive while set here and edits made to it elsewhere
 * show through the getter.
 */
#include <godot_cpp/classes/geometry_instance3d.hpp>
#include <godot_cpp/classes/material.hpp>

namespace godot {

void GeometryInstance3D::_bind_methods() {}

GeometryInstance3D::GeometryInstance3D() = default;
GeometryInstance3D::~GeometryInstance3D() = default;

void GeometryInstance3D::set_material_override(const Ref<Material> &p_material) { _material_override = p_material; }
Ref<Material> GeometryInstance3D::get_material_override() const { return _material_override; }

void GeometryInstance3D::set_cast_shadows_setting(GeometryInstance3D::ShadowCastingSetting p_shadow_casting_setting) {
	_cast_shadows = p_shadow_casting_setting;
}
GeometryInstance3D::ShadowCastingSetting GeometryInstance3D::get_cast_shadows_setting() const { return _cast_shadows; }

} // namespace godot
