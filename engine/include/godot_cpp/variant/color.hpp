/*
 * Defines a colour as four floats, opaque black by default. Equality is exact in each channel, so
 * nearly equal colours differ.
 */
#pragma once

namespace godot {

struct Color {
	float r = 0;
	float g = 0;
	float b = 0;
	float a = 1;

	Color() = default;
	Color(float p_r, float p_g, float p_b) : r(p_r), g(p_g), b(p_b) {}
	Color(float p_r, float p_g, float p_b, float p_a) : r(p_r), g(p_g), b(p_b), a(p_a) {}
	// Takes the alpha from p_a and ignores that of p_c.
	Color(const Color &p_c, float p_a) : r(p_c.r), g(p_c.g), b(p_c.b), a(p_a) {}

	bool operator==(const Color &p_c) const { return r == p_c.r && g == p_c.g && b == p_c.b && a == p_c.a; }
	bool operator!=(const Color &p_c) const { return !(*this == p_c); }
};

} // namespace godot
