#include "parsers/bsp_lightmap_extents.h"

#include <cmath>
#include <limits>

namespace tessark {

namespace {

// A rounded luxel index as a 32-bit integer, or false when it has none (not a number,
// infinite, or beyond the 32-bit range), so the conversion is always defined.
bool to_luxel(float rounded, int64_t &out) {
    if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) {
        return false;
    }
    out = static_cast<int64_t>(rounded);
    return true;
}

bool extent_of(float min_v, float max_v, int32_t &mins, int32_t &size) {
    int64_t lo = 0;
    int64_t hi = 0;
    if (!to_luxel(std::floor(min_v / 16.0f), lo) || !to_luxel(std::ceil(max_v / 16.0f), hi)) {
        return false;
    }
    const int64_t extent = hi - lo + 1;
    if (extent < 1 || extent > MAX_LIGHTMAP_EXTENT) {
        return false;
    }
    mins = static_cast<int32_t>(lo);
    size = static_cast<int32_t>(extent);
    return true;
}

} // namespace

LightmapExtents lightmap_extents(float min_s, float max_s, float min_t, float max_t) {
    LightmapExtents e;
    if (!extent_of(min_s, max_s, e.mins_s, e.width) || !extent_of(min_t, max_t, e.mins_t, e.height)) {
        return LightmapExtents{0, 0, 1, 1, false};
    }
    return e;
}

int32_t lightmap_offset_of(int32_t lightofs, bool is_quake) {
    if (!is_quake || lightofs < 0) {
        return lightofs;
    }
    const int64_t offset = 3 * static_cast<int64_t>(lightofs);
    return offset <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(offset) : -1;
}

} // namespace tessark
