/*
 * Builds the packed array types from a general Array, element by element, and decodes the contents
 * of a byte array as text or as a float. Each constructor names the type through which an element
 * is read before it is stored, such as int64_t for bytes or double for 32-bit floats. The decoders
 * leave the bytes unchanged.
 */
#include <godot_cpp/core/engine_message.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstring>

namespace godot {

namespace {

template <typename P, typename Elem>
void fill_from(P &r_to, const Array &p_from) {
	r_to.resize(p_from.size());
	for (int64_t i = 0; i < p_from.size(); i++) {
		const Elem e = p_from[i];
		r_to.set(i, e);
	}
}

} // namespace

PackedByteArray::PackedByteArray(const Array &p_from) { fill_from<PackedByteArray, int64_t>(*this, p_from); }
PackedInt32Array::PackedInt32Array(const Array &p_from) { fill_from<PackedInt32Array, int64_t>(*this, p_from); }
PackedFloat32Array::PackedFloat32Array(const Array &p_from) { fill_from<PackedFloat32Array, double>(*this, p_from); }
PackedStringArray::PackedStringArray(const Array &p_from) { fill_from<PackedStringArray, String>(*this, p_from); }
PackedVector2Array::PackedVector2Array(const Array &p_from) { fill_from<PackedVector2Array, Vector2>(*this, p_from); }
PackedVector3Array::PackedVector3Array(const Array &p_from) { fill_from<PackedVector3Array, Vector3>(*this, p_from); }
PackedColorArray::PackedColorArray(const Array &p_from) { fill_from<PackedColorArray, Color>(*this, p_from); }

// Latin-1, up to the first NUL.
String PackedByteArray::get_string_from_ascii() const {
	String s;
	for (uint8_t b : _data) {
		if (b == 0) {
			break;
		}
		s += char32_t(b);
	}
	return s;
}

// The size is passed on because the bytes need not end in a NUL; reading still stops at the first
// one inside.
String PackedByteArray::get_string_from_utf8() const {
	return _data.empty() ? String() : String::utf8(reinterpret_cast<const char *>(_data.data()), size());
}

double PackedByteArray::decode_float(int64_t p_byte_offset) const {
	// With fewer than 4 bytes the right side is negative and every offset is refused: size 3 gives
	// -1, while size 4 allows just offset 0.
	if (p_byte_offset < 0 || p_byte_offset > size() - 4) {
		internal::record_engine_message("Condition \"p_offset < 0 || p_offset > int64_t(size) - 4\" is true. Returning: 0");
		return 0;
	}
	float f;
	// memcpy reads the float at any alignment, with the bytes in the machine's own order.
	std::memcpy(&f, _data.data() + p_byte_offset, sizeof(f));
	return f;
}

} // namespace godot
