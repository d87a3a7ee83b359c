/*
 * Stores raw bytes in the shared packed-array body and declares text and float decoding on top.
 * Elements are uint8_t but the API passes int64_t, so push_back(300) keeps the low 8 bits, 44.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedByteArray : public internal::PackedArrayBase<uint8_t, int64_t> {
public:
	PackedByteArray() = default;
	PackedByteArray(const PackedByteArray &p_from) = default;
	PackedByteArray(const Array &p_from);
	PackedByteArray(std::initializer_list<uint8_t> p_init) : PackedArrayBase(p_init) {}
	PackedByteArray &operator=(const PackedByteArray &p_from) = default;

	String get_string_from_ascii() const;
	String get_string_from_utf8() const;
	double decode_float(int64_t p_byte_offset) const;
};

} // namespace godot
