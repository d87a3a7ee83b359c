#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace tessark {

// Byte-copy primitives shared by every reader. They never check bounds: each caller
// has already tested the offset and length against its input. Records are copied as
// bytes because their in-memory layout is their file layout and the input need not be
// aligned.

template <typename T>
T read_from(const uint8_t *p) {
    static_assert(std::is_trivially_copyable<T>::value, "records are copied byte for byte");
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T>
std::vector<T> read_arr(const uint8_t *data, size_t offset, size_t count) {
    static_assert(std::is_trivially_copyable<T>::value, "records are copied byte for byte");
    std::vector<T> out(count);
    if (count > 0) {
        std::memcpy(out.data(), data + offset, count * sizeof(T));
    }
    return out;
}

// True when [offset, offset + length) lies inside an input of `size` bytes. The sum is
// formed in 64 bits so that crafted offsets cannot wrap around.
inline bool range_inside(int64_t offset, int64_t length, size_t size) {
    return offset >= 0 && length >= 0 && static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) <= size;
}

} // namespace tessark
