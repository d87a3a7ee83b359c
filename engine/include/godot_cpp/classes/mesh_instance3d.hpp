/*
 * Declares a 3D node that refers to a mesh, a skeleton path and a material override for each
 * surface. The override slots have to follow the mesh's surface count, which is what ties the mesh
 * and the overrides together.
 */
#pragma once

#include <godot_cpp/classes/geometry_instance3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/node_path.hpp>

#include <cstdint>
#include <vector>

namespace godot {

class Material;
class Mesh;
class Skin;

class MeshInstance3D : public GeometryInstance3D {
	GDCLASS(MeshInstance3D, GeometryInstance3D)

	Ref<Mesh> _mesh;
	NodePath _skeleton_path;
	// One slot per surface of the current mesh (the engine resizes it whenever the mesh changes).
	mutable std::vector<Ref<Material>> _surface_override_materials;

	// Const, yet able to resize the slots because the vector is mutable, so const getters can call
	// it too.
	void fit_override_slots() const;

protected:
	static void _bind_methods();

public:
	// Defined out of line, as the Ref members need their complete types to be released.
	MeshInstance3D();
	~MeshInstance3D() override;

	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() const;
	void set_skeleton_path(const NodePath &p_skeleton_path);
	NodePath get_skeleton_path();
	Ref<Skin> get_skin() const;
	void set_surface_override_material(int32_t p_surface, const Ref<Material> &p_material);
	Ref<Material> get_surface_override_material(int32_t p_surface) const;
	Ref<Material> get_active_material(int32_t p_surface) const;
};

} // namespace godot
