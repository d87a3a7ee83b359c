#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "light_grid/room_map.h"
#include "map/light_grid.h"
#include "map/light_grid_rays.h"
#include "support/face_vertices.h"

using namespace tessark;
using lightgrid::Parsed;
using lightgrid::RoomMap;

namespace {

// Source direction volumes, as in the grid.
enum { PX, NX, PY, NY, PZ, NZ };

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream &operator<<(std::ostream &os, const Rgb &c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

Rgb at(const LightGridVolumes &g, int dir, int gx, int gy, int gz) {
    const size_t ofs = static_cast<size_t>(gz) * g.slice_bytes() + (static_cast<size_t>(gy) * g.dims[0] + gx) * 3;
    const std::vector<uint8_t> &v = g.volumes[static_cast<size_t>(dir)];
    return {v[ofs], v[ofs + 1], v[ofs + 2]};
}

LightGridVolumes bake(const RoomMap &room, float cell_size = 64) {
    Parsed p(room.bytes());
    LightGridVolumes g;
    EXPECT_EQ(bake_light_grid_volumes(p.data(), cell_size, g), LightGridStatus::ok);
    return g;
}

} // namespace

TEST(LightGrid, RoomCellsSeeTheirWallsAndSolidCellsAreFilled) {
    const LightGridVolumes g = bake(RoomMap());
    ASSERT_EQ(g.dims[0], 4);
    ASSERT_EQ(g.dims[1], 4);
    ASSERT_EQ(g.dims[2], 4);
    EXPECT_FLOAT_EQ(g.mins[0], -64.0f);
    EXPECT_EQ(g.counts.traced, 8);
    EXPECT_EQ(g.counts.solid, 56);
    EXPECT_EQ(g.counts.sunlit, 0);
    // Cell (1, 1, 1) is centred at (32, 32, 32): each direction meets its own wall.
    EXPECT_EQ(at(g, PX, 1, 1, 1), (Rgb{40, 50, 60}));
    EXPECT_EQ(at(g, NX, 1, 1, 1), (Rgb{10, 20, 30}));
    EXPECT_EQ(at(g, PY, 1, 1, 1), (Rgb{100, 110, 120}));
    EXPECT_EQ(at(g, NY, 1, 1, 1), (Rgb{70, 80, 90}));
    EXPECT_EQ(at(g, NZ, 1, 1, 1), (Rgb{130, 140, 150}));
    EXPECT_EQ(at(g, PZ, 1, 1, 1), (Rgb{0, 0, 0})) << "the sky ceiling without a sun entity";
    // A solid cell beside exactly one open cell takes its values.
    EXPECT_EQ(at(g, PX, 0, 1, 1), (Rgb{40, 50, 60}));
    EXPECT_GT(g.counts.filled, 0);
    // Corner cells (0, 0, 0) touch no open cell; the fill reaches them within its passes.
    EXPECT_EQ(g.valid[0], 1);
}

TEST(LightGrid, SunColourAndBrightnessReachSkyRays) {
    struct Case {
        const char *keys;
        Rgb sky_ray; // the +z ray of an open cell, which meets the sky ceiling
    };
    const Case cases[] = {
        {"\"_light\" \"255 128 0\"\n\"pitch\" \"0\"\n", {38, 19, 0}},
        {"\"_light\" \"255 128 0 400\"\n", {76, 38, 0}},
        {"\"_light\" \"255 128\"\n", {0, 0, 0}},
        {"\"_light\" \"0 0 0\"\n", {0, 0, 0}},
    };
    for (const Case &c : cases) {
        RoomMap room;
        room.entities = lightgrid::sun_entity(c.keys);
        const LightGridVolumes g = bake(room);
        // A horizontal sun towards -x meets the -x wall: nothing is sunlit.
        EXPECT_EQ(g.counts.sunlit, 0) << c.keys;
        EXPECT_EQ(at(g, PZ, 1, 1, 1), c.sky_ray) << c.keys;
        EXPECT_EQ(at(g, PX, 1, 1, 1), (Rgb{40, 50, 60})) << c.keys;
    }
}

TEST(LightGrid, OverheadSunLightsOnlyTheUpwardVolume) {
    RoomMap room;
    room.entities = lightgrid::sun_entity("\"_light\" \"255 128 0\"\n\"pitch\" \"-90\"\n");
    const LightGridVolumes g = bake(room);
    EXPECT_EQ(g.counts.sunlit, 8);
    // 38 of ambient sky plus the full sun colour: (38 + 255, 19 + 128, 0), clamped.
    EXPECT_EQ(at(g, PZ, 1, 1, 1), (Rgb{255, 147, 0}));
    EXPECT_EQ(at(g, PX, 1, 1, 1), (Rgb{40, 50, 60}));
    EXPECT_EQ(at(g, NZ, 1, 1, 1), (Rgb{130, 140, 150}));
    EXPECT_EQ(at(g, PY, 1, 1, 1), (Rgb{100, 110, 120}));
}

TEST(LightGrid, SunEntityKeys) {
    struct Case {
        std::string entities;
        float sun_dir[3];
        bool has_sky_light;
    };
    const float c30 = std::cos(30.0f * 3.1415927f / 180.0f);
    const float s30 = std::sin(30.0f * 3.1415927f / 180.0f);
    const Case cases[] = {
        {"{\n\"classname\" \"worldspawn\"\n}\n", {0, 0, -1}, false},
        // One number in "angles": the yaw stays 0 and "angle" is not read.
        {lightgrid::sun_entity("\"angles\" \"45\"\n\"angle\" \"90\"\n"), {-1, 0, 0}, true},
        // The first number of "angles" is no pitch.
        {lightgrid::sun_entity("\"angles\" \"-90 30\"\n"), {-c30, -s30, 0}, true},
        {lightgrid::sun_entity("\"angle\" \"90\"\n\"pitch\" \"-90\"\n"), {0, 0, 1}, true},
        // Only the first sun counts.
        {lightgrid::sun_entity("\"angle\" \"30\"\n") + lightgrid::sun_entity("\"angle\" \"90\"\n"), {-c30, -s30, 0},
         true},
    };
    for (const Case &c : cases) {
        RoomMap room;
        room.entities = c.entities;
        Parsed p(room.bytes());
        const LightGridSun sun = read_light_grid_sun(p.data().entities);
        EXPECT_EQ(sun.has_sky_light, c.has_sky_light) << c.entities;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(sun.sun_dir[i], c.sun_dir[i], 1e-5f) << c.entities << " component " << i;
        }
    }
}

