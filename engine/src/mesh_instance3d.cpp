/*
 * Holds a mesh, a skeleton path and one optional override material per mesh surface, and picks the
 * material in effect for a surface. The override list has no size of its own: set_mesh and both
 * override accessors first refit it to the mesh's current surface count, and the accessors then
 * check their index against it. A bad index is recorded as an engine message, and the list is left
 * alone.
 */
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/skin.hpp>
#include <godot_cpp/core/engine_message.hpp>

#include <string>

namespace godot {

namespace {

void surface_index_error(int32_t p_surface, size_t p_size) {
	internal::record_engine_message("Index p_surface = " + std::to_string(p_surface) + " is out of bounds (surface_override_materials.size() = " + std::to_string(p_size) + ").");
}

} // namespace

void MeshInstance3D::_bind_methods() {}

MeshInstance3D::MeshInstance3D() = default;
MeshInstance3D::~MeshInstance3D() = default;

// Resizing keeps the overrides of the surfaces that remain: going from a mesh of 3 surfaces to one
// of 2 drops slot 2 and keeps 0 and 1, and a null mesh drops them all. Const, so that the getter
// can refit too.
void MeshInstance3D::fit_override_slots() const {
	_surface_override_materials.resize(_mesh.is_valid() ? size_t(_mesh->get_surface_count()) : 0);
}

void MeshInstance3D::set_mesh(const Ref<Mesh> &p_mesh) {
	_mesh = p_mesh;
	fit_override_slots();
}

Ref<Mesh> MeshInstance3D::get_mesh() const { return _mesh; }

void MeshInstance3D::set_skeleton_path(const NodePath &p_skeleton_path) { _skeleton_path = p_skeleton_path; }

NodePath MeshInstance3D::get_skeleton_path() { return _skeleton_path; }

Ref<Skin> MeshInstance3D::get_skin() const { return Ref<Skin>(); }

void MeshInstance3D::set_surface_override_material(int32_t p_surface, const Ref<Material> &p_material) {
	fit_override_slots();
	if (p_surface < 0 || size_t(p_surface) >= _surface_override_materials.size()) {
		surface_index_error(p_surface, _surface_override_materials.size());
		return;
	}
	_surface_override_materials[size_t(p_surface)] = p_material;
}

Ref<Material> MeshInstance3D::get_surface_override_material(int32_t p_surface) const {
	fit_override_slots();
	if (p_surface < 0 || size_t(p_surface) >= _surface_override_materials.size()) {
		surface_index_error(p_surface, _surface_override_materials.size());
		return Ref<Material>();
	}
	return _surface_override_materials[size_t(p_surface)];
}

// The material override wins, then the surface override, then the mesh's own material.
Ref<Material> MeshInstance3D::get_active_material(int32_t p_surface) const {
	if (get_material_override().is_valid()) {
		return get_material_override();
	}
	// Leaving here keeps a lookup on a missing or empty mesh from recording an index error.
	if (_mesh.is_null() || _mesh->get_surface_count() == 0) {
		return Ref<Material>();
	}
	const Ref<Material> surface_material = get_surface_override_material(p_surface);
	if (surface_material.is_valid()) {
		return surface_material;
	}
	return _mesh->surface_get_material(p_surface);
}

} // namespace godot
