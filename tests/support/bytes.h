/*
 * Builds byte buffers for tests: records, text and padded names go on the end of a vector, while
 * put overwrites bytes already there.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// Appends a plain record (or number) as its little-endian bytes.
template <typename T>
void append(Bytes &out, const T &value) {
    static_assert(std::is_trivially_copyable<T>::value, "plain records only");
    // Copies the value as it lies in memory, padding included.
    const auto *p = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

template <typename T>
Bytes bytes_of(const std::vector<T> &records) {
    Bytes out;
    for (const T &r : records) {
        append(out, r);
    }
    return out;
}

inline void append_text(Bytes &out, const std::string &text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Writes a fixed-size, zero-padded name field.
inline void append_name(Bytes &out, const std::string &name, size_t field_size) {
    // A name as long as the field or longer is cut and gets no closing zero.
    for (size_t i = 0; i < field_size; ++i) {
        out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    }
}

// Never grows the buffer: offset + sizeof(T) must not exceed out.size().
template <typename T>
void put(Bytes &out, size_t offset, const T &value) {
    std::memcpy(out.data() + offset, &value, sizeof(T));
}

} // namespace testsupport