TEST(LightGrid, RaysThatMeetNothingOrAnUnlitFace) {
    RoomMap room;
    room.present[3] = false; // no +y wall: the +y ray runs out of the room
    room.lit[0] = false;     // the -x wall has no lightmap
    room.entities = lightgrid::sun_entity("\"_light\" \"255 128 0\"\n");
    const LightGridVolumes g = bake(room);
    EXPECT_EQ(at(g, PY, 1, 1, 1), (Rgb{38, 19, 0})) << "no face within range counts as sky";
    EXPECT_EQ(at(g, NX, 1, 1, 1), (Rgb{0, 0, 0})) << "a face without lighting is black";
}

TEST(LightGridRays, HitDistanceLimits) {
    // A square face in the plane x = d facing -x, big enough for any ray along +x.
    ParsedFace face;
    face.normal[0] = -1;
    std::vector<ParsedVertex> corners;
    for (const facemap::Point &c : facemap::square_x(0, -10, -10, 20)) {
        ParsedVertex v{};
        v.pos[0] = c[0];
        v.pos[1] = c[1];
        v.pos[2] = c[2];
        corners.push_back(v);
    }
    face.vertices = testsupport::kept_vertices(std::move(corners));
    const float dir[3] = {1, 0, 0};
    struct Case {
        float origin_x; // the face is at x = 0
        float expected;
    };
    for (const Case &c : {Case{-8192, 8192}, Case{-0.001f, -1}, Case{-0.5f, 0.5f}, Case{5, -1}}) {
        const float origin[3] = {c.origin_x, 0, 0};
        EXPECT_FLOAT_EQ(ray_polygon_intersect(origin, dir, face), c.expected) << c.origin_x;
    }
    // Outside the polygon by more than the 0.1 edge band.
    const float beside[3] = {-5, 10.5f, 0};
    EXPECT_EQ(ray_polygon_intersect(beside, dir, face), -1.0f);
    const float on_edge[3] = {-5, 10.001f, 0};
    EXPECT_GT(ray_polygon_intersect(on_edge, dir, face), 0.0f);
}

