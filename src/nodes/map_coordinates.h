#pragma once

#include <godot_cpp/variant/vector3.hpp>

namespace tessark {

// Map sources are z-up in source units; the engine is y-up in engine units. The axis
// swap (x, y, z) -> (-x, z, y) is a rotation, so polygon winding survives vertex-wise
// conversion. Negation comes before the scale; the inverse divides by it, which the map
// node keeps finite and non-zero (it refuses any other scale).

inline godot::Vector3 source_point_to_engine(float x, float y, float z, float s) {
    return godot::Vector3((-x) * s, z * s, y * s);
}

inline godot::Vector3 source_direction_to_engine(float x, float y, float z) {
    return godot::Vector3(-x, z, y);
}

inline void engine_point_to_source(const godot::Vector3 &p, float s, float out[3]) {
    out[0] = (-p.x) / s;
    out[1] = p.z / s;
    out[2] = p.y / s;
}

inline void engine_direction_to_source(const godot::Vector3 &d, float out[3]) {
    out[0] = -d.x;
    out[1] = d.z;
    out[2] = d.y;
}

} // namespace tessark
