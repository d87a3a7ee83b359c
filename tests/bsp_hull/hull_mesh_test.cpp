#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <godot_cpp/core/memory.hpp>

#include "bsp_hull/hull_maps.h"
#include "bsp_hull/mesh_checks.h"
#include "nodes/tessark_bsp.h"
#include "support/engine_log.h"
#include "support/node_helpers.h"

using namespace tessark;
using hulltest::EMPTY;
using hulltest::HullMap;
using hulltest::SOLID;

namespace {

const float CUBE_MINS[3] = {0, 0, 0};
const float CUBE_MAXS[3] = {64, 64, 64};

std::vector<ClipV3> triangles(const BSPData &data, int model, int hull, HullMeshStatus expect = HullMeshStatus::ok) {
    std::vector<ClipV3> out;
    EXPECT_EQ(build_hull_triangles(data, model, hull, out), expect);
    EXPECT_EQ(out.size() % 3, 0u);
    return out;
}

hulltest::Box grown(const float mins[3], const float maxs[3]) {
    return {{mins[0] - 64, mins[1] - 64, mins[2] - 64}, {maxs[0] + 64, maxs[1] + 64, maxs[2] + 64}};
}

HullMap cube_map() {
    HullMap m;
    m.model(CUBE_MINS, CUBE_MAXS, hulltest::solid_cube(m, 0, 64));
    return m;
}

} // namespace