// A world of one node on the plane x = `x` holding one lit square wall there, facing the
// side given; solid behind it.
static facemap::FaceMap one_wall_map(float x, float y0, float z0, float size, int16_t side) {
    facemap::FaceMap m;
    m.textures = {{"wall", 16, 16, {}, {}, 0}};
    m.texinfos = {facemap::texinfo(0, {0, 1, 0}, 0, {0, 0, 1}, 0)};
    m.planes = {facemap::plane(1, 0, 0, x)};
    m.add_polygon(facemap::square_x(x, y0, z0, size), 0, 0, side, 0);
    m.lighting = {1, 2, 3};
    tessark::BSPNode node = facemap::node(0, facemap::leaf_child(0), facemap::leaf_child(1));
    node.numfaces = 1;
    m.nodes = {node};
    m.leafs = {facemap::leaf(CONTENTS_SOLID), facemap::leaf(CONTENTS_EMPTY)};
    m.models = {facemap::model(0, 0, 1)};
    return m;
}

TEST(LightGridRays, FaceAtExactlyTheTraceLengthIsHit) {
    // One node on x = 8192 holding a wall there; the ray starts at the origin.
    Parsed p(one_wall_map(8192, -64, -64, 128, 1).build());
    ASSERT_EQ(p.data().faces.size(), 1u);
    LightGridTracer tracer(p.data());
    const float dir[3] = {1, 0, 0};
    for (float start : {0.0f, -0.5f}) {
        const float origin[3] = {start, 0, 0};
        LightGridRayHit hit;
        tracer.trace(0, origin, dir, 0, LIGHT_GRID_MAX_TRACE, hit);
        EXPECT_EQ(hit.face_index, start == 0.0f ? 0 : -1) << start;
    }
}

// The tracer's packed faces answer exactly as the polygon test on the parsed face, in the
// 0.1 band along the edges (0.1 / 32 units wide for this square) and beyond it: for a face
// on an axis plane with small coordinates and a ray of ordinary length (which take the
// shorter tests of axis planes), the same face reaching past a million units, and rays
// from three million units away (which do not).
TEST(LightGridRays, PackedFacesAnswerAsThePolygonTest) {
    const float offsets[] = {-0.2f, -0.01f, -0.0035f, -0.003f, -0.001f, 0.0f, 0.001f, 0.0029f,
                             0.0031f, 0.0035f, 0.004f, 0.01f, 0.1f};
    for (const float size : {32.0f, 4.0e6f}) {
        Parsed p(one_wall_map(8, 16 - size, -16, size, 0).build());
        ASSERT_EQ(p.data().faces.size(), 1u);
        const ParsedFace &face = p.data().faces[0];
        LightGridTracer tracer(p.data());
        int hits = 0;
        int misses = 0;
        for (const float dy : offsets) {
            for (const float dz : offsets) {
                // Across the corner at y = 16, z = -16, along +x and slanted.
                for (const float slant : {0.0f, 0.3f}) {
                    for (const float far : {0.0f, 3.0e6f}) {
                        const float length = std::sqrt(1 + 2 * slant * slant);
                        const float dir[3] = {1 / length, slant / length, -slant / length};
                        const float back = 8 + far; // along the ray from the corner
                        const float origin[3] = {8 - back * dir[0], 16 + dy - back * dir[1],
                                                 -16 - dz - back * dir[2]};
                        LightGridRayHit hit;
                        tracer.trace(0, origin, dir, 0, far > 0.0f ? 2 * far : LIGHT_GRID_MAX_TRACE, hit);
                        const float t = ray_polygon_intersect(origin, dir, face);
                        SCOPED_TRACE(testing::Message() << "size " << size << " dy " << dy << " dz " << dz
                                                        << " slant " << slant << " from " << far);
                        EXPECT_EQ(hit.face_index, t > 0.0f ? 0 : -1);
                        if (t > 0.0f) {
                            EXPECT_EQ(hit.t, t);
                        }
                        (t > 0.0f ? hits : misses) += 1;
                    }
                }
            }
        }
        EXPECT_GT(hits, 0);
        EXPECT_GT(misses, 0);
    }
}

