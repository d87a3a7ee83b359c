// Conversions the model node's files share: file text to engine strings, plain model records to engine values.
#pragma once

#include <cstdint>
#include <string>

#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include "model/model_math.h"

namespace tessark {

// Names from the file never hold a zero byte, and String(const char *) takes each byte
// as one Latin-1 character, so the name arrives byte for byte.
inline godot::String file_text(const std::string &bytes) { return godot::String(bytes.c_str()); }

template <typename List>
bool in_range(const List &list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

inline godot::String numbered(const char *prefix, int64_t number) {
    return godot::String(prefix) + godot::String::num_int64(number);
}

inline godot::Vector3 to_vector(const Vec3f &v) { return godot::Vector3(v.x, v.y, v.z); }

inline godot::Transform3D to_transform(const Xform3f &xform) {
    const float(&m)[3][3] = xform.basis.m;
    return godot::Transform3D(
        godot::Basis(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]),
        to_vector(xform.origin));
}

inline Xform3f to_plain(const godot::Transform3D &transform) {
    Xform3f xform;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            xform.basis.m[row][column] = transform.basis.rows[row][column];
        }
    }
    xform.origin = Vec3f{transform.origin.x, transform.origin.y, transform.origin.z};
    return xform;
}

} // namespace tessark
