#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parsers/bsp_data.h"

namespace tessark {

// A regular grid of six-direction light samples over the world, taken from the map's
// baked lightmaps (first style only) and its sun entity. Source coordinates, z up.

constexpr float LIGHT_GRID_AMBIENT_SKY = 0.15f;

// Source directions of the six volumes: +x, -x, +y, -y, +z, -z.
extern const float LIGHT_GRID_DIRECTIONS[6][3];
// For engine +X, -X, +Y, -Y, +Z, -Z: the source volume holding it.
extern const int LIGHT_GRID_ENGINE_TO_SOURCE[6];

struct LightGridSun {
    float sky_color[3] = {0.0f, 0.0f, 0.0f};
    float sun_dir[3] = {0.0f, 0.0f, -1.0f}; // from the cell towards the sun
    bool has_sky_light = false;
};

// The sun of the first "light_environment" entity, if any.
LightGridSun read_light_grid_sun(const std::vector<ParsedEntity> &entities);

// Bounds on one bake. The defaults take any real map at any sensible cell size; a bake
// asking for more gets no grid instead of exhausting memory or running for minutes.
struct LightGridLimits {
    // Bytes the bake holds at its peak (light_grid_bytes).
    uint64_t max_bytes = 256ull * 1024 * 1024;
    // Node visits, face plane tests and polygon corner tests over all rays of the bake (a
    // few nanoseconds each, so some seconds in all; v30_e3m4 needs about 0.12 of it at a
    // 32-unit cell, and half of it at the 20-unit cell that is the finest max_bytes
    // lets it have).
    uint64_t max_work = 2ull * 1024 * 1024 * 1024;
};

enum class LightGridStatus {
    ok,
    no_map,          // no models or no lighting
    bad_cell_size,   // the cell size is not a finite number above 0
    too_much_memory, // the cell size asks for more bytes than LightGridLimits allows
    too_much_work,   // the rays would cost more than LightGridLimits allows
};

struct LightGridCounts {
    int32_t traced = 0;
    int32_t solid = 0;
    int32_t sunlit = 0;
    int32_t filled = 0;
};

struct LightGridVolumes {
    float mins[3] = {0.0f, 0.0f, 0.0f}; // source minimum corner of the grid
    int32_t dims[3] = {1, 1, 1};        // cells along source x, y, z
    // One RGB byte volume per source direction; a cell's bytes are at
    // gz * slice_bytes() + (gy * dims[0] + gx) * 3.
    std::array<std::vector<uint8_t>, 6> volumes;
    std::vector<uint8_t> valid; // one flag per cell
    LightGridCounts counts;

    size_t slice_bytes() const { return static_cast<size_t>(dims[0]) * static_cast<size_t>(dims[1]) * 3; }
};

// What a grid costs at its peak: the six colour volumes and a flag per cell, plus one
// volume's worth while it is copied into images (the map node lets each volume go once
// its layers are images), and a fixed cost for each of the six images of every layer,
// far above that of a texel, so that a tall grid of a cell or two per layer, which would
// ask for millions of images, counts as what it is.
constexpr uint64_t LIGHT_GRID_BYTES_PER_CELL = 6 * 3 + 1 + 3;
constexpr uint64_t LIGHT_GRID_BYTES_PER_IMAGE = 1024;

// Bytes of a grid of `dims` cells; saturates instead of overflowing.
uint64_t light_grid_bytes(const int32_t dims[3]);

// Cell counts along each axis for the world box widened by one cell; false when the grid
// would need more than `max_bytes` (dims are then unspecified).
bool light_grid_dims(const BSPData &data, float cell_size, uint64_t max_bytes, float mins[3], int32_t dims[3]);

// A cell size a grid can be laid out with: a finite number above 0.
bool is_usable_light_grid_cell_size(float cell_size);

// Traces every open cell, adds the sun, then flood-fills solid cells next to open space
// (up to four passes). On any status but ok the volumes are left empty.
LightGridStatus bake_light_grid_volumes(const BSPData &data, float cell_size, LightGridVolumes &out,
                                        const LightGridLimits &limits = LightGridLimits());

// The flood fill on its own, on volumes whose `valid` flags are set; returns the cells
// filled and adds them to out.counts.filled.
int32_t flood_fill_light_grid(LightGridVolumes &grid);

} // namespace tessark