TEST(LightGridFill, NeighbourAveragesAndPassLimits) {
    struct Case {
        int dims;
        std::vector<int> open;        // valid cells along x, with value 10 * (index + 1)
        std::vector<int> expected;    // first byte of every cell after the fill
        int filled;
    };
    const Case cases[] = {
        {2, {0}, {10, 10}, 1},
        {3, {0, 2}, {10, 20, 30}, 1},          // mean of 10 and 30
        {4, {0, 3}, {10, 10, 25, 40}, 2},      // filled along +x: cell 2 sees 10 and 40
        {10, {0}, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 9},
        {10, {9}, {0, 0, 0, 0, 0, 100, 100, 100, 100, 100}, 4},
    };
    for (const Case &c : cases) {
        LightGridVolumes g;
        g.dims[0] = c.dims;
        for (std::vector<uint8_t> &v : g.volumes) {
            v.assign(static_cast<size_t>(c.dims) * 3, 0);
        }
        g.valid.assign(static_cast<size_t>(c.dims), 0);
        for (int i : c.open) {
            g.valid[static_cast<size_t>(i)] = 1;
            for (std::vector<uint8_t> &v : g.volumes) {
                v[static_cast<size_t>(i) * 3] = static_cast<uint8_t>(10 * (i + 1));
            }
        }
        EXPECT_EQ(flood_fill_light_grid(g), c.filled) << c.dims;
        for (int i = 0; i < c.dims; ++i) {
            for (int d = 0; d < 6; ++d) {
                EXPECT_EQ(g.volumes[static_cast<size_t>(d)][static_cast<size_t>(i) * 3], c.expected[static_cast<size_t>(i)])
                    << "cells " << c.dims << ", cell " << i << ", direction " << d;
            }
        }
    }
}

TEST(LightGrid, CellCountsForOddCellSizes) {
    Parsed p(RoomMap().bytes());
    struct Case {
        float cell_size;
        int dims;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case &c : {Case{0, 1}, Case{-64, 1}, Case{-200, 2}, Case{nan, 1}, Case{inf, 1}, Case{48, 5}}) {
        float mins[3];
        int32_t dims[3];
        ASSERT_TRUE(light_grid_dims(p.data(), c.cell_size, LightGridLimits().max_bytes, mins, dims)) << c.cell_size;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(dims[i], c.dims) << c.cell_size;
        }
    }
    // The bake itself lays no grid at any of those sizes but the positive one.
    for (const Case &c : {Case{0, 1}, Case{-0.0f, 1}, Case{-64, 1}, Case{nan, 1}, Case{inf, 1}, Case{-inf, 1}}) {
        LightGridVolumes none;
        EXPECT_EQ(bake_light_grid_volumes(p.data(), c.cell_size, none), LightGridStatus::bad_cell_size) << c.cell_size;
        EXPECT_TRUE(none.volumes[0].empty());
    }
    // A tiny cell asks for far more cells than any map honestly needs.
    LightGridVolumes g;
    EXPECT_EQ(bake_light_grid_volumes(p.data(), 0.01f, g), LightGridStatus::too_much_memory);
    EXPECT_EQ(bake_light_grid_volumes(p.data(), 1e-30f, g), LightGridStatus::too_much_memory);
    EXPECT_TRUE(g.volumes[0].empty());
}

