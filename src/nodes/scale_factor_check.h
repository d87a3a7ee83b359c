#pragma once

#include <cmath>

#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "nodes/number_text.h"

namespace tessark {

// Every engine position of a map or model is a source position times the scale factor,
// and every map query divides by it: not-a-number or an infinity spoils all of them, and
// zero collapses a build to a point and sends every query point to leaf 0. Every other
// value stays the caller's choice: a negative one mirrors the build, and a very large one
// gives finite positions that the engine itself reports when they are too far out.
inline bool is_usable_scale_factor(float scale) { return std::isfinite(scale) && scale != 0.0f; }

// What a refusal says about the value it was given.
inline godot::String scale_factor_refusal(float scale) {
    return godot::String("scale_factor must be finite and not 0, got ") + number_text(scale);
}

// The setter of a node's scale_factor: a value that would spoil every position (and, on a
// map, every query) is refused with one error line, and the node keeps the one it had.
inline void store_scale_factor(float &stored, float scale) {
    if (!is_usable_scale_factor(scale)) {
        godot::UtilityFunctions::printerr("[Tessark] ", scale_factor_refusal(scale), ": kept ", number_text(stored));
        return;
    }
    stored = scale;
}

} // namespace tessark
