#pragma once

#include <cstdint>

namespace tessark {

// Largest lightmap side, in luxels, that a face may have. A real face spans a few dozen
// luxels; a side beyond this comes only from broken texture axes or coordinates, and with
// both sides inside it four layers of RGB samples still fit a 32-bit size.
constexpr int32_t MAX_LIGHTMAP_EXTENT = 4096;

struct LightmapExtents {
    int32_t mins_s = 0;
    int32_t mins_t = 0;
    int32_t width = 1;
    int32_t height = 1;
    // False when the extents cannot be represented or are larger than any real face's:
    // the face then has no lighting and a single-luxel lightmap at (0, 0).
    bool usable = true;
};

// Extents of a face's lightmap from the smallest and largest s and t of its vertices, in
// 16-unit luxels.
LightmapExtents lightmap_extents(float min_s, float max_s, float min_t, float max_t);

// Byte offset of a face's samples in the R, G, B lighting: version-29 maps store one byte
// per luxel, so their offsets triple. -1 (no lighting) when the offset does not fit.
int32_t lightmap_offset_of(int32_t lightofs, bool is_quake);

} // namespace tessark
