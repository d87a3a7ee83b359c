#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testsupport {

// 64-bit FNV-1a over raw bytes: a stored fingerprint of a large result, so that a test can
// tell that reworked code gives exactly the bytes it gave before.
class Digest {
public:
    void add(const void *data, size_t size) {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; ++i) {
            value_ = (value_ ^ p[i]) * 1099511628211ull;
        }
    }
    template <typename T>
    void add_value(const T &v) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        add(bytes, sizeof(T));
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 14695981039346656037ull;
};

} // namespace testsupport
