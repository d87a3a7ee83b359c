/*
 * Stores 32-bit integers in the shared packed-array body but takes int64_t, so a value out of
 * range is narrowed without a message: 4294967297 becomes 1.
 */
#pragma once

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedInt32Array : public internal::PackedArrayBase<int32_t, int64_t> {
public:
	PackedInt32Array() = default;
	PackedInt32Array(const PackedInt32Array &p_from) = default;
	PackedInt32Array(const Array &p_from);
	PackedInt32Array(std::initializer_list<int32_t> p_init) : PackedArrayBase(p_init) {}
	PackedInt32Array &operator=(const PackedInt32Array &p_from) = default;
};

} // namespace godot
