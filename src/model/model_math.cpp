/*
 * Supplies the vector, matrix and transform arithmetic for placing bones and mesh vertices.
 * Matrices are stored by rows and multiply column vectors, so in a product the right-hand factor
 * acts first, and compose and both forms of apply depend on that order.
 */
#include "model/model_math.h"

#include <cmath>

namespace tessark {

Mat3f basis_from_quat(const Quatf &q) {
    const float d = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Dividing by the squared length lets a quaternion that is not of unit length still give a
    // pure rotation, but the length must not be zero. (0, 0, 2, 2) has d = 8 and s = 0.25, which
    // makes a quarter turn about z.
    const float s = 2.0f / d;
    const float xs = q.x * s, ys = q.y * s, zs = q.z * s;
    const float wx = q.w * xs, wy = q.w * ys, wz = q.w * zs;
    const float xx = q.x * xs, xy = q.x * ys, xz = q.x * zs;
    const float yy = q.y * ys, yz = q.y * zs, zz = q.z * zs;
    Mat3f r;
    r.m[0][0] = 1.0f - (yy + zz);
    r.m[0][1] = xy - wz;
    r.m[0][2] = xz + wy;
    r.m[1][0] = xy + wz;
    r.m[1][1] = 1.0f - (xx + zz);
    r.m[1][2] = yz - wx;
    r.m[2][0] = xz - wy;
    r.m[2][1] = yz + wx;
    r.m[2][2] = 1.0f - (xx + yy);
    return r;
}

Mat3f multiply(const Mat3f &a, const Mat3f &b) {
    Mat3f r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
    }
    return r;
}

Vec3f apply(const Mat3f &basis, const Vec3f &v) {
    return Vec3f{basis.m[0][0] * v.x + basis.m[0][1] * v.y + basis.m[0][2] * v.z,
                 basis.m[1][0] * v.x + basis.m[1][1] * v.y + basis.m[1][2] * v.z,
                 basis.m[2][0] * v.x + basis.m[2][1] * v.y + basis.m[2][2] * v.z};
}

Vec3f apply(const Xform3f &xform, const Vec3f &v) {
    const Vec3f r = apply(xform.basis, v);
    return Vec3f{r.x + xform.origin.x, r.y + xform.origin.y, r.z + xform.origin.z};
}

Xform3f compose(const Xform3f &parent, const Xform3f &child) {
    Xform3f r;
    r.basis = multiply(parent.basis, child.basis);
    // The child's origin goes through the whole parent transform: a parent with a quarter turn
    // about z and origin (10, 0, 0) takes (1, 0, 0) to (10, 1, 0).
    r.origin = apply(parent, child.origin);
    return r;
}

Vec3f normalized(const Vec3f &v) {
    const float length_squared = v.x * v.x + v.y * v.y + v.z * v.z;
    // Avoids dividing by zero. Components so small that their squares underflow to 0 also come
    // back unscaled.
    if (length_squared == 0.0f) {
        return v;
    }
    const float length = std::sqrt(length_squared);
    return Vec3f{v.x / length, v.y / length, v.z / length};
}

float finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0f; }

Vec3f finite_or_zero(const Vec3f &v) { return Vec3f{finite_or_zero(v.x), finite_or_zero(v.y), finite_or_zero(v.z)}; }

} // namespace tessark