TEST(HullPolygons, CornersWithinTheOnPlaneBandStay) {
    struct Case {
        float x;      // x of the one corner left of the plane x = 0
        size_t count; // corners after the clip
    };
    for (const Case &c : {Case{-0.005f, 4}, Case{-0.02f, 5}, Case{0.0f, 4}}) {
        const std::vector<ClipV3> square = {{c.x, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, 10, 0}};
        const std::vector<ClipV3> out = clip_poly(square, {{1, 0, 0}, 0});
        ASSERT_EQ(out.size(), c.count) << c.x;
        if (c.count == 4) {
            EXPECT_FLOAT_EQ(out[0].x, c.x) << "the corner is kept as it was";
        } else {
            for (const ClipV3 &p : out) {
                EXPECT_GE(p.x, -0.01f);
            }
        }
    }
    EXPECT_TRUE(clip_poly({{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, 0}).empty());
}

TEST(HullPolygons, BaseSquareRunsCounterClockwiseAroundTheNormal) {
    for (const ClipHalfSpace &pl : {ClipHalfSpace{{0, 0, 1}, 5}, ClipHalfSpace{{1, 0, 0}, -3},
                                    ClipHalfSpace{{0, 0.6f, 0.8f}, 2}}) {
        const std::vector<ClipV3> sq = base_poly(pl, 100);
        ASSERT_EQ(sq.size(), 4u);
        const ClipV3 e1 = hulltest::sub(sq[1], sq[0]);
        const ClipV3 e2 = hulltest::sub(sq[2], sq[0]);
        const ClipV3 c = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        EXPECT_GT(hulltest::dotd(c, pl.n), 0.0);
        for (const ClipV3 &p : sq) {
            EXPECT_NEAR(clip_dist(pl, p), 0.0f, 1e-3f);
        }
    }
    EXPECT_TRUE(base_poly({{0, 0, 0}, 0}, 100).empty());
    EXPECT_TRUE(base_poly({{NAN, 0, 0}, 0}, 100).empty());
}

TEST(HullMesh, RefusesWhatHasNoHull) {
    HullMap m = cube_map();
    float mins[3] = {0, 0, 0};
    m.model(mins, mins, 0);
    m.models[1].headnode[2] = -1;
    const BSPData data = m.parsed();
    struct Case {
        int model;
        int hull;
    };
    for (const Case &c : {Case{0, 0}, Case{0, 4}, Case{0, -1}, Case{-1, 1}, Case{2, 1}, Case{1, 2}}) {
        std::vector<ClipV3> out;
        EXPECT_EQ(build_hull_triangles(data, c.model, c.hull, out), HullMeshStatus::refused)
            << c.model << " " << c.hull;
        EXPECT_TRUE(out.empty());
    }
    HullMap no_clip_nodes;
    no_clip_nodes.model(CUBE_MINS, CUBE_MAXS, 0);
    triangles(no_clip_nodes.parsed(), 0, 1, HullMeshStatus::refused);
}

TEST(HullMesh, SolidCubeIsAClosedOutwardBox) {
    const std::vector<ClipV3> tris = triangles(cube_map().parsed(), 0, 1);
    EXPECT_EQ(tris.size(), 36u);
    EXPECT_NEAR(hulltest::signed_volume(tris), 64.0 * 64 * 64, 1.0);
    EXPECT_EQ(hulltest::open_edges(tris, grown(CUBE_MINS, CUBE_MAXS)), 0u);
    for (const ClipV3 &p : tris) {
        for (float v : {p.x, p.y, p.z}) {
            EXPECT_TRUE(std::fabs(v) < 1e-3f || std::fabs(v - 64) < 1e-3f) << v;
        }
    }
}

TEST(HullMesh, FaceBetweenTwoSolidCellsIsLeftOut) {
    // The cube split at x = 32 into two solid cells.
    HullMap m;
    const int16_t inner = m.node(0, 32, SOLID, SOLID);
    m.model(CUBE_MINS, CUBE_MAXS, hulltest::solid_cube(m, 0, 64, inner));
    const std::vector<ClipV3> tris = triangles(m.parsed(), 0, 1);
    EXPECT_NEAR(hulltest::signed_volume(tris), 64.0 * 64 * 64, 1.0);
    EXPECT_EQ(hulltest::open_edges(tris, grown(CUBE_MINS, CUBE_MAXS)), 0u);
    for (size_t i = 0; i < tris.size(); i += 3) {
        const bool on_split = std::fabs(tris[i].x - 32) < 1e-3f && std::fabs(tris[i + 1].x - 32) < 1e-3f &&
                              std::fabs(tris[i + 2].x - 32) < 1e-3f;
        EXPECT_FALSE(on_split) << "triangle " << i / 3 << " lies between the two cells";
    }
}

TEST(HullMesh, FacePartlyAgainstSolidKeepsOnlyItsOpenPart) {
    // A slab x < 0 across the whole box, and a solid cube [0, 64]^3 standing on its face
    // in a later branch: the slab's face x = 0 borders the cube for a 64 x 64 patch. The
    // face's centre lies against the cube, yet the rest of it borders open space.
    HullMap m;
    const int16_t cube = hulltest::solid_cube(m, 0, 64);
    const int16_t root = m.node(0, 0, cube, SOLID);
    const float mins[3] = {-32, -32, -32};
    const float maxs[3] = {96, 96, 96};
    m.model(mins, maxs, root);
    const std::vector<ClipV3> tris = triangles(m.parsed(), 0, 1);
    double open_area = 0.0;
    for (size_t i = 0; i < tris.size(); i += 3) {
        if (std::fabs(tris[i].x) < 1e-3f && std::fabs(tris[i + 1].x) < 1e-3f && std::fabs(tris[i + 2].x) < 1e-3f) {
            const ClipV3 u = hulltest::sub(tris[i + 1], tris[i]);
            const ClipV3 v = hulltest::sub(tris[i + 2], tris[i]);
            open_area += std::fabs(double(u.y) * v.z - double(u.z) * v.y) / 2.0;
        }
    }
    // The x = 0 face spans y and z from -96 to 160 (256 x 256), less the cube's 64 x 64.
    EXPECT_NEAR(open_area, 256.0 * 256 - 64.0 * 64, 1.0);
    EXPECT_EQ(hulltest::open_edges(tris, grown(mins, maxs)), 0u);
}

TEST(HullMesh, SolidCutByTheGrownBoxGetsBoxFacesOnlyWhereOpenBeyond) {
    // Solid for 0 <= x < end; the model box grown by 64 ends at x = 96 on that axis, and
    // on y and z the solid runs on beyond the box.
    struct Case {
        float end;
        int box_face_triangles;
    };
    for (const Case &c : {Case{96.0f, 2}, Case{96.5f, 0}, Case{200.0f, 0}}) {
        HullMap m;
        const int16_t far = m.node(0, c.end, EMPTY, SOLID);
        const int16_t root = m.node(0, 0, far, EMPTY);
        const float mins[3] = {-32, -32, -32};
        const float maxs[3] = {32, 32, 32};
        m.model(mins, maxs, root);
        const std::vector<ClipV3> tris = triangles(m.parsed(), 0, 1);
        int at_zero = 0;
        int at_box = 0;
        for (size_t i = 0; i < tris.size(); i += 3) {
            at_zero += std::fabs(tris[i].x) < 1e-3f;
            at_box += std::fabs(tris[i].x - 96) < 1e-3f;
        }
        EXPECT_EQ(tris.size(), static_cast<size_t>(6 + 3 * c.box_face_triangles)) << c.end;
        EXPECT_EQ(at_zero, 2) << "the slab's own face, end " << c.end;
        EXPECT_EQ(at_box, c.box_face_triangles) << "the box plane, end " << c.end;
    }
}

TEST(HullMesh, TreeDeeperThanTheWalkLimitLosesOnlyItsDeepCells) {
    // A chain of axis planes x = i, each leading on to the next; the chain's end is solid,
    // and the first node's back side is a solid slab that any depth reaches.
    for (int length : {CLIP_MAX_DEPTH, CLIP_MAX_DEPTH + 1}) {
        HullMap m;
        int16_t child = SOLID;
        for (int i = length - 1; i >= 1; --i) {
            child = m.node(0, static_cast<float>(i), child, EMPTY);
        }
        const int16_t root = m.node(0, 0, child, SOLID);
        const float mins[3] = {-100, -100, -100};
        const float maxs[3] = {400, 100, 100};
        m.model(mins, maxs, root);
        const std::vector<ClipV3> tris = triangles(m.parsed(), 0, 1);
        bool deep_face = false;
        bool slab_face = false;
        for (const ClipV3 &p : tris) {
            deep_face |= p.x > static_cast<float>(length) - 1.5f;
            slab_face |= std::fabs(p.x) < 1e-3f;
        }
        EXPECT_TRUE(slab_face) << length;
        EXPECT_EQ(deep_face, length <= CLIP_MAX_DEPTH) << length;
    }
}

TEST(HullMesh, ChildrenAbove32767NameNodesOfLargeHulls) {
    // 33000 clip nodes; the root's front child is node 32800, stored as a negative 16-bit
    // value. Read signed, it would be a contents value and the hull would have no solid.
    HullMap m;
    m.planes.push_back(testsupport::make_plane(1, 0, 0, 0));
    m.planes.push_back(testsupport::make_plane(1, 0, 0, 16));
    m.clipnodes.resize(33000);
    for (BSPClipNode &c : m.clipnodes) {
        c = {1, {EMPTY, EMPTY}};
    }
    m.clipnodes[0] = {0, {static_cast<int16_t>(static_cast<uint16_t>(32800)), EMPTY}};
    m.clipnodes[32800] = {1, {EMPTY, SOLID}};
    m.model(CUBE_MINS, CUBE_MAXS, 0);
    const BSPData data = m.parsed();
    EXPECT_EQ(clip_child(data, m.clipnodes[0].children[0]), 32800);
    EXPECT_EQ(clip_child(data, SOLID), CONTENTS_SOLID);
    const std::vector<ClipV3> tris = triangles(data, 0, 1);
    ASSERT_EQ(tris.size(), 12u) << "the slab 0 <= x < 16 has its two faces";
    for (const ClipV3 &p : tris) {
        EXPECT_TRUE(std::fabs(p.x) < 1e-3f || std::fabs(p.x - 16) < 1e-3f) << p.x;
    }
}

TEST(HullMesh, SharedAndLoopingSubtreesEndQuickly) {
    // Each node leads to the next on both sides with slanted planes (no box shrink), so
    // walking every path would take 2^200 steps; a loop back to the root must end too.
    HullMap m;
    int16_t child = SOLID;
    for (int i = 0; i < 200; ++i) {
        const float a = 0.01f * static_cast<float>(i);
        child = m.node_on(testsupport::make_plane(std::cos(a) * 0.6f, std::sin(a) * 0.6f, 0.8f, 0), child, child);
    }
    m.model(CUBE_MINS, CUBE_MAXS, child);
    HullMap loop;
    loop.node(0, 0, 0, SOLID);
    loop.model(CUBE_MINS, CUBE_MAXS, 0);
    for (const HullMap *map : {&m, &loop}) {
        const BSPData data = map->parsed();
        HullMeshStats stats;
        std::vector<ClipV3> out;
        EXPECT_EQ(build_hull_triangles(data, 0, 1, out, HullMeshLimits(), &stats), HullMeshStatus::ok);
        EXPECT_LE(stats.nodes_entered, data.clipnodes.size());
        EXPECT_EQ(out.size() % 3, 0u);
    }
    EXPECT_EQ(clip_point_contents(loop.parsed(), 0, {1, 1, 1}), CONTENTS_SOLID) << "a looping walk answers solid";
}

TEST(HullMesh, WorkBeyondTheLimitsGivesNoMesh) {
    const BSPData data = cube_map().parsed();
    HullMeshLimits few_clips;
    few_clips.max_clips = 10;
    HullMeshLimits few_corners;
    few_corners.max_corners = 30;
    for (const HullMeshLimits &limits : {few_clips, few_corners}) {
        std::vector<ClipV3> out;
        EXPECT_EQ(build_hull_triangles(data, 0, 1, out, limits), HullMeshStatus::too_large);
        EXPECT_TRUE(out.empty());
    }
}

namespace {

struct NodeFixture {
    godot::TessarkBSP *node = memnew(godot::TessarkBSP);
    ~NodeFixture() { memdelete(node); }
};

} // namespace

TEST(HullMeshNode, AnswersInEngineSpaceAtTheCurrentScaleWithoutABuild) {
    NodeFixture f;
    EXPECT_EQ(f.node->get_hull_mesh(0, 1).size(), 0) << "no map loaded";
    ASSERT_EQ(f.node->load_bsp_from_data(testsupport::packed(cube_map().bytes())), godot::OK);
    testsupport::take_log();
    for (float scale : {0.025f, 1.0f}) {
        f.node->set_scale_factor(scale);
        const godot::PackedVector3Array mesh = f.node->get_hull_mesh(0, 1);
        ASSERT_EQ(mesh.size(), 36);
        std::vector<ClipV3> corners;
        for (int64_t i = 0; i < mesh.size(); ++i) {
            const godot::Vector3 v = mesh[i];
            EXPECT_LE(v.x, 1e-4f);
            EXPECT_GE(v.x, -64 * scale - 1e-4f);
            corners.push_back({float(v.x), float(v.y), float(v.z)});
        }
        // Engine space is a rotation of source space: the box still faces outwards.
        EXPECT_NEAR(hulltest::signed_volume(corners), 64.0 * 64 * 64 * scale * scale * scale,
                    1e-3 * 64 * 64 * 64 * scale * scale * scale);
    }
    EXPECT_EQ(f.node->get_hull_mesh(0, 0).size(), 0);
    EXPECT_EQ(f.node->get_hull_mesh(0, 4).size(), 0);
    EXPECT_TRUE(testsupport::take_log().empty()) << "the mesh logs nothing";
}
