#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "map_collision/collision_maps.h"

using namespace tessark;
using namespace colltest;

namespace {

std::vector<ConvexCell> walk(const BSPData &d, int32_t head, int32_t contents, bool *complete = nullptr,
                             size_t max_planes = DEFAULT_MAX_WALK_PLANES) {
    std::vector<HullPlane> stack;
    std::vector<ConvexCell> cells;
    const bool done = walk_bsp_tree(d.nodes, d.leafs, d.planes, head, stack, cells, contents, max_planes);
    if (complete != nullptr) {
        *complete = done;
    }
    return cells;
}

bool same_plane(const HullPlane &a, const HullPlane &b) {
    return a.normal[0] == b.normal[0] && a.normal[1] == b.normal[1] && a.normal[2] == b.normal[2] && a.dist == b.dist;
}

bool has_corner(const std::vector<CellVertex> &corners, float x, float y, float z) {
    for (const CellVertex &c : corners) {
        if (std::fabs(c.tk[0] - x) < 1e-4f && std::fabs(c.tk[1] - y) < 1e-4f && std::fabs(c.tk[2] - z) < 1e-4f) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(WalkBspTree, CellsHoldThePathRootFirstWithTheFrontSideNegated) {
    const BSPData d = split_box_map();
    const std::vector<ConvexCell> water = walk(d, 0, CONTENTS_WATER);
    ASSERT_EQ(water.size(), 1u);
    // Front of x = 0, back of z = 0, front of y = 0.
    const std::vector<HullPlane> expected = {hp(-1, 0, 0, 0), hp(0, 0, 1, 0), hp(0, -1, 0, 0)};
    ASSERT_EQ(water[0].planes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(same_plane(water[0].planes[i], expected[i])) << i;
    }
    const std::vector<ConvexCell> solid = walk(d, 0, CONTENTS_SOLID);
    ASSERT_EQ(solid.size(), 1u);
    ASSERT_EQ(solid[0].planes.size(), 1u);
    EXPECT_TRUE(same_plane(solid[0].planes[0], hp(1, 0, 0, 0)));
}

TEST(WalkBspTree, KeepsTheCallersPlanesAsAPrefixAndRestoresThem) {
    const BSPData d = split_box_map();
    std::vector<HullPlane> stack = {hp(0, 0, 1, 100)};
    std::vector<ConvexCell> cells;
    EXPECT_TRUE(walk_bsp_tree(d.nodes, d.leafs, d.planes, 0, stack, cells, CONTENTS_WATER));
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_TRUE(same_plane(stack[0], hp(0, 0, 1, 100)));
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_EQ(cells[0].planes.size(), 4u);
    EXPECT_TRUE(same_plane(cells[0].planes[0], hp(0, 0, 1, 100)));
}

// Broken indices cost only their own branch; a node met again (a loop or a shared
// subtree) ends that branch, so every walk ends.
TEST(WalkBspTree, BrokenBranchesEndAndTheOthersGoOn) {
    struct Case {
        const char *name;
        std::vector<BSPNode> nodes;
        size_t solid_cells;
    };
    const std::vector<Case> cases = {
        // front: a leaf past the list; back: solid.
        {"leaf past the list", {node(0, leaf_child(9), leaf_child(0))}, 1},
        // node 1 has a plane out of range; node 0's back is solid.
        {"plane out of range", {node(0, 1, leaf_child(0)), node(7, leaf_child(0), leaf_child(0))}, 1},
        {"negative plane", {node(0, 1, leaf_child(0)), node(-1, leaf_child(0), leaf_child(0))}, 1},
        {"node past the list", {node(0, 5, leaf_child(0))}, 1},
        // node 1 loops back to node 0 at the front; its back is solid.
        {"loop to the root", {node(0, 1, leaf_child(0)), node(1, 0, leaf_child(0))}, 2},
        // both children of node 0 are node 1: its subtree is walked once.
        {"shared subtree", {node(0, 1, 1), node(1, leaf_child(0), leaf_child(0))}, 2},
        {"self loop", {node(0, 0, 0)}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BSPData d = split_box_map();
        d.nodes = c.nodes;
        EXPECT_EQ(walk(d, 0, CONTENTS_SOLID).size(), c.solid_cells);
    }
    BSPData d = split_box_map();
    EXPECT_TRUE(walk(d, -1, CONTENTS_SOLID).size() == 1u); // the head itself is leaf 0
    EXPECT_TRUE(walk(d, -100, CONTENTS_SOLID).empty());
    EXPECT_TRUE(walk(d, 99, CONTENTS_SOLID).empty());
}

// A chain of nodes each with a solid leaf beside it needs the square of its length in
// planes: the walk neither recurses that deep nor stores more than its budget.
TEST(WalkBspTree, DeepChainsAreWalkedWithoutRecursionAndWithinTheBudget) {
    BSPData d;
    d.planes = {plane(1, 0, 0, 0)};
    d.leafs = {leaf(CONTENTS_SOLID)};
    const int count = 32000;
    for (int i = 0; i < count; ++i) {
        d.nodes.push_back(node(0, static_cast<int16_t>(i + 1 < count ? i + 1 : leaf_child(0)), leaf_child(0)));
    }
    bool complete = true;
    const std::vector<ConvexCell> cells = walk(d, 0, CONTENTS_SOLID, &complete, 1u << 20);
    EXPECT_FALSE(complete);
    size_t stored = 0;
    for (const ConvexCell &c : cells) {
        stored += c.planes.size();
    }
    EXPECT_LE(stored, 1u << 20);
    EXPECT_FALSE(cells.empty()); // the deepest cells, each of nearly the whole chain

    // Within the budget the whole chain is walked.
    d.nodes.resize(2000);
    d.nodes.back().children[0] = leaf_child(0);
    const std::vector<ConvexCell> all = walk(d, 0, CONTENTS_SOLID, &complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(all.size(), 2001u);
    EXPECT_EQ(all.front().planes.size(), 2000u); // the deepest front leaf comes first
    EXPECT_EQ(all.back().planes.size(), 1u);
}

TEST(CellVertices, CubeGivesItsEightCornersInDiscoveryOrder) {
    const std::vector<CellVertex> corners = compute_cell_vertices(cube(0, 1), EPSILON);
    ASSERT_EQ(corners.size(), 8u);
    // Triple (0, 2, 4) first: x = 1, y = 1, z = 1; then (0, 2, 5): z = 0.
    EXPECT_TRUE(same_corners({corners[0], corners[1]}, {CellVertex{{1, 1, 1}}, CellVertex{{1, 1, 0}}}));
    for (float x : {0.0f, 1.0f}) {
        for (float y : {0.0f, 1.0f}) {
            for (float z : {0.0f, 1.0f}) {
                EXPECT_TRUE(has_corner(corners, x, y, z)) << x << " " << y << " " << z;
            }
        }
    }
}

// A plane that cuts the corner (1, 1, 1) of the unit cube so that the corner lies
// `outside` beyond it.
TEST(CellVertices, CornersWithinTheToleranceBeyondAPlaneCountAsInside) {
    const float r = std::sqrt(3.0f) / 3.0f;
    struct Case {
        float outside;
        bool corner_kept;
        size_t corners;
    };
    for (const Case &c : {Case{0.05f, true, 8}, Case{0.2f, false, 10}}) {
        SCOPED_TRACE(c.outside);
        std::vector<HullPlane> planes = cube(0, 1);
        planes.push_back(hp(r, r, r, std::sqrt(3.0f) - c.outside));
        const std::vector<CellVertex> corners = compute_cell_vertices(planes, EPSILON);
        EXPECT_EQ(has_corner(corners, 1, 1, 1), c.corner_kept);
        EXPECT_EQ(corners.size(), c.corners);
    }
}

TEST(CellVertices, CornersCloserThanTheToleranceCountOnceAsTheFirstFound) {
    std::vector<HullPlane> planes = cube(0, 1);
    planes.insert(planes.begin() + 1, hp(1, 0, 0, 1.05f)); // a second x plane 0.05 further out
    const std::vector<CellVertex> corners = compute_cell_vertices(planes, EPSILON);
    ASSERT_EQ(corners.size(), 8u);
    for (const CellVertex &c : corners) {
        EXPECT_TRUE(c.tk[0] == 0.0f || c.tk[0] == 1.0f) << c.tk[0];
    }
}

TEST(CellVertices, TriplesWithoutOneFiniteIntersectionGiveNoCorner) {
    struct Case {
        const char *name;
        std::vector<HullPlane> planes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"two parallel", {hp(1, 0, 0, 1), hp(-1, 0, 0, 0), hp(0, 1, 0, 1)}},
        {"three through one line", {hp(1, 0, 0, 1), hp(0, 1, 0, 1), hp(0.6f, 0.8f, 0, 1)}},
        {"nearly parallel", {hp(1, 0, 0, 1), hp(1, 1e-11f, 0, 1), hp(0, 0, 1, 0)}},
        {"not a number", {hp(nan, 0, 0, 1), hp(0, 1, 0, 1), hp(0, 0, 1, 1)}},
        {"too few", {hp(1, 0, 0, 1), hp(0, 1, 0, 1)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(compute_cell_vertices(c.planes, EPSILON).empty());
    }
    // Planes so far out that their intersection overflows a float give no corner either.
    const std::vector<CellVertex> far = compute_cell_vertices({hp(1e-9f, 0, 0, 1e30f), hp(0, 1, 0, 0), hp(0, 0, 1, 0)}, EPSILON);
    for (const CellVertex &v : far) {
        EXPECT_TRUE(std::isfinite(v.tk[0]) && std::isfinite(v.tk[1]) && std::isfinite(v.tk[2]));
    }
}

// Leaving out the planes that lie clear of a cell changes nothing of its corners: random
// cells of cut boxes, with far-away and near-touching planes mixed in.
TEST(ContributingPlanes, LeaveTheCornersExactlyAsTheyWere) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    size_t dropped = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const float size = 8.0f + 200.0f * (unit(rng) + 1.0f);
        std::vector<HullPlane> planes;
        const int count = 3 + trial % 12;
        for (int i = 0; i < count; ++i) {
            float n[3] = {unit(rng), unit(rng), unit(rng)};
            if (i % 4 == 0) {
                n[0] = 1.0f; // axis planes too
                n[1] = n[2] = 0.0f;
            }
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (len < 1e-3f) {
                continue;
            }
            float dist = size * (0.2f + unit(rng));
            if (i % 5 == 1) {
                dist = 40.0f * size; // far away: clearly redundant
            }
            planes.push_back(hp(n[0] / len, n[1] / len, n[2] / len, dist));
        }
        const std::vector<HullPlane> box = cube(-size, size);
        planes.insert(planes.end(), box.begin(), box.end());
        bool empty = false;
        const std::vector<HullPlane> kept = contributing_planes(planes, empty);
        const std::vector<CellVertex> all = compute_cell_vertices(planes, EPSILON);
        if (empty) {
            EXPECT_TRUE(all.empty());
            continue;
        }
        dropped += planes.size() - kept.size();
        EXPECT_TRUE(same_corners(compute_cell_vertices(kept, EPSILON), all)) << "trial " << trial;
    }
    EXPECT_GT(dropped, 0u);

    // A cell whose axis planes leave no room is empty.
    std::vector<HullPlane> squeezed = cube(0, 10);
    squeezed.push_back(hp(1, 0, 0, -5)); // x <= -5 against x >= 0
    bool empty = false;
    EXPECT_TRUE(contributing_planes(squeezed, empty).empty());
    EXPECT_TRUE(empty);
    EXPECT_TRUE(compute_cell_vertices(squeezed, EPSILON).empty());
}

TEST(BuildConvexShapes, SolidCellsComeBeforeWaterCellsAndOtherLiquidsNeverCount) {
    const BSPData d = split_box_map();
    std::vector<std::vector<CellVertex>> shapes;
    ASSERT_EQ(build_convex_shapes(d, 0, 0, shapes), ConvexBuildStatus::ok);
    ASSERT_EQ(shapes.size(), 2u);
    // The solid half: x from -65 to 0; the water cell: x >= 0, z <= 0, y >= 0.
    for (const CellVertex &v : shapes[0]) {
        EXPECT_LE(v.tk[0], 0.0f);
        EXPECT_GE(v.tk[0], -65.0f);
    }
    EXPECT_EQ(shapes[0].size(), 8u);
    for (const CellVertex &v : shapes[1]) {
        EXPECT_GE(v.tk[0], 0.0f);
        EXPECT_LE(v.tk[2], 0.0f);
        EXPECT_GE(v.tk[1], 0.0f);
        EXPECT_LE(v.tk[1], 65.0f);
    }
    EXPECT_TRUE(has_corner(shapes[1], 65, 65, -65));

    std::vector<std::vector<CellVertex>> water;
    ASSERT_EQ(build_convex_shapes(d, 0, CONTENTS_WATER, water), ConvexBuildStatus::ok);
    ASSERT_EQ(water.size(), 1u);
    EXPECT_TRUE(same_corners(water[0], shapes[1]));
    std::vector<std::vector<CellVertex>> slime;
    ASSERT_EQ(build_convex_shapes(d, 0, CONTENTS_SLIME, slime), ConvexBuildStatus::ok);
    EXPECT_EQ(slime.size(), 1u); // asked for by name, slime is found

    // Without water leaves, slime and lava give the world's liquid volume nothing.
    BSPData dry = d;
    dry.leafs[2].contents = CONTENTS_EMPTY;
    for (const int32_t filter : {CONTENTS_WATER, 0}) {
        std::vector<std::vector<CellVertex>> found;
        ASSERT_EQ(build_convex_shapes(dry, 0, filter, found), ConvexBuildStatus::ok);
        EXPECT_EQ(found.size(), filter == 0 ? 1u : 0u); // only the solid half
    }
}

TEST(BuildConvexShapes, CellsOutsideTheModelBoxOrFlatGiveNoShape) {
    BSPData d = split_box_map();
    // The water cell lies at x >= 0; a box of x from -64 to -10 leaves it outside.
    d.models[0].maxs[0] = -10;
    std::vector<std::vector<CellVertex>> shapes;
    ASSERT_EQ(build_convex_shapes(d, 0, CONTENTS_WATER, shapes), ConvexBuildStatus::ok);
    EXPECT_TRUE(shapes.empty());
    // A thin box, x from -1 to 1 around the cut at x = 0, still gives both halves.
    d.models[0].mins[0] = -1;
    d.models[0].maxs[0] = 1;
    ASSERT_EQ(build_convex_shapes(d, 0, 0, shapes), ConvexBuildStatus::ok);
    EXPECT_EQ(shapes.size(), 2u);
}

TEST(BuildConvexShapes, RefusesModelsOutOfRange) {
    const BSPData d = split_box_map();
    std::vector<std::vector<CellVertex>> shapes;
    for (int32_t m : {-1, 1, 1000}) {
        EXPECT_EQ(build_convex_shapes(d, m, 0, shapes), ConvexBuildStatus::refused) << m;
    }
    EXPECT_TRUE(shapes.empty());
}

// A crafted chain of slanted planes: every cell needs all of them, so the corner solver
// would run for hours; the build gives up in time and returns no shape.
TEST(BuildConvexShapes, GivesUpOnCellsBeyondItsWorkLimit) {
    BSPData d;
    d.leafs = {leaf(CONTENTS_SOLID), leaf(CONTENTS_EMPTY)};
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        const float a = 0.001f * static_cast<float>(i);
        d.planes.push_back(plane(std::cos(a) * 0.6f, std::sin(a) * 0.6f, 0.8f, 10.0f + 0.001f * i));
        d.nodes.push_back(node(i, leaf_child(1), static_cast<int16_t>(i + 1 < count ? i + 1 : leaf_child(0))));
    }
    d.models = {model(0, -64, 64)};
    std::vector<std::vector<CellVertex>> shapes;
    ConvexBuildStats stats;
    const ConvexBuildLimits limits;
    EXPECT_EQ(build_convex_shapes(d, 0, 0, shapes, limits, &stats), ConvexBuildStatus::too_large);
    EXPECT_TRUE(shapes.empty());
    // It stops by counting its own work, so the work done stays near the limit.
    EXPECT_LE(stats.solver_work, 2 * limits.max_solver_work);

    ConvexBuildLimits tight;
    tight.max_walk_planes = 100;
    EXPECT_EQ(build_convex_shapes(d, 0, 0, shapes, tight), ConvexBuildStatus::too_large);
    EXPECT_TRUE(shapes.empty());
}

// Many models that share one deep tree each get only their own faces' share of work.
TEST(BuildConvexShapes, ModelsSharingATreeGetTheShareOfTheirOwnFaces) {
    BSPData d;
    d.leafs = {leaf(CONTENTS_SOLID), leaf(CONTENTS_EMPTY)};
    const int depth = 60;
    for (int i = 0; i < depth; ++i) {
        const float a = 0.05f * static_cast<float>(i);
        d.planes.push_back(plane(std::cos(a) * 0.6f, std::sin(a) * 0.6f, 0.8f, 10.0f));
        d.nodes.push_back(node(i, leaf_child(1), static_cast<int16_t>(i + 1 < depth ? i + 1 : leaf_child(0))));
    }
    d.models.assign(500, model(0, -64, 64));
    std::vector<std::vector<CellVertex>> shapes;
    const ConvexBuildLimits share = convex_limits_for_faces(1);
    for (int32_t m = 0; m < 500; ++m) {
        ConvexBuildStats stats;
        EXPECT_EQ(build_convex_shapes(d, m, 0, shapes, share, &stats), ConvexBuildStatus::too_large);
        EXPECT_LE(stats.solver_work, 2 * share.max_solver_work) << m;
        EXPECT_LE(stats.walk_planes, 2 * share.max_walk_planes) << m;
    }
    EXPECT_TRUE(shapes.empty());
    // A model owning enough faces for such a tree is built.
    EXPECT_EQ(build_convex_shapes(d, 0, 0, shapes, convex_limits_for_faces(200)), ConvexBuildStatus::ok);
    EXPECT_EQ(shapes.size(), 1u);
}

TEST(WorldTriangleFaces, LiquidsAndSkyAreLeftOut) {
    struct Case {
        const char *name;
        bool collides;
    };
    for (const Case &c : {Case{"wall", true}, Case{"{blue", true}, Case{"", true}, Case{"!water", false},
                          Case{"*lava", false}, Case{"SKY4", false}, Case{"clip", true}}) {
        EXPECT_EQ(face_collides_as_world(face(c.name, 0, {})), c.collides) << c.name;
    }
}
