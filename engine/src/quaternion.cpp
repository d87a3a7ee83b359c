/*
 * Builds quaternions from an axis and an angle, normalizes and multiplies them, and rotates
 * vectors with them. The constructor and xform demand unit length within a small tolerance and
 * otherwise record a message, after which xform returns the vector unchanged. The product makes no
 * such check.
 */
#include "text.hpp"

#include <godot_cpp/core/engine_message.hpp>
#include <godot_cpp/variant/quaternion.hpp>

#include <cmath>

namespace godot {

namespace {

bool is_unit(real_t p_length_squared) { return std::fabs(p_length_squared - 1) < 0.001f; }

} // namespace

Quaternion::Quaternion(const Vector3 &p_axis, real_t p_angle) {
	if (!is_unit(p_axis.length_squared())) {
		internal::record_engine_message("The axis Vector3 " + standin::detail::text_of(p_axis) + " must be normalized.");
		return;
	}
	const real_t d = p_axis.length();
	if (d == 0) {
		x = y = z = w = 0;
		return;
	}
	// Half the angle goes in because xform applies the quaternion twice over: a quarter turn about
	// Z gives z = w = 0.7071, and xform then takes (1, 0, 0) to (0, 1, 0).
	const real_t s = std::sin(p_angle * 0.5f) / d;
	x = p_axis.x * s;
	y = p_axis.y * s;
	z = p_axis.z * s;
	w = std::cos(p_angle * 0.5f);
}

Quaternion Quaternion::normalized() const {
	const real_t l = std::sqrt(length_squared());
	return Quaternion(x / l, y / l, z / l, w / l);
}

Vector3 Quaternion::xform(const Vector3 &p_v) const {
	if (!is_unit(length_squared())) {
		// The debug binding layer refuses and hands the vector back.
		internal::record_engine_message("The quaternion " + standin::detail::text_of(*this) + " must be normalized.");
		return p_v;
	}
	const Vector3 u(x, y, z);
	const Vector3 uv = u.cross(p_v);
	return p_v + ((uv * w) + u.cross(uv)) * real_t(2);
}

// Order matters: a * b rotates by b first, then by a.
Quaternion Quaternion::operator*(const Quaternion &p_q) const {
	return Quaternion(w * p_q.x + x * p_q.w + y * p_q.z - z * p_q.y,
			w * p_q.y + y * p_q.w + z * p_q.x - x * p_q.z,
			w * p_q.z + z * p_q.w + x * p_q.y - y * p_q.x,
			w * p_q.w - x * p_q.x - y * p_q.y - z * p_q.z);
}

} // namespace godot
