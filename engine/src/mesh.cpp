/*
 * Gives access to a mesh's surfaces by index and turns its triangles into a collision shape. The
 * indexed methods pass through valid_surface, which reports a bad index, and then fall back to an
 * empty array, a null material or no change. create_trimesh_shape walks the surfaces itself,
 * gathers a flat list of corners, three per triangle, and hands it to the shape.
 */
#include <godot_cpp/classes/concave_polygon_shape3d.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/core/engine_message.hpp>

#include <string>

namespace godot {

void Mesh::_bind_methods() {}

Mesh::Mesh() = default;
Mesh::~Mesh() = default;

bool Mesh::valid_surface(int32_t p_surf_idx) const {
	// The sign is tested before the cast to size_t. A mesh without surfaces refuses index 0 too.
	if (p_surf_idx < 0 || size_t(p_surf_idx) >= _surfaces.size()) {
		internal::record_engine_message("Index p_idx = " + std::to_string(p_surf_idx) + " is out of bounds (surfaces.size() = " + std::to_string(_surfaces.size()) + ").");
		return false;
	}
	return true;
}

int32_t Mesh::get_surface_count() const { return int32_t(_surfaces.size()); }

Array Mesh::surface_get_arrays(int32_t p_surf_idx) const {
	if (!valid_surface(p_surf_idx)) {
		return Array();
	}
	// A fresh Array each call, as the engine rebuilds it from the surface data.
	const Array &stored = _surfaces[size_t(p_surf_idx)].arrays;
	Array copy;
	for (int64_t i = 0; i < stored.size(); i++) {
		copy.push_back(stored[i]);
	}
	return copy;
}

void Mesh::surface_set_material(int32_t p_surf_idx, const Ref<Material> &p_material) {
	if (valid_surface(p_surf_idx)) {
		_surfaces[size_t(p_surf_idx)].material = p_material;
	}
}

Ref<Material> Mesh::surface_get_material(int32_t p_surf_idx) const {
	return valid_surface(p_surf_idx) ? _surfaces[size_t(p_surf_idx)].material : Ref<Material>();
}

// Triangle surfaces only, corners in index order (vertex order without indices), in mesh space.
Ref<ConcavePolygonShape3D> Mesh::create_trimesh_shape() const {
	PackedVector3Array faces;
	for (const Surface &s : _surfaces) {
		if (s.primitive != PRIMITIVE_TRIANGLES) {
			continue;
		}
		const PackedVector3Array vertices = s.arrays[ARRAY_VERTEX];
		if (s.format & ARRAY_FORMAT_INDEX) {
			const PackedInt32Array indices = s.arrays[ARRAY_INDEX];
			// An index past the vertices makes the engine refuse the whole shape.
			for (int64_t i = 0; i < indices.size(); i++) {
				if (indices[i] < 0 || indices[i] >= vertices.size()) {
					internal::record_engine_message("Condition \"index >= vc\" is true. Returning: Ref<TriangleMesh>()");
					return Ref<ConcavePolygonShape3D>();
				}
			}
			// Whole triangles only: 7 indices give two triangles and the last index is left out.
			for (int64_t t = 0; t + 2 < indices.size(); t += 3) {
				for (int64_t k = 0; k < 3; k++) {
					faces.push_back(vertices[indices[t + k]]);
				}
			}
		} else {
			// One or two leftover vertices are dropped, so set_faces receives a multiple of three.
			for (int64_t v = 0; v + 2 < vertices.size(); v += 3) {
				faces.push_back(vertices[v]);
				faces.push_back(vertices[v + 1]);
				faces.push_back(vertices[v + 2]);
			}
		}
	}
	// With no triangle gathered the result is null, not a shape without faces.
	if (faces.is_empty()) {
		return Ref<ConcavePolygonShape3D>();
	}
	Ref<ConcavePolygonShape3D> shape;
	shape.instantiate();
	shape->set_faces(faces);
	return shape;
}

} // namespace godot
