/*
 * Checks a set of per-slot mesh arrays, converts them to the precision the renderer would hand
 * back, and keeps the result as a surface. add_surface_from_arrays tests each slot against
 * SLOT_RULES, builds the format bits on the way, then passes its own copy of the arrays through
 * store_as_the_renderer. A surface joins _surfaces only after the checks have passed, so a refused
 * call leaves the mesh as it was. The surface getters read back what was recorded then.
 */
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/core/engine_message.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace godot {

namespace {

constexpr size_t MAX_MESH_SURFACES = 256;
// The rendering side adds its storage version to every surface format it reports.
constexpr uint64_t FORMAT_VERSION_2 = uint64_t(1) << 35;

void error(const std::string &p_message) { internal::record_engine_message(p_message); }

std::string refused(const std::string &p_condition) {
	return "Condition \"" + p_condition + "\" is true. Returning: ERR_INVALID_PARAMETER";
}

// What one slot must hold: the accepted types, and the element count per vertex (0: any).
struct SlotRule {
	// A NIL in also means there is no second type; the loop over the slots has skipped NIL values
	// before it compares.
	Variant::Type type;
	Variant::Type also;
	// A nonzero count needs a size_condition in the same row, because a mismatch builds a
	// std::string from it. The vertex row can do without one since the loop skips that slot.
	int64_t per_vertex;
	const char *type_condition;
	const char *size_condition;
};

// Indexed by slot number, so the rows must stay in the order of the Mesh array slots. The bones
// row has no type_condition because a wrong bones type is refused before the table is consulted.
const SlotRule SLOT_RULES[Mesh::ARRAY_MAX] = {
	{ Variant::PACKED_VECTOR3_ARRAY, Variant::PACKED_VECTOR2_ARRAY, 1, nullptr, nullptr },
	{ Variant::PACKED_VECTOR3_ARRAY, Variant::NIL, 1, "p_arrays[ai].get_type() != Variant::PACKED_VECTOR3_ARRAY", "array.size() != p_vertex_array_len" },
	{ Variant::PACKED_FLOAT32_ARRAY, Variant::PACKED_FLOAT64_ARRAY, 4, "type != Variant::PACKED_FLOAT32_ARRAY && type != Variant::PACKED_FLOAT64_ARRAY && type != Variant::NIL", "array.size() != p_vertex_array_len * 4" },
	{ Variant::PACKED_COLOR_ARRAY, Variant::NIL, 1, "p_arrays[ai].get_type() != Variant::PACKED_COLOR_ARRAY", "array.size() != p_vertex_array_len" },
	{ Variant::PACKED_VECTOR2_ARRAY, Variant::PACKED_VECTOR3_ARRAY, 1, "p_arrays[ai].get_type() != Variant::PACKED_VECTOR3_ARRAY && p_arrays[ai].get_type() != Variant::PACKED_VECTOR2_ARRAY", "array.size() != p_vertex_array_len" },
	{ Variant::PACKED_VECTOR2_ARRAY, Variant::PACKED_VECTOR3_ARRAY, 1, "p_arrays[ai].get_type() != Variant::PACKED_VECTOR3_ARRAY && p_arrays[ai].get_type() != Variant::PACKED_VECTOR2_ARRAY", "array.size() != p_vertex_array_len" },
	// custom0..3: layout set by flags this stand-in does not read
	{ Variant::PACKED_FLOAT32_ARRAY, Variant::PACKED_BYTE_ARRAY, 0, "Invalid custom array format", nullptr },
	{ Variant::PACKED_FLOAT32_ARRAY, Variant::PACKED_BYTE_ARRAY, 0, "Invalid custom array format", nullptr },
	{ Variant::PACKED_FLOAT32_ARRAY, Variant::PACKED_BYTE_ARRAY, 0, "Invalid custom array format", nullptr },
	{ Variant::PACKED_FLOAT32_ARRAY, Variant::PACKED_BYTE_ARRAY, 0, "Invalid custom array format", nullptr },
	{ Variant::PACKED_INT32_ARRAY, Variant::NIL, 4, nullptr, "array.size() != (int32_t)(p_vertex_array_len * bone_count)" },
	{ Variant::PACKED_FLOAT32_ARRAY, Variant::PACKED_FLOAT64_ARRAY, 4, "type != Variant::PACKED_FLOAT32_ARRAY && type != Variant::PACKED_FLOAT64_ARRAY", "array.size() != (int32_t)(p_vertex_array_len * bone_count)" },
	{ Variant::PACKED_INT32_ARRAY, Variant::NIL, 0, "p_arrays[ai].get_type() != Variant::PACKED_INT32_ARRAY", nullptr },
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
		case Variant::PACKED_BYTE_ARRAY:
			return size_as<PackedByteArray>(p_value);
		default:
			return 0;
	}
}

// The rendering side keeps normals and tangents as two 16-bit octahedral coordinates, colours
// as 8-bit and weights as 16-bit fractions (both truncated), and reads them back from that.
// NaN (a zero normal's direction) is stored as 0, as the engine's conversion gives on x86-64.
uint16_t unorm16(float p_value) {
	// The cast drops the fraction rather than rounding: 0.5 scales to 32767.5 and is stored as
	// 32767.
	const float scaled = p_value * 65535.0f;
	// NaN fails the comparison and takes the 0 branch along with negative values; converting
	// either straight to uint16_t would be undefined. Values above 1 are held at 65535.
	return scaled >= 0.0f ? uint16_t(std::min(scaled, 65535.0f)) : 0;
}

Vector2 octahedron_encode(Vector3 p_n) {
	// Dividing by the sum of the absolute coordinates projects the direction onto an octahedron,
	// where x and y are enough to recover z up to its sign.
	p_n /= std::fabs(p_n.x) + std::fabs(p_n.y) + std::fabs(p_n.z);
	Vector2 o(p_n.x, p_n.y);
	// The lower half is folded outwards into the corners of the square so that the sign of z
	// survives. (0, 0, 1) ends up at (0.5, 0.5) and (0, 0, -1) at (1, 1).
	if (p_n.z < 0.0f) {
		o.x = (1.0f - std::fabs(p_n.y)) * (p_n.x >= 0.0f ? 1.0f : -1.0f);
		o.y = (1.0f - std::fabs(p_n.x)) * (p_n.y >= 0.0f ? 1.0f : -1.0f);
	}
	return Vector2(o.x * 0.5f + 0.5f, o.y * 0.5f + 0.5f);
}

Vector3 octahedron_decode(Vector2 p_oct) {
	const Vector2 f(p_oct.x * 2.0f - 1.0f, p_oct.y * 2.0f - 1.0f);
	Vector3 n(f.x, f.y, 1.0f - std::fabs(f.x) - std::fabs(f.y));
	// t is above zero only for the folded lower half, where it undoes the fold. Input (1, 1) gives
	// n = (1, 1, -1) and t = 1, which brings x and y back to 0 and yields (0, 0, -1).
	const float t = std::clamp(-n.z, 0.0f, 1.0f);
	n.x += n.x >= 0 ? -t : t;
	n.y += n.y >= 0 ? -t : t;
	return n.normalized();
}

Vector2 stored(Vector2 p_oct) { return Vector2(float(unorm16(p_oct.x) / 65535.0), float(unorm16(p_oct.y) / 65535.0)); }

// The round trip is lossy: (0, 0, 1) is stored as 32767 twice and returns with x and y near
// -0.000015. A zero normal is stored as (0, 0) and returns as (0, 0, -1).
Vector3 stored_normal(const Vector3 &p_n) { return octahedron_decode(stored(octahedron_encode(p_n))); }

// A tangent's sign rides on the second coordinate, kept off zero by a small bias.
void append_stored_tangent(PackedFloat32Array &r_out, const Vector3 &p_t, float p_sign) {
	Vector2 o = octahedron_encode(p_t);
	// Squeezes the coordinate into the upper half of the range, leaving the lower half for
	// negative signs. Without the bias a coordinate of 0 would become 0.5, be stored as 32767 and
	// read back just below zero, which turns a positive sign negative; with it 32768 is stored.
	o.y = std::max(o.y, 1.0f / 32767.0f) * 0.5f + 0.5f;
	o.y = p_sign >= 0.0f ? o.y : 1.0f - o.y;
	uint16_t x = unorm16(o.x), y = unorm16(o.y);
	if (x == 0 && y == 65535) {
		x = 65535; // (0, 1) and (1, 1) decode alike
	}
	// Reverses the squeeze: the second coordinate returns to -1..1, its sign is the tangent's
	// sign, and its absolute value is the octahedral coordinate.
	Vector2 back(float(x / 65535.0), float(y / 65535.0) * 2.0f - 1.0f);
	const float sign = back.y >= 0.0f ? 1.0f : -1.0f;
	back.y = std::fabs(back.y);
	const Vector3 t = octahedron_decode(back);
	r_out.push_back(t.x);
	r_out.push_back(t.y);
	r_out.push_back(t.z);
	r_out.push_back(sign);
}

// Truncates like unorm16, so 0.5 scales to 127.5, is stored as 127 and reads back as about 0.498.
float stored_unorm8(float p_value) {
	const float scaled = p_value * 255.0f;
	return float((scaled >= 0.0f ? uint8_t(std::min(scaled, 255.0f)) : 0) / 255.0);
}

// The arrays as the rendering side hands them back; tangents are made from normals that come without.
void store_as_the_renderer(Array &r_arrays, int64_t p_len) {
	const Variant normal_slot = r_arrays[Mesh::ARRAY_NORMAL];
	// Tangents are rebuilt only in this branch; those given without normals stay as they came. The
	// loop indexes p_len normals and four floats per tangent with no check of its own, so the slot
	// sizes must have been verified beforehand.
	if (normal_slot.get_type() == Variant::PACKED_VECTOR3_ARRAY) {
		const PackedVector3Array normals = normal_slot;
		PackedVector3Array kept;
		PackedFloat32Array tangents;
		const Variant given = r_arrays[Mesh::ARRAY_TANGENT];
		const PackedFloat32Array given_tangents = given.get_type() == Variant::NIL ? PackedFloat32Array() : PackedFloat32Array(given);
		for (int64_t i = 0; i < p_len; i++) {
			kept.push_back(stored_normal(normals[i]));
			if (given.get_type() == Variant::NIL) {
				const Vector3 n = normals[i];
				// Crossing a shuffled copy of the normal with the normal gives a vector
				// perpendicular to it: (0, 0, 1) yields (0, -1, 0). The normal as given is used,
				// not its quantised form.
				append_stored_tangent(tangents, Vector3(n.z, -n.x, n.y).cross(n.normalized()).normalized(), 1.0f);
			} else {
				append_stored_tangent(tangents, Vector3(given_tangents[4 * i], given_tangents[4 * i + 1], given_tangents[4 * i + 2]), given_tangents[4 * i + 3]);
			}
		}
		r_arrays[Mesh::ARRAY_NORMAL] = kept;
		r_arrays[Mesh::ARRAY_TANGENT] = tangents;
	}
	if (r_arrays[Mesh::ARRAY_COLOR].get_type() == Variant::PACKED_COLOR_ARRAY) {
		PackedColorArray colours = r_arrays[Mesh::ARRAY_COLOR];
		for (int64_t i = 0; i < colours.size(); i++) {
			const Color c = colours[i];
			colours.set(i, Color(stored_unorm8(c.r), stored_unorm8(c.g), stored_unorm8(c.b), stored_unorm8(c.a)));
		}
		r_arrays[Mesh::ARRAY_COLOR] = colours;
	}
	for (const int slot : { int(Mesh::ARRAY_TEX_UV), int(Mesh::ARRAY_TEX_UV2) }) {
		if (r_arrays[slot].get_type() == Variant::PACKED_VECTOR3_ARRAY) {
			const PackedVector3Array uvw = r_arrays[slot];
			PackedVector2Array uv;
			for (int64_t i = 0; i < uvw.size(); i++) {
				// Texture coordinates are kept as two components, so the third one of a Vector3 is
				// dropped.
				uv.push_back(Vector2(uvw[i].x, uvw[i].y));
			}
			r_arrays[slot] = uv;
		}
	}
	if (r_arrays[Mesh::ARRAY_WEIGHTS].get_type() != Variant::NIL) {
		PackedFloat32Array weights = r_arrays[Mesh::ARRAY_WEIGHTS];
		for (int64_t i = 0; i < weights.size(); i++) {
			weights.set(i, float(unorm16(weights[i]) / 65535.0));
		}
		r_arrays[Mesh::ARRAY_WEIGHTS] = weights;
	}
}

} // namespace

