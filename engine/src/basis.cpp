/*
 * Implements a 3x3 matrix stored as three rows, whose columns are the images of the x, y and z
 * axes. Rotations enter as a quaternion or as an axis and angle, and the axis form goes through
 * the quaternion one. get_quaternion accepts only a matrix that is already a rotation, while
 * get_rotation_quaternion cleans up the columns first and then calls it.
 */
#include "text.hpp"

#include <godot_cpp/core/engine_message.hpp>
#include <godot_cpp/variant/basis.hpp>

#include <cmath>

namespace godot {

namespace {

constexpr real_t UNIT_EPSILON = 0.001f;

bool approx(real_t a, real_t b, real_t eps) { return std::fabs(a - b) < eps; }

Vector3 column(const Basis &p_b, int p_i) { return Vector3(p_b.rows[0][p_i], p_b.rows[1][p_i], p_b.rows[2][p_i]); }

} // namespace

Basis::Basis(const Quaternion &p_q) {
	// Dividing by |q|^2 makes a non-unit quaternion give the rotation of q / |q|.
	const real_t d = p_q.length_squared();
	// The quaternion must not be zero, or the division leaves no finite rotation. For (0, 0, 2,
	// 0), d is 4, s is 0.5 and zz is 2, which gives the diagonal (-1, -1, 1), a half turn about z.
	const real_t s = 2 / d;
	const real_t xs = p_q.x * s, ys = p_q.y * s, zs = p_q.z * s;
	const real_t wx = p_q.w * xs, wy = p_q.w * ys, wz = p_q.w * zs;
	const real_t xx = p_q.x * xs, xy = p_q.x * ys, xz = p_q.x * zs;
	const real_t yy = p_q.y * ys, yz = p_q.y * zs, zz = p_q.z * zs;
	rows[0] = Vector3(1 - (yy + zz), xy - wz, xz + wy);
	rows[1] = Vector3(xy + wz, 1 - (xx + zz), yz - wx);
	rows[2] = Vector3(xz - wy, yz + wx, 1 - (xx + yy));
}

Basis::Basis(const Vector3 &p_axis, real_t p_angle) {
	if (!approx(p_axis.length_squared(), 1, UNIT_EPSILON)) {
		internal::record_engine_message("The axis Vector3 " + standin::detail::text_of(p_axis) + " must be normalized.");
		return;
	}
	*this = Basis(Quaternion(p_axis, p_angle));
}

Basis::Basis(const Vector3 &p_x_axis, const Vector3 &p_y_axis, const Vector3 &p_z_axis) {
	// Each axis becomes a column, so one row gathers the same coordinate of the three axes.
	rows[0] = Vector3(p_x_axis.x, p_y_axis.x, p_z_axis.x);
	rows[1] = Vector3(p_x_axis.y, p_y_axis.y, p_z_axis.y);
	rows[2] = Vector3(p_x_axis.z, p_y_axis.z, p_z_axis.z);
}

Basis::Basis(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx, real_t p_zy, real_t p_zz) {
	rows[0] = Vector3(p_xx, p_xy, p_xz);
	rows[1] = Vector3(p_yx, p_yy, p_yz);
	rows[2] = Vector3(p_zx, p_zy, p_zz);
}

real_t Basis::determinant() const {
	return rows[0][0] * (rows[1][1] * rows[2][2] - rows[2][1] * rows[1][2]) -
			rows[1][0] * (rows[0][1] * rows[2][2] - rows[2][1] * rows[0][2]) +
			rows[2][0] * (rows[0][1] * rows[1][2] - rows[1][1] * rows[0][2]);
}

Quaternion Basis::get_quaternion() const {
	const Vector3 cx = column(*this, 0), cy = column(*this, 1), cz = column(*this, 2);
	// The determinant test is what rejects reflections: the diagonal (-1, -1, -1) has unit,
	// perpendicular columns but a determinant of -1.
	const bool rotation = approx(cx.length_squared(), 1, UNIT_EPSILON) && approx(cy.length_squared(), 1, UNIT_EPSILON) &&
			approx(cz.length_squared(), 1, UNIT_EPSILON) && approx(cx.dot(cy), 0, UNIT_EPSILON) &&
			approx(cx.dot(cz), 0, UNIT_EPSILON) && approx(cy.dot(cz), 0, UNIT_EPSILON) && approx(determinant(), 1, UNIT_EPSILON);
	if (!rotation) {
		internal::record_engine_message("Basis " + standin::detail::text_of(*this) +
				" must be normalized in order to be casted to a Quaternion. Use get_rotation_quaternion() or call orthonormalized() if the Basis contains linearly independent vectors.");
		return Quaternion();
	}
	const real_t trace = rows[0][0] + rows[1][1] + rows[2][2];
	real_t temp[4];
	if (trace > 0) {
		real_t s = std::sqrt(trace + 1);
		temp[3] = s * 0.5f;
		s = 0.5f / s;
		temp[0] = (rows[2][1] - rows[1][2]) * s;
		temp[1] = (rows[0][2] - rows[2][0]) * s;
		temp[2] = (rows[1][0] - rows[0][1]) * s;
	} else {
		// With a trace of zero or less, w may be close to 0 and unfit as a divisor, so the largest
		// diagonal entry picks the component to solve first. The diagonal (-1, -1, 1) gives i = 2
		// and s = 2, hence the quaternion (0, 0, 1, 0).
		const int i = rows[0][0] < rows[1][1] ? (rows[1][1] < rows[2][2] ? 2 : 1) : (rows[0][0] < rows[2][2] ? 2 : 0);
		const int j = (i + 1) % 3;
		const int k = (i + 2) % 3;
		real_t s = std::sqrt(rows[i][i] - rows[j][j] - rows[k][k] + 1);
		temp[i] = s * 0.5f;
		s = 0.5f / s;
		temp[3] = (rows[k][j] - rows[j][k]) * s;
		temp[j] = (rows[j][i] + rows[i][j]) * s;
		temp[k] = (rows[k][i] + rows[i][k]) * s;
	}
	return Quaternion(temp[0], temp[1], temp[2], temp[3]);
}

Quaternion Basis::get_rotation_quaternion() const {
	// Gram-Schmidt on the columns, then flip a reflection into a rotation.
	Vector3 x = column(*this, 0).normalized();
	Vector3 y = column(*this, 1);
	y = (y - x * x.dot(y)).normalized();
	Vector3 z = column(*this, 2);
	z = (z - x * x.dot(z) - y * y.dot(z)).normalized();
	Basis m(x, y, z);
	if (m.determinant() < 0) {
		// Negating three rows flips the sign of the determinant and keeps the columns unit and
		// perpendicular.
		m = m.scaled(Vector3(-1, -1, -1));
	}
	// A zero column stays zero when normalised, fails the check in get_quaternion and ends in its
	// message and a default Quaternion.
	return m.get_quaternion();
}

Vector3 Basis::xform(const Vector3 &p_vector) const {
	return Vector3(rows[0].dot(p_vector), rows[1].dot(p_vector), rows[2].dot(p_vector));
}

Basis Basis::operator*(const Basis &p_matrix) const {
	// The transpose turns the columns of p_matrix into rows that can be dotted. The product
	// applies p_matrix first and this basis second.
	const Basis t = p_matrix.transposed();
	return Basis(rows[0].dot(t.rows[0]), rows[0].dot(t.rows[1]), rows[0].dot(t.rows[2]),
			rows[1].dot(t.rows[0]), rows[1].dot(t.rows[1]), rows[1].dot(t.rows[2]),
			rows[2].dot(t.rows[0]), rows[2].dot(t.rows[1]), rows[2].dot(t.rows[2]));
}

// Scales rows, so the scale acts after the basis: a scale of (2, 1, 1) doubles the x of a
// transformed vector.
Basis Basis::scaled(const Vector3 &p_scale) const {
	Basis m = *this;
	m.rows[0] *= p_scale.x;
	m.rows[1] *= p_scale.y;
	m.rows[2] *= p_scale.z;
	return m;
}

Basis Basis::inverse() const {
	// The cofactors of the first row serve twice, for the determinant and as the first column of
	// the inverse.
	const real_t co[3] = {
		rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1],
		rows[1][2] * rows[2][0] - rows[1][0] * rows[2][2],
		rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0],
	};
	const real_t det = rows[0][0] * co[0] + rows[0][1] * co[1] + rows[0][2] * co[2];
	// Only an exact zero is refused, and the caller then gets the matrix back uninverted.
	if (det == 0) {
		internal::record_engine_message("Condition \"det == 0\" is true.");
		return *this;
	}
	const real_t s = 1 / det;
	return Basis(co[0] * s, (rows[0][2] * rows[2][1] - rows[0][1] * rows[2][2]) * s, (rows[0][1] * rows[1][2] - rows[0][2] * rows[1][1]) * s,
			co[1] * s, (rows[0][0] * rows[2][2] - rows[0][2] * rows[2][0]) * s, (rows[0][2] * rows[1][0] - rows[0][0] * rows[1][2]) * s,
			co[2] * s, (rows[0][1] * rows[2][0] - rows[0][0] * rows[2][1]) * s, (rows[0][0] * rows[1][1] - rows[0][1] * rows[1][0]) * s);
}

Basis Basis::transposed() const {
	return Basis(rows[0][0], rows[1][0], rows[2][0], rows[0][1], rows[1][1], rows[2][1], rows[0][2], rows[1][2], rows[2][2]);
}

} // namespace godot