// The bound is the bake's peak memory: colour, flags and the copy in flight per cell, and
// a fixed cost per image (six per layer); a grid of exactly the budget bakes.
TEST(LightGrid, GridsAreBoundByTheBytesTheyNeed) {
    const int32_t one[3] = {1, 1, 1};
    EXPECT_EQ(light_grid_bytes(one), LIGHT_GRID_BYTES_PER_CELL + 6 * LIGHT_GRID_BYTES_PER_IMAGE);
    const int32_t grid[3] = {208, 165, 76};
    EXPECT_EQ(light_grid_bytes(grid), 208ull * 165 * 76 * 22 + 76ull * 6 * 1024);
    const int32_t huge[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    EXPECT_EQ(light_grid_bytes(huge), UINT64_MAX);
    const int32_t needle[3] = {1, 1, INT32_MAX};
    EXPECT_GT(light_grid_bytes(needle), 6ull * 1024 * INT32_MAX);

    Parsed p(RoomMap().bytes());
    float mins[3];
    int32_t dims[3];
    ASSERT_TRUE(light_grid_dims(p.data(), 1.0f, UINT64_MAX, mins, dims));
    const uint64_t need = light_grid_bytes(dims);
    EXPECT_TRUE(light_grid_dims(p.data(), 1.0f, need, mins, dims));
    EXPECT_FALSE(light_grid_dims(p.data(), 1.0f, need - 1, mins, dims));
    LightGridLimits tight;
    tight.max_bytes = need - 1;
    LightGridVolumes g;
    EXPECT_EQ(bake_light_grid_volumes(p.data(), 1.0f, g, tight), LightGridStatus::too_much_memory);
    EXPECT_TRUE(g.volumes[0].empty());
    // Counts beyond a cell index are refused before any product is taken.
    EXPECT_FALSE(light_grid_dims(p.data(), 1e-30f, UINT64_MAX, mins, dims));
}

TEST(LightGrid, DamagedTreesEndAndCostlyOnesAreRefused) {
    RoomMap room;
    facemap::FaceMap m = room.map();
    // Every node claims every face, and the last node leads back to the root.
    for (tessark::BSPNode &n : m.nodes) {
        n.firstface = 0;
        n.numfaces = static_cast<uint16_t>(m.faces.size());
    }
    m.nodes[5].children[1] = 0;
    Parsed p(m.build());
    LightGridVolumes g;
    ASSERT_EQ(bake_light_grid_volumes(p.data(), 64, g), LightGridStatus::ok);
    EXPECT_EQ(g.counts.traced + g.counts.solid, 64);
    LightGridLimits tight;
    tight.max_work = 10;
    EXPECT_EQ(bake_light_grid_volumes(Parsed(room.bytes()).data(), 64, g, tight), LightGridStatus::too_much_work);
}

TEST(LightGrid, NothingToSampleWithoutModelsOrLighting) {
    facemap::FaceMap no_models = RoomMap().map();
    no_models.models.clear();
    facemap::FaceMap no_lighting = RoomMap().map();
    no_lighting.lighting.clear();
    for (const facemap::FaceMap *m : {&no_models, &no_lighting}) {
        Parsed p(m->build());
        LightGridVolumes g;
        EXPECT_EQ(bake_light_grid_volumes(p.data(), 64, g), LightGridStatus::no_map);
    }
}
