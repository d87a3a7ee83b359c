#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/core/engine_message.hpp>

#include <string>

namespace godot {

namespace {

constexpr size_t MAX_MESH_SURFACES = 256;

void error(const std::string &p_message) { internal::record_engine_message(p_message); }

// The type each slot must hold and how many elements it has per vertex (0: any count).
struct SlotRule {
	Variant::Type type;
	int64_t per_vertex;
};

const SlotRule SLOT_RULES[Mesh::ARRAY_MAX] = {
	{ Variant::PACKED_VECTOR3_ARRAY, 1 }, // vertex
	{ Variant::PACKED_VECTOR3_ARRAY, 1 }, // normal
	{ Variant::PACKED_FLOAT32_ARRAY, 4 }, // tangent
	{ Variant::PACKED_COLOR_ARRAY, 1 }, // color
	{ Variant::PACKED_VECTOR2_ARRAY, 1 }, // uv
	{ Variant::PACKED_VECTOR2_ARRAY, 1 }, // uv2
	{ Variant::PACKED_FLOAT32_ARRAY, 0 }, // custom0..3: layout set by flags this stand-in does not read
	{ Variant::PACKED_FLOAT32_ARRAY, 0 },
	{ Variant::PACKED_FLOAT32_ARRAY, 0 },
	{ Variant::PACKED_FLOAT32_ARRAY, 0 },
	{ Variant::PACKED_INT32_ARRAY, 4 }, // bones
	{ Variant::PACKED_FLOAT32_ARRAY, 4 }, // weights
	{ Variant::PACKED_INT32_ARRAY, 0 }, // index
};

template <typename P>
int64_t size_as(const Variant &p_value) {
	const P array = p_value;
	return array.size();
}

int64_t element_count(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::PACKED_VECTOR3_ARRAY:
			return size_as<PackedVector3Array>(p_value);
		case Variant::PACKED_VECTOR2_ARRAY:
			return size_as<PackedVector2Array>(p_value);
		case Variant::PACKED_FLOAT32_ARRAY:
			return size_as<PackedFloat32Array>(p_value);
		case Variant::PACKED_INT32_ARRAY:
			return size_as<PackedInt32Array>(p_value);
		case Variant::PACKED_COLOR_ARRAY:
			return size_as<PackedColorArray>(p_value);
		default:
			return 0;
	}
}

} // namespace

void ArrayMesh::_bind_methods() {}

// Arrays are kept exactly as given: no quantisation, no generated tangents.
void ArrayMesh::add_surface_from_arrays(Mesh::PrimitiveType p_primitive, const Array &p_arrays, const TypedArray<Array> &, const Dictionary &, BitField<Mesh::ArrayFormat> p_flags) {
	if (p_primitive < PRIMITIVE_POINTS || p_primitive > PRIMITIVE_TRIANGLE_STRIP) {
		error("Index p_primitive = " + std::to_string(int(p_primitive)) + " is out of bounds (RS::PRIMITIVE_MAX = 5).");
		return;
	}
	if (p_arrays.size() != ARRAY_MAX) {
		error("Condition \"p_arrays.size() != ARRAY_MAX\" is true.");
		return;
	}
	if (_surfaces.size() >= MAX_MESH_SURFACES) {
		error("Condition \"surfaces.size() == RenderingServer::MAX_MESH_SURFACES\" is true.");
		return;
	}
	if (p_arrays[ARRAY_VERTEX].get_type() == Variant::NIL) {
		error("Condition \"!(format & RS::ARRAY_FORMAT_VERTEX)\" is true. Returning: ERR_INVALID_PARAMETER");
		return;
	}
	uint64_t format = uint64_t(int64_t(p_flags)) & ~uint64_t((1 << ARRAY_MAX) - 1);
	int64_t array_len = 0;
	for (int slot = 0; slot < ARRAY_MAX; slot++) {
		const Variant &value = p_arrays[slot];
		if (value.get_type() == Variant::NIL) {
			continue;
		}
		format |= uint64_t(1) << slot;
		if (value.get_type() != SLOT_RULES[slot].type) {
			error("Invalid array format for surface.");
			return;
		}
		if (slot == ARRAY_VERTEX) {
			array_len = element_count(value);
			if (array_len == 0) {
				error("Condition \"array_len == 0\" is true. Returning: ERR_INVALID_DATA");
				return;
			}
		} else if (SLOT_RULES[slot].per_vertex && element_count(value) != array_len * SLOT_RULES[slot].per_vertex) {
			error("Invalid array format for surface.");
			return;
		}
	}
	Surface surface;
	surface.primitive = p_primitive;
	surface.format = format;
	surface.array_len = int32_t(array_len);
	surface.index_len = p_arrays[ARRAY_INDEX].get_type() == Variant::NIL ? 0 : int32_t(element_count(p_arrays[ARRAY_INDEX]));
	for (int64_t i = 0; i < p_arrays.size(); i++) {
		surface.arrays.push_back(p_arrays[i]);
	}
	_surfaces.push_back(surface);
}

int32_t ArrayMesh::surface_get_array_len(int32_t p_surf_idx) const {
	return valid_surface(p_surf_idx) ? _surfaces[size_t(p_surf_idx)].array_len : -1;
}

int32_t ArrayMesh::surface_get_array_index_len(int32_t p_surf_idx) const {
	return valid_surface(p_surf_idx) ? _surfaces[size_t(p_surf_idx)].index_len : -1;
}

Mesh::PrimitiveType ArrayMesh::surface_get_primitive_type(int32_t p_surf_idx) const {
	return valid_surface(p_surf_idx) ? _surfaces[size_t(p_surf_idx)].primitive : PrimitiveType(5);
}

BitField<Mesh::ArrayFormat> ArrayMesh::surface_get_format(int32_t p_surf_idx) const {
	return valid_surface(p_surf_idx) ? int64_t(_surfaces[size_t(p_surf_idx)].format) : 0;
}

} // namespace godot
