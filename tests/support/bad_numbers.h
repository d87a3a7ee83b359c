#pragma once

#include <limits>
#include <string>
#include <vector>

namespace testsupport {

// A number a script may pass, with the text a log line gives it.
struct NumberCase {
    float value;
    std::string text;
};

// Values that no scale factor and no cell size can be: not a number, both infinities and
// both zeros.
inline std::vector<NumberCase> not_finite_or_zero() {
    const float inf = std::numeric_limits<float>::infinity();
    return {{std::numeric_limits<float>::quiet_NaN(), "nan"},
            {-std::numeric_limits<float>::quiet_NaN(), "nan"},
            {inf, "inf"},
            {-inf, "-inf"},
            {0.0f, "0"},
            {-0.0f, "-0"}};
}

// Scale factors that stay accepted: the default, a negative one (mirrors the build), a
// tiny and a huge positive one.
inline std::vector<float> usable_scales() { return {0.025f, -2.5f, 1e-30f, 1e30f}; }

} // namespace testsupport
