/*
 * Declares a resource made of surfaces, which live in a vector and are addressed by index; each
 * pairs its arrays with a primitive type, a format mask and a material. Material and the two shape
 * classes are only forward declared, so code that does more than name their Refs must include
 * their headers.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/array.hpp>

#include <cstdint>
#include <vector>

namespace godot {

class Material;
class ConcavePolygonShape3D;
class ConvexPolygonShape3D;

class Mesh : public Resource {
	GDCLASS(Mesh, Resource)

public:
	enum PrimitiveType {
		PRIMITIVE_POINTS = 0,
		PRIMITIVE_LINES = 1,
		PRIMITIVE_LINE_STRIP = 2,
		PRIMITIVE_TRIANGLES = 3,
		PRIMITIVE_TRIANGLE_STRIP = 4,
	};
	enum ArrayType {
		ARRAY_VERTEX = 0,
		ARRAY_NORMAL = 1,
		ARRAY_TANGENT = 2,
		ARRAY_COLOR = 3,
		ARRAY_TEX_UV = 4,
		ARRAY_TEX_UV2 = 5,
		ARRAY_CUSTOM0 = 6,
		ARRAY_CUSTOM1 = 7,
		ARRAY_CUSTOM2 = 8,
		ARRAY_CUSTOM3 = 9,
		ARRAY_BONES = 10,
		ARRAY_WEIGHTS = 11,
		ARRAY_INDEX = 12,
		ARRAY_MAX = 13,
	};
	enum ArrayFormat : uint64_t {
		// Each array bit is 1 shifted left by the matching ArrayType value: ARRAY_INDEX is 12, and
		// 1 << 12 is 4096.
		ARRAY_FORMAT_VERTEX = 1,
		ARRAY_FORMAT_NORMAL = 2,
		ARRAY_FORMAT_TANGENT = 4,
		ARRAY_FORMAT_COLOR = 8,
		ARRAY_FORMAT_TEX_UV = 16,
		ARRAY_FORMAT_TEX_UV2 = 32,
		ARRAY_FORMAT_CUSTOM0 = 64,
		ARRAY_FORMAT_CUSTOM1 = 128,
		ARRAY_FORMAT_CUSTOM2 = 256,
		ARRAY_FORMAT_CUSTOM3 = 512,
		ARRAY_FORMAT_BONES = 1024,
		ARRAY_FORMAT_WEIGHTS = 2048,
		ARRAY_FORMAT_INDEX = 4096,
		// The flags start at bit 25, well above the array bits, so one 64-bit mask can carry both.
		ARRAY_FLAG_USE_2D_VERTICES = 33554432,
		ARRAY_FLAG_USE_DYNAMIC_UPDATE = 67108864,
		ARRAY_FLAG_USE_8_BONE_WEIGHTS = 134217728,
		ARRAY_FLAG_USES_EMPTY_VERTEX_ARRAY = 268435456,
		ARRAY_FLAG_COMPRESS_ATTRIBUTES = 536870912,
	};

protected:
	struct Surface {
		PrimitiveType primitive = PRIMITIVE_TRIANGLES;
		Array arrays;
		uint64_t format = 0;
		int32_t array_len = 0;
		int32_t index_len = 0;
		Ref<Material> material;
	};
	std::vector<Surface> _surfaces;

	bool valid_surface(int32_t p_surf_idx) const;
	static void _bind_methods();

public:
	// Defined out of line because creating or destroying `_surfaces` instantiates Ref<Material>
	// code that needs the complete Material type.
	Mesh();
	~Mesh() override;

	int32_t get_surface_count() const;
	Array surface_get_arrays(int32_t p_surf_idx) const;
	void surface_set_material(int32_t p_surf_idx, const Ref<Material> &p_material);
	Ref<Material> surface_get_material(int32_t p_surf_idx) const;
	Ref<ConcavePolygonShape3D> create_trimesh_shape() const;
};

} // namespace godot
