#pragma once

namespace tessark {

// Small single-precision math for the model build, kept free of engine types so that the
// bone and mesh work can run (and be tested) on plain records. The formulas follow the
// engine's own where its results must match: a basis from a quaternion divides by |q|^2,
// and a transform product applies the right-hand transform first.

struct Vec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Quatf {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// Rows of a 3x3 matrix; the default is the identity.
struct Mat3f {
    float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
};

struct Xform3f {
    Mat3f basis;
    Vec3f origin;
};

Mat3f basis_from_quat(const Quatf &q);
Mat3f multiply(const Mat3f &a, const Mat3f &b);
Vec3f apply(const Mat3f &basis, const Vec3f &v);
Vec3f apply(const Xform3f &xform, const Vec3f &v);
// parent * child: the child's transform first, then the parent's.
Xform3f compose(const Xform3f &parent, const Xform3f &child);
// A zero vector stays zero.
Vec3f normalized(const Vec3f &v);

// The value, or 0 when it is not finite (not a number or infinite). A file may hold any
// bits where a float belongs, and the engine logs an error for a rotation made of such
// values, so the build reads each of them as 0 (which leaves a rotation angle no turn and
// a position at its parent's origin) and treats a result that overflows the same way.
float finite_or_zero(float value);
Vec3f finite_or_zero(const Vec3f &v);

} // namespace tessark