void ArrayMesh::_bind_methods() {}

// Every refusal below the argument checks ends with the mesh's own report of the failure.
void ArrayMesh::add_surface_from_arrays(Mesh::PrimitiveType p_primitive, const Array &p_arrays, const TypedArray<Array> &, const Dictionary &, BitField<Mesh::ArrayFormat> p_flags) {
	if (p_arrays.size() != ARRAY_MAX) {
		error("Condition \"p_arrays.size() != ARRAY_MAX\" is true.");
		return;
	}
	if (_surfaces.size() >= MAX_MESH_SURFACES) {
		error("Condition \"surfaces.size() == RenderingServer::MAX_MESH_SURFACES\" is true.");
		return;
	}
	// Reports the cause first, then optionally the array format line, then the closing condition.
	// Callers pass false where the array format line does not belong or is already the message
	// itself.
	const auto fail = [](const std::string &p_message, bool p_array_format = true) {
		error(p_message);
		if (p_array_format) {
			error("Invalid array format for surface.");
		}
		error("Condition \"err != OK\" is true.");
	};
	if (p_primitive < PRIMITIVE_POINTS || p_primitive > PRIMITIVE_TRIANGLE_STRIP) {
		fail("Index p_primitive = " + std::to_string(int(p_primitive)) + " is out of bounds (RenderingServer::PRIMITIVE_MAX = 5).", false);
		return;
	}
	// Clears the caller's slot bits, one for each of the ARRAY_MAX slots, and keeps the higher
	// flags; the loop below sets the slot bits again from the arrays that are really present.
	uint64_t format = (uint64_t(int64_t(p_flags)) & ~uint64_t((1 << ARRAY_MAX) - 1)) | FORMAT_VERSION_2;
	int64_t array_len = 0;
	const Variant &vertices = p_arrays[ARRAY_VERTEX];
	if (vertices.get_type() == Variant::NIL) {
		// A missing vertex array is reported but not refused. array_len stays 0, so a slot counted
		// per vertex is then accepted only if it is empty: three normals fail because 3 != 0.
		if (!(format & ARRAY_FLAG_USES_EMPTY_VERTEX_ARRAY)) {
			error("Mesh created without vertex array. This mesh will not be visible with the default shader. If using an empty vertex array is intentional, create the mesh with the ARRAY_FLAG_USES_EMPTY_VERTEX_ARRAY flag to silence this error.");
		}
	} else if (vertices.get_type() != Variant::PACKED_VECTOR3_ARRAY && vertices.get_type() != Variant::PACKED_VECTOR2_ARRAY) {
		fail("Vertex array must be a PackedVector2Array or PackedVector3Array.", false);
		return;
	} else {
		array_len = element_count(vertices);
		if (array_len == 0) {
			fail("Condition \"array_len == 0\" is true. Returning: ERR_INVALID_DATA", false);
			return;
		}
		if (vertices.get_type() == Variant::PACKED_VECTOR2_ARRAY) {
			format |= ARRAY_FLAG_USE_2D_VERTICES;
		}
	}
	// Tested ahead of the loop, so a wrong bones type is reported before a fault in an earlier
	// slot.
	if (p_arrays[ARRAY_BONES].get_type() != Variant::NIL && p_arrays[ARRAY_BONES].get_type() != Variant::PACKED_INT32_ARRAY) {
		fail("Bones array must be a PackedInt32Array.", false);
		return;
	}
	for (int slot = 0; slot < ARRAY_MAX; slot++) {
		const Variant &value = p_arrays[slot];
		if (value.get_type() == Variant::NIL) {
			continue;
		}
		format |= uint64_t(1) << slot;
		if (slot == ARRAY_VERTEX) {
			continue;
		}
		const SlotRule &rule = SLOT_RULES[slot];
		if (value.get_type() != rule.type && value.get_type() != rule.also) {
			fail(rule.type_condition ? refused(rule.type_condition) : "Invalid array format for surface.", rule.type_condition != nullptr);
			return;
		}
		// Four vertices need 4 normals but 16 tangent floats, as the tangent rule asks for 4 per
		// vertex. Slots with a per_vertex of 0 skip this test.
		if (rule.per_vertex && element_count(value) != array_len * rule.per_vertex) {
			fail(refused(rule.size_condition));
			return;
		}
		// An index slot that is present must hold something, so an index_len of 0 means the slot
		// was NIL.
		if (slot == ARRAY_INDEX && element_count(value) == 0) {
			error("index_array_len==NO_INDEX_ARRAY");
			fail("Parameter \"iw\" is null.");
			return;
		}
	}
	// store_as_the_renderer makes tangents whenever there are normals, and the format has to
	// announce them. Vertices and normals alone give slot bits 1 | 2, which become 7 here.
	if (format & ARRAY_FORMAT_NORMAL) {
		format |= ARRAY_FORMAT_TANGENT;
	}
	Surface surface;
	surface.primitive = p_primitive;
	surface.format = format;
	surface.array_len = int32_t(array_len);
	surface.index_len = p_arrays[ARRAY_INDEX].get_type() == Variant::NIL ? 0 : int32_t(element_count(p_arrays[ARRAY_INDEX]));
	// Copied element by element because Array copies share their storage; assigning p_arrays would
	// let the conversion below overwrite the caller's slots.
	for (int64_t i = 0; i < p_arrays.size(); i++) {
		surface.arrays.push_back(p_arrays[i]);
	}
	store_as_the_renderer(surface.arrays, array_len);
	_surfaces.push_back(surface);
}

int32_t ArrayMesh::surface_get_array_len(int32_t p_surf_idx) const {
	return valid_surface(p_surf_idx) ? _surfaces[size_t(p_surf_idx)].array_len : -1;
}

int32_t ArrayMesh::surface_get_array_index_len(int32_t p_surf_idx) const {
	return valid_surface(p_surf_idx) ? _surfaces[size_t(p_surf_idx)].index_len : -1;
}

Mesh::PrimitiveType ArrayMesh::surface_get_primitive_type(int32_t p_surf_idx) const {
	// 5 is one past PRIMITIVE_TRIANGLE_STRIP, so a bad surface index cannot be mistaken for a
	// usable primitive type.
	return valid_surface(p_surf_idx) ? _surfaces[size_t(p_surf_idx)].primitive : PrimitiveType(5);
}

BitField<Mesh::ArrayFormat> ArrayMesh::surface_get_format(int32_t p_surf_idx) const {
	return valid_surface(p_surf_idx) ? int64_t(_surfaces[size_t(p_surf_idx)].format) : 0;
}

} // namespace godot
