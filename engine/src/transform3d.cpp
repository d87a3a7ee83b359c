/*
 * Composes, scales, applies and inverts 3D transforms.
 */
#include <godot_cpp/variant/transform3d.hpp>

namespace godot {

Transform3D Transform3D::operator*(const Transform3D &p_transform) const {
	// The right-hand transform acts first, so its origin passes through this whole transform.
	return Transform3D(basis * p_transform.basis, xform(p_transform.origin));
}

Transform3D Transform3D::operator*(real_t p_val) const {
	return Transform3D(basis.scaled(Vector3(p_val, p_val, p_val)), origin * p_val);
}

Vector3 Transform3D::xform(const Vector3 &p_vector) const { return basis.xform(p_vector) + origin; }

Transform3D Transform3D::affine_inverse() const {
	const Basis inv = basis.inverse();
	// Solving y = B*x + o for x gives inv(B)*y - inv(B)*o, so the inverted basis must also map the
	// negated origin.
	return Transform3D(inv, inv.xform(-origin));
}

Transform3D Transform3D::inverse() const {
	// Only for orthonormal bases, as in the engine.
	const Basis inv = basis.transposed();
	return Transform3D(inv, inv.xform(-origin));
}

} // namespace godot
