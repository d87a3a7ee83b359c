#pragma once

#include <cmath>
#include <cstdio>

#include <godot_cpp/variant/string.hpp>

namespace tessark {

// A number as a log line shows it: shortest-of-fixed-or-exponent with six significant
// digits, so that 1e-30 reads "1e-30" rather than "0.0" and 32 reads "32". Not-a-number
// reads "nan" whatever its sign bit, the infinities "inf" and "-inf".
inline godot::String number_text(double value) {
    if (std::isnan(value)) {
        return godot::String("nan");
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return godot::String(text);
}

} // namespace tessark
