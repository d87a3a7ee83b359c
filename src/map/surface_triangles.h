#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "map/lightmap_atlas.h"
#include "map/surface_planes.h"
#include "map/surface_subdivide.h"
#include "parsers/bsp_data.h"

namespace tessark {

// One triangle corner of a surface, in source space: each corner is its own vertex.
struct SurfaceCorner {
    float pos[3];
    float normal[3];
    float uv[2];
    float uv2[2];
    float colour[4]; // lightstyle strip coordinates of the four style slots
};

// What decides how the faces of one (texture, page) surface are drawn.
struct SurfaceRules {
    bool water_group = false;                     // liquid entity, or a liquid name
    bool waves = false;                           // cut into the wave grid
    const std::set<int32_t> *twin_skip = nullptr; // liquid faces drawn by their twin
    WorldPlaneBoxes *world_planes = nullptr;
    int32_t atlas_w = 0; // the surface's page size, 0 without a lit page
    int32_t atlas_h = 0;
    int32_t dark_x = -1; // the page's dark square (AtlasPagePlan), -1 without one
    int32_t dark_y = -1;
};

// The lightstyle strip coordinate of each style slot: (style + 0.5) / 64, or 0 for a slot
// without a style of 0 to 63.
void style_colour(const uint8_t styles[4], float out[4]);

// Triangle fans (corner 0, i-1, i) of the drawable faces of one surface, in face order.
std::vector<SurfaceCorner> surface_corners(const std::vector<ParsedFace> &faces, const std::vector<int32_t> &face_list,
                                           const FacePackIndex &face_pack_by_index,
                                           const SurfaceRules &rules, SubdivisionBudget &budget);

} // namespace tessark
