/*
 * Implements a 3D vector of real_t with component-wise arithmetic, lengths, and dot and cross
 * products. The compound assignments are built on the binary operators, so both forms give the
 * same result. Dividing by zero follows floating-point rules and yields infinity or NaN.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>

#include <cmath>
#include <cstdint>

namespace godot {

struct Vector3 {
	real_t x = 0;
	real_t y = 0;
	real_t z = 0;

	Vector3() = default;
	Vector3(real_t p_x, real_t p_y, real_t p_z) : x(p_x), y(p_y), z(p_z) {}

	// 0 selects x and 1 selects y; any other index, negative ones included, gives z without an
	// error.
	const real_t &operator[](int64_t p_axis) const { return p_axis == 0 ? x : (p_axis == 1 ? y : z); }
	real_t &operator[](int64_t p_axis) { return p_axis == 0 ? x : (p_axis == 1 ? y : z); }

	real_t length_squared() const { return x * x + y * y + z * z; }
	real_t length() const { return std::sqrt(length_squared()); }
	Vector3 normalized() const {
		const real_t l = length_squared();
		// Avoids 0 / 0, which would fill the result with NaN. The test is on the squared length,
		// so a vector so small that its squares underflow to 0 also gives zero.
		if (l == 0) {
			return Vector3();
		}
		// For (3, 0, 4) the squared length is 25 and s is 5, giving (0.6, 0, 0.8).
		const real_t s = std::sqrt(l);
		return Vector3(x / s, y / s, z / s);
	}
	real_t dot(const Vector3 &p_with) const { return x * p_with.x + y * p_with.y + z * p_with.z; }
	Vector3 cross(const Vector3 &p_with) const {
		// The order of operands sets the sign: x axis cross y axis gives (0, 0, 1), and the
		// reverse gives (0, 0, -1).
		return Vector3(y * p_with.z - z * p_with.y, z * p_with.x - x * p_with.z, x * p_with.y - y * p_with.x);
	}

	Vector3 operator+(const Vector3 &p_v) const { return Vector3(x + p_v.x, y + p_v.y, z + p_v.z); }
	Vector3 operator-(const Vector3 &p_v) const { return Vector3(x - p_v.x, y - p_v.y, z - p_v.z); }
	// Component by component, not a dot or cross product: (1, 2, 3) * (4, 5, 6) is (4, 10, 18).
	Vector3 operator*(const Vector3 &p_v) const { return Vector3(x * p_v.x, y * p_v.y, z * p_v.z); }
	Vector3 operator/(const Vector3 &p_v) const { return Vector3(x / p_v.x, y / p_v.y, z / p_v.z); }
	Vector3 operator*(real_t p_s) const { return Vector3(x * p_s, y * p_s, z * p_s); }
	Vector3 operator/(real_t p_s) const { return Vector3(x / p_s, y / p_s, z / p_s); }
	Vector3 operator-() const { return Vector3(-x, -y, -z); }
	Vector3 &operator+=(const Vector3 &p_v) { return *this = *this + p_v; }
	Vector3 &operator-=(const Vector3 &p_v) { return *this = *this - p_v; }
	Vector3 &operator*=(const Vector3 &p_v) { return *this = *this * p_v; }
	Vector3 &operator/=(const Vector3 &p_v) { return *this = *this / p_v; }
	Vector3 &operator*=(real_t p_s) { return *this = *this * p_s; }
	Vector3 &operator/=(real_t p_s) { return *this = *this / p_s; }
	// Exact, without tolerance; a vector with a NaN component is not even equal to itself.
	bool operator==(const Vector3 &p_v) const { return x == p_v.x && y == p_v.y && z == p_v.z; }
	bool operator!=(const Vector3 &p_v) const { return !(*this == p_v); }
};

inline Vector3 operator*(real_t p_s, const Vector3 &p_v) { return p_v * p_s; }

} // namespace godot
