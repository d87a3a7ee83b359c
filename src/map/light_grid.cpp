/*
 * Builds a box of cells around the world model and gives each open cell six RGB bytes, one per
 * axis direction, from rays traced at the cell centre. The bake checks its input, sizes the grid
 * against a byte budget before allocating, reads the sun, then handles cells one by one: solid
 * test, six axis rays, one sun ray. A `valid` flag per cell carries the result into the flood
 * fill, which must run after the tracing because it averages neighbours already flagged. Damaged
 * tree data and odd numbers are turned into defined answers along the way, and a work limit ends a
 * costly bake early.
 */
#include "map/light_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "map/light_grid_rays.h"

namespace tessark {

const float LIGHT_GRID_DIRECTIONS[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Entry 2 (engine +Y) is 4, so engine up reads the source +z volume; entry 0 (engine +X) is 1, the
// source -x volume.
const int LIGHT_GRID_ENGINE_TO_SOURCE[6] = {1, 0, 4, 5, 2, 3};

namespace {

constexpr int NEIGHBOUR_STEPS[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
constexpr int FILL_PASSES = 4;
constexpr float SUN_DEFAULT_BRIGHTNESS = 200.0f;

// Clamped to 0..255 and truncated; not-a-number gives 0.
uint8_t to_byte(float v) {
    // Written as a negated test so that not-a-number, which fails every comparison, also lands
    // here. Both range tests come before the cast because converting a float outside the byte
    // range is undefined.
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 255.0f) {
        return 255;
    }
    return static_cast<uint8_t>(v);
}

// The pointer refers to the string inside `entity`, so it must not outlive that entity or a change
// to its properties. Null means the key is absent, which differs from a present but empty value.
const std::string *find_value(const ParsedEntity &entity, const char *key) {
    const auto it = entity.properties.find(key);
    return it == entity.properties.end() ? nullptr : &it->second;
}

// Walks from `root` to a leaf and reports whether it is solid. Broken links, bad planes and loops
// answer false, so such a point is treated as open and gets traced.
bool is_solid_point(const BSPData &data, int32_t root, const float p[3]) {
    int32_t index = root;
    size_t steps = 0;
    while (index >= 0) {
        if (static_cast<size_t>(index) >= data.nodes.size()) {
            return false;
        }
        const BSPNode &node = data.nodes[static_cast<size_t>(index)];
        if (node.planenum < 0 || static_cast<size_t>(node.planenum) >= data.planes.size()) {
            return false;
        }
        if (steps == data.nodes.size()) {
            return false; // a path through a sound tree never needs more steps
        }
        ++steps;
        const BSPPlane &plane = data.planes[static_cast<size_t>(node.planenum)];
        const float d = (plane.normal[0] * p[0] + plane.normal[1] * p[1]) + plane.normal[2] * p[2];
        // A point exactly on the plane goes to the first child, as the tracer's side tests do.
        index = d >= plane.dist ? node.children[0] : node.children[1];
    }
    // Negative children encode leaves: -1 is leaf 0, -3 is leaf 2.
    const int32_t leaf = -1 - index;
    return static_cast<size_t>(leaf) < data.leafs.size() && data.leafs[static_cast<size_t>(leaf)].contents == CONTENTS_SOLID;
}

} // namespace

LightGridSun read_light_grid_sun(const std::vector<ParsedEntity> &entities) {
    LightGridSun sun;
    const ParsedEntity *source = nullptr;
    for (const ParsedEntity &e : entities) {
        const std::string *classname = find_value(e, "classname");
        if (classname && *classname == "light_environment") {
            source = &e;
            break;
        }
    }
    if (!source) {
        return sun;
    }
    // Without a usable `_light` the colour stays black, yet has_sky_light is still set below, so
    // the sun ray is traced and adds nothing.
    if (const std::string *light = find_value(*source, "_light")) {
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        float brightness = SUN_DEFAULT_BRIGHTNESS;
        // With three numbers the fourth is not written and brightness keeps its default. For "255
        // 255 128 100" the scale is 0.5, giving a colour of about 0.5, 0.5, 0.25.
        const int read = std::sscanf(light->c_str(), "%f %f %f %f", &rgb[0], &rgb[1], &rgb[2], &brightness);
        if (read >= 3) {
            const float peak = std::max(std::max(rgb[2], rgb[1]), rgb[0]);
            // Guards the division by peak: a black or negative colour leaves sky_color at zero.
            if (peak > 0.0f) {
                for (int c = 0; c < 3; ++c) {
                    sun.sky_color[c] = ((brightness / SUN_DEFAULT_BRIGHTNESS) * (rgb[c] / peak)) * peak / 255.0f;
                }
            }
        }
    }
    float yaw = 0.0f;
    float pitch = 0.0f;
    // Yaw is the second number of `angles`. When that key exists `angle` is not consulted, even if
    // `angles` fails to parse and yaw stays 0.
    if (const std::string *angles = find_value(*source, "angles")) {
        float first = 0.0f;
        float second = 0.0f;
        if (std::sscanf(angles->c_str(), "%f %f", &first, &second) == 2) {
            yaw = second;
        }
    } else if (const std::string *angle = find_value(*source, "angle")) {
        yaw = std::strtof(angle->c_str(), nullptr);
    }
    if (const std::string *p = find_value(*source, "pitch")) {
        pitch = std::strtof(p->c_str(), nullptr);
    }
    const float yaw_rad = yaw * 3.1415927f / 180.0f;
    const float pitch_rad = pitch * 3.1415927f / 180.0f;
    // The angles describe where the light travels, and the negation turns that into the direction
    // towards the sun. Yaw 0 with pitch -45 gives about (-0.71, 0, 0.71), a sun above the horizon
    // on the -x side.
    sun.sun_dir[0] = -(std::cos(yaw_rad) * std::cos(pitch_rad));
    sun.sun_dir[1] = -(std::sin(yaw_rad) * std::cos(pitch_rad));
    sun.sun_dir[2] = -std::sin(pitch_rad);
    sun.has_sky_light = true;
    return sun;
}

uint64_t light_grid_bytes(const int32_t dims[3]) {
    const uint64_t layers = static_cast<uint64_t>(std::max(dims[2], 1));
    const uint64_t layer_cells = static_cast<uint64_t>(std::max(dims[0], 1)) * static_cast<uint64_t>(std::max(dims[1], 1));
    const uint64_t images = layers * 6 * LIGHT_GRID_BYTES_PER_IMAGE; // below 2^45
    // Dividing the budget instead of multiplying the cells keeps the test itself from overflowing.
    // A 10 x 10 x 2 grid costs 200 * 22 + 2 * 6 * 1024 = 16688 bytes.
    if (layer_cells > (UINT64_MAX - images) / LIGHT_GRID_BYTES_PER_CELL / layers) {
        return UINT64_MAX;
    }
    return layer_cells * layers * LIGHT_GRID_BYTES_PER_CELL + images;
}

// Needs at least one model and a usable cell size; the bake checks both first. A world from -100
// to 100 with 32-unit cells spans -132 to 132, and 264 / 32 = 8.25 rounds up to 9 cells.
bool light_grid_dims(const BSPData &data, float cell_size, uint64_t max_bytes, float mins[3], int32_t dims[3]) {
    const BSPModel &world = data.models[0];
    for (int i = 0; i < 3; ++i) {
        mins[i] = world.mins[i] - cell_size;
        const float maxs = world.maxs[i] + cell_size;
        const float count = std::ceil((maxs - mins[i]) / cell_size);
        // Catches not-a-number and infinite extents as well as inverted boxes, which get a single
        // cell on that axis.
        if (!std::isfinite(count) || !(count >= 1.0f)) {
            dims[i] = 1;
        } else if (count >= 2147483648.0f) {
            return false; // beyond any budget, and beyond a cell index
        } else {
            dims[i] = static_cast<int32_t>(count);
        }
    }
    return light_grid_bytes(dims) <= max_bytes;
}

// Fills in place, so a cell filled now already counts as a neighbour for later cells of the same
// pass. Light therefore spreads along a whole solid row towards +x, +y or +z in one pass, but just
// one cell per pass the other way.
int32_t flood_fill_light_grid(LightGridVolumes &grid) {
    const int32_t dx = grid.dims[0];
    const int32_t dy = grid.dims[1];
    const int32_t dz = grid.dims[2];
    const size_t slice_bytes = grid.slice_bytes();
    int32_t filled_total = 0;
    for (int pass = 0; pass < FILL_PASSES; ++pass) {
        int32_t filled = 0;
        for (int32_t gz = 0; gz < dz; ++gz) {
            for (int32_t gy = 0; gy < dy; ++gy) {
                for (int32_t gx = 0; gx < dx; ++gx) {
                    // The leading cast widens the whole product, so large grids do not overflow
                    // 32-bit arithmetic.
                    const size_t cell = (static_cast<size_t>(gz) * dy + gy) * dx + gx;
                    if (grid.valid[cell]) {
                        continue;
                    }
                    int count = 0;
                    float sums[6][3] = {};
                    for (const auto &step : NEIGHBOUR_STEPS) {
                        const int32_t nx = gx + step[0];
                        const int32_t ny = gy + step[1];
                        const int32_t nz = gz + step[2];
                        if (nx < 0 || ny < 0 || nz < 0 || nx >= dx || ny >= dy || nz >= dz) {
                            continue;
                        }
                        const size_t neighbour = (static_cast<size_t>(nz) * dy + ny) * dx + nx;
                        if (!grid.valid[neighbour]) {
                            continue;
                        }
                        ++count;
                        const size_t ofs = static_cast<size_t>(nz) * slice_bytes + (static_cast<size_t>(ny) * dx + nx) * 3;
                        for (int d = 0; d < 6; ++d) {
                            for (int c = 0; c < 3; ++c) {
                                sums[d][c] += grid.volumes[static_cast<size_t>(d)][ofs + static_cast<size_t>(c)];
                            }
                        }
                    }
                    if (count == 0) {
                        continue;
                    }
                    const float inverse = 1.0f / static_cast<float>(count);
                    const size_t ofs = static_cast<size_t>(gz) * slice_bytes + (static_cast<size_t>(gy) * dx + gx) * 3;
                    for (int d = 0; d < 6; ++d) {
                        for (int c = 0; c < 3; ++c) {
                            // The mean of bytes stays within byte range, so no clamp is needed;
                            // the cast truncates, and neighbours of 10 and 13 give 11.
                            grid.volumes[static_cast<size_t>(d)][ofs + static_cast<size_t>(c)] =
                                static_cast<uint8_t>(sums[d][c] * inverse);
                        }
                    }
                    grid.valid[cell] = 1;
                    ++filled;
                }
            }
        }
        filled_total += filled;
        // A pass that fills nothing changes nothing, so later passes would find the same cells
        // unfillable.
        if (filled == 0) {
            break;
        }
    }
    grid.counts.filled += filled_total;
    return filled_total;
}

// Zero, a negative size or not-a-number would lay one cell per axis, or a grid stepping
// backwards, over a corner of the world, and an infinite one a grid whose origin is not a
// number: none of them samples the map, so none is baked.
bool is_usable_light_grid_cell_size(float cell_size) { return std::isfinite(cell_size) && cell_size > 0.0f; }

LightGridStatus bake_light_grid_volumes(const BSPData &data, float cell_size, LightGridVolumes &out,
                                        const LightGridLimits &limits) {
    // Must come first: the sizing and the root lookup below both read models[0] unchecked.
    if (data.models.empty() || data.lighting.empty()) {
        return LightGridStatus::no_map;
    }
    if (!is_usable_light_grid_cell_size(cell_size)) {
        return LightGridStatus::bad_cell_size;
    }
    // Work goes into a local grid that is moved to `out` at the very end, so an early return hands
    // over no half-baked volumes.
    LightGridVolumes grid;
    if (!light_grid_dims(data, cell_size, limits.max_bytes, grid.mins, grid.dims)) {
        return LightGridStatus::too_much_memory;
    }
    const size_t cell_count =
        static_cast<size_t>(grid.dims[0]) * static_cast<size_t>(grid.dims[1]) * static_cast<size_t>(grid.dims[2]);
    const size_t slice_bytes = grid.slice_bytes();
    for (std::vector<uint8_t> &v : grid.volumes) {
        // Zero is also a result: solid cells the fill cannot reach stay black with `valid` 0, and
        // sky rays on a map without a sun entity leave their bytes untouched.
        v.assign(cell_count * 3, 0);
    }
    grid.valid.assign(cell_count, 0);

    const LightGridSun sun = read_light_grid_sun(data.entities);
    const int32_t root = data.models[0].headnode[0];
    // One tracer serves the whole bake, so its work count adds up over all cells.
    LightGridTracer tracer(data);
    for (int32_t gz = 0; gz < grid.dims[2]; ++gz) {
        for (int32_t gy = 0; gy < grid.dims[1]; ++gy) {
            for (int32_t gx = 0; gx < grid.dims[0]; ++gx) {
                const float p[3] = {grid.mins[0] + (static_cast<float>(gx) + 0.5f) * cell_size,
                                    grid.mins[1] + (static_cast<float>(gy) + 0.5f) * cell_size,
                                    grid.mins[2] + (static_cast<float>(gz) + 0.5f) * cell_size};
                const size_t cell = (static_cast<size_t>(gz) * grid.dims[1] + gy) * grid.dims[0] + gx;
                if (is_solid_point(data, root, p)) {
                    ++grid.counts.solid;
                    continue;
                }
                ++grid.counts.traced;
                grid.valid[cell] = 1;
                const size_t ofs = static_cast<size_t>(gz) * slice_bytes + (static_cast<size_t>(gy) * grid.dims[0] + gx) * 3;
                for (int d = 0; d < 6; ++d) {
                    LightGridRayHit hit;
                    tracer.trace(root, p, LIGHT_GRID_DIRECTIONS[d], 0.0f, LIGHT_GRID_MAX_TRACE, hit);
                    uint8_t *bytes = grid.volumes[static_cast<size_t>(d)].data() + ofs;
                    // A ray that hits no face counts as sky. Otherwise face_index is one the
                    // tracer checked against data.faces, which makes the lookup below valid.
                    if (!ray_reached_sky(data, hit)) {
                        float rgb[3];
                        sample_lightmap_at(data.faces[static_cast<size_t>(hit.face_index)], hit.hit_pos,
                                           data.lighting, rgb[0], rgb[1], rgb[2]);
                        for (int c = 0; c < 3; ++c) {
                            bytes[c] = to_byte(rgb[c]);
                        }
                    } else if (sun.has_sky_light) {
                        for (int c = 0; c < 3; ++c) {
                            // A sky colour of 0.5 gives 0.5 * 0.15 * 255 = 19.1, stored as 19.
                            bytes[c] = to_byte((sun.sky_color[c] * LIGHT_GRID_AMBIENT_SKY) * 255.0f);
                        }
                    }
                }
                // Runs after the six axis rays because it adds to the bytes they wrote.
                if (sun.has_sky_light) {
                    LightGridRayHit hit;
                    tracer.trace(root, p, sun.sun_dir, 0.0f, LIGHT_GRID_MAX_TRACE, hit);
                    if (ray_reached_sky(data, hit)) {
                        ++grid.counts.sunlit;
                        for (int d = 0; d < 6; ++d) {
                            const float *dir = LIGHT_GRID_DIRECTIONS[d];
                            // Cosine between the volume's direction and the sun. Opposite
                            // directions have opposite signs, so at most three volumes gain light.
                            const float weight = std::max(
                                (dir[0] * sun.sun_dir[0] + dir[1] * sun.sun_dir[1]) + dir[2] * sun.sun_dir[2], 0.0f);
                            if (!(weight > 0.0f)) {
                                continue;
                            }
                            uint8_t *bytes = grid.volumes[static_cast<size_t>(d)].data() + ofs;
                            for (int c = 0; c < 3; ++c) {
                                // Continuing the 0.5 colour with the sun at 45 degrees, a byte of
                                // 19 becomes 19 + 0.5 * 0.707 * 255 = 109. Sums above 255 are
                                // clamped by to_byte.
                                bytes[c] = to_byte(static_cast<float>(bytes[c]) + (sun.sky_color[c] * weight) * 255.0f);
                            }
                        }
                    }
                }
                // Tested once per traced cell, so the limit can be overshot by the rays of one
                // cell.
                if (tracer.work() > limits.max_work) {
                    return LightGridStatus::too_much_work;
                }
            }
        }
    }
    flood_fill_light_grid(grid);
    out = std::move(grid);
    return LightGridStatus::ok;
}

} // namespace tessark
