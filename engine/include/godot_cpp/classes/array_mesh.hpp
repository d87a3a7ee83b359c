/*
 * Declares a mesh built from surfaces: arrays go in through one method, and the others report on a
 * surface by its index.
 */
#pragma once

#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <cstdint>

namespace godot {

class ArrayMesh : public Mesh {
	GDCLASS(ArrayMesh, Mesh)

protected:
	static void _bind_methods();

public:
	// Blend shapes, levels of detail and format flags are optional and default to empty or zero.
	void add_surface_from_arrays(Mesh::PrimitiveType p_primitive, const Array &p_arrays, const TypedArray<Array> &p_blend_shapes = Array(), const Dictionary &p_lods = Dictionary(), BitField<Mesh::ArrayFormat> p_flags = (BitField<Mesh::ArrayFormat>)0);
	int32_t surface_get_array_len(int32_t p_surf_idx) const;
	// Counts indices, not vertices: a quad drawn as two indexed triangles has 4 vertices but 6
	// indices.
	int32_t surface_get_array_index_len(int32_t p_surf_idx) const;
	Mesh::PrimitiveType surface_get_primitive_type(int32_t p_surf_idx) const;
	BitField<Mesh::ArrayFormat> surface_get_format(int32_t p_surf_idx) const;
};

} // namespace godot
