#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Helpers shared by the studio-model reader's source files only.

namespace tessark {
namespace mdl_detail {

// True when `count` records of `stride` bytes starting at `offset` lie inside the input.
// The product is formed in 64 bits and refused when it overflows; a range that ends
// exactly at the end of the input is accepted.
inline bool check_range(size_t offset, size_t count, size_t stride, size_t size) {
    const uint64_t total = static_cast<uint64_t>(count) * static_cast<uint64_t>(stride);
    if (stride != 0 && total / stride != count) {
        return false;
    }
    if (offset > size) {
        return false;
    }
    return size - offset >= total;
}

// File counts and offsets are signed; widening with the sign makes a negative offset a
// huge value that every range test refuses.
inline uint64_t widen(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

// A name field: its bytes up to the first zero byte, at most the field's width.
inline std::string fixed_string(const char *field, size_t width) {
    size_t length = 0;
    while (length < width && field[length] != '\0') {
        ++length;
    }
    return std::string(field, length);
}

} // namespace mdl_detail
} // namespace tessark
