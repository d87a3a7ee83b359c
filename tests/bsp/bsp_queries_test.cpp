/*
 * Checks what a TessarkBSP node answers about small hand-built trees: the leaf of a point, the
 * leaves a box touches, the leaves visible from a leaf, and the entities. Most tests take the
 * quadrant map, change one part of it and load it into the fixture's node. Damaged and looping
 * trees pin the failure answers and show that a walk ends. The last test asks the same queries of
 * a node that has no map.
 */
#include <gtest/gtest.h>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <chrono>
#include <vector>

#include "nodes/tessark_bsp.h"
#include "support/engine_log.h"
#include "support/map_writer.h"
#include "support/node_helpers.h"
#include "support/small_maps.h"

using godot::AABB;
using godot::TessarkBSP;
using godot::Vector3;
using namespace tessark;
using testsupport::ints;
using testsupport::MapWriter;
using testsupport::packed;

namespace {

using testsupport::build_map;
using testsupport::MapSpec;

// The plane comes first, then the front and the back child. A child of zero or more is another
// node; a negative one is a leaf, with -1 standing for leaf 0.
BSPNode node(int32_t planenum, int16_t front, int16_t back) { return testsupport::make_node(planenum, front, back); }
BSPModel world(int32_t root) { return testsupport::make_world(root); }
constexpr int16_t L(int i) { return testsupport::leaf_child(i); }
// Node 0 splits at x = 0 with leaf 1 in front and node 1 behind; node 1 splits at y = 0 into leaf
// 2 in front and leaf 3 behind. Leaf 0 is the solid one.
MapSpec quadrants() { return testsupport::quadrant_map(); }

// Engine point of a source point at scale 1.
Vector3 at(float x, float y, float z) { return Vector3(-x, z, y); }

// Engine box of a source box at scale 1 (min and max corners in source space).
AABB box(float x0, float y0, float z0, float x1, float y1, float z1) {
    // Negating x swaps its ends, so the smallest engine x comes from x1: source x from -5 to 1
    // becomes engine x from -1 to 5.
    const Vector3 position(-x1, z0, y0);
    return AABB(position, Vector3(-x0, z1, y1) - position);
}

class MapQueries : public ::testing::Test {
protected:
    void SetUp() override {
        node_ = memnew(TessarkBSP);
        // At scale 1 the engine points in the tests are source points with their axes exchanged,
        // so the numbers can be read directly.
        node_->set_scale_factor(1.0f);
    }
    void TearDown() override { memdelete(node_); }
    // Replaces the map in the fixture's single node. The pointer returned is the same each time,
    // so an earlier map is gone after the next call.
    TessarkBSP *load(const MapSpec &m) {
        EXPECT_EQ(node_->load_bsp_from_data(packed(build_map(m))), godot::OK);
        return node_;
    }
    TessarkBSP *node_ = nullptr;
};

} // namespace

TEST_F(MapQueries, PointWalkPlacesPointsAndPlanesGoFront) {
    TessarkBSP *bsp = load(quadrants());
    struct Case {
        Vector3 p;
        int32_t leaf;
        int32_t contents;
    } cases[] = {
        {at(10, 0, 0), 1, CONTENTS_EMPTY},  {at(-10, 5, 0), 2, CONTENTS_WATER},
        {at(-10, -5, 0), 3, CONTENTS_LAVA}, {at(0, -5, 0), 1, CONTENTS_EMPTY}, // on the plane: front
        {at(-10, 0, 0), 2, CONTENTS_WATER},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bsp->point_to_leaf(c.p), c.leaf) << c.p.x << " " << c.p.z;
        EXPECT_EQ(bsp->point_contents(c.p), c.contents);
    }
    // The scale divides engine positions back into source units.
    bsp->set_scale_factor(0.5f);
    // Source x is -2 / 0.5 = -4 and source y is -0.25 / 0.5 = -0.5, behind both planes and so in
    // leaf 3.
    EXPECT_EQ(bsp->point_to_leaf(Vector3(2.0f, 0.0f, -0.25f)), 3);
}

TEST_F(MapQueries, BoxWalkOrderRepeatsAndDegenerateBoxes) {
    TessarkBSP *bsp = load(quadrants());
    // The box straddles both planes. The front side is walked before the back side, which fixes
    // the order 1, 2, 3.
    EXPECT_EQ(ints(bsp->get_leaves_in_aabb(box(-5, -5, 0, 5, 5, 1))), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(ints(bsp->get_leaves_in_aabb(box(-5, 1, 0, -1, 5, 1))), (std::vector<int32_t>{2}));
    // A point-sized box gives the leaf of its point; a flat box in a plane goes front only.
    for (const Vector3 &p : {at(3, 3, 3), at(-3, 3, 3), at(-3, -3, 3)}) {
        EXPECT_EQ(ints(bsp->get_leaves_in_aabb(AABB(p, Vector3()))), (std::vector<int32_t>{bsp->point_to_leaf(p)}));
    }
    EXPECT_EQ(ints(bsp->get_leaves_in_aabb(box(0, -5, 0, 0, 5, 1))), (std::vector<int32_t>{1}));
    // A negative size is used as given, not sorted: the source y range below runs from 1
    // down to -1, so its greatest value lies behind y = 0 and the walk goes back only.
    EXPECT_EQ(ints(bsp->get_leaves_in_aabb(AABB(at(-5, 1, 0), Vector3(1, 1, -2)))), (std::vector<int32_t>{3}));

    MapSpec zeros = quadrants();
    // Three branches end in leaf 0: the front of node 0 and both sides of node 1. The answer lists
    // it three times, so repeats are kept and leaf 0 is not left out.
    zeros.nodes = {node(0, L(0), 1), node(1, L(0), L(0))};
    bsp = load(zeros);
    EXPECT_EQ(ints(bsp->get_leaves_in_aabb(box(-5, -5, 0, 5, 5, 1))), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(bsp->point_to_leaf(at(1, 1, 1)), 0);

    // A long chain of straddled nodes: more leaves than a query usually meets.
    MapSpec chain = quadrants();
    chain.nodes.clear();
    // Each node has a leaf in front and the next node behind, and the box straddles the shared
    // plane. The walk collects 150 front leaves and then leaf 3 behind the last node, 151 in all.
    for (int i = 0; i < 150; ++i) {
        chain.nodes.push_back(node(0, L(i % 4), static_cast<int16_t>(i + 1 < 150 ? i + 1 : L(3))));
    }
    bsp = load(chain);
    std::vector<int32_t> expected;
    for (int i = 0; i < 150; ++i) {
        expected.push_back(i % 4);
    }
    expected.push_back(3);
    EXPECT_EQ(ints(bsp->get_leaves_in_aabb(box(-5, -5, 0, 5, 5, 1))), expected);
}

TEST_F(MapQueries, WorldRootAtLeafZeroAndMapsThatCannotAnswer) {
    MapSpec leaf_root = quadrants();
    // The root itself names leaf 0, so no plane is tested and both points get the same leaf.
    leaf_root.models = {world(-1)};
    TessarkBSP *bsp = load(leaf_root);
    for (const Vector3 &p : {at(10, 0, 0), at(-10, -5, 3)}) {
        EXPECT_EQ(bsp->point_to_leaf(p), 0);
        EXPECT_EQ(bsp->point_contents(p), CONTENTS_SOLID);
    }
    EXPECT_EQ(ints(bsp->get_leaves_in_aabb(box(-5, -5, 0, 5, 5, 1))), (std::vector<int32_t>{0}));

    struct Broken {
        const char *what;
        MapSpec map;
    };
    std::vector<Broken> broken;
    broken.push_back({"no nodes", quadrants()});
    broken.back().map.nodes.clear();
    broken.push_back({"no models", quadrants()});
    broken.back().map.models.clear();
    broken.push_back({"root out of range", quadrants()});
    broken.back().map.models = {world(7)};
    broken.push_back({"plane out of range", quadrants()});
    // Plane 9 does not exist, so the walk cannot choose a side at the root.
    broken.back().map.nodes[0].planenum = 9;
    broken.push_back({"leaf out of range", quadrants()});
    // Leaf 40 is put on the front side of the root, which is where the query point with x = 10
    // goes.
    broken.back().map.nodes[0].children[0] = L(40);
    for (const Broken &b : broken) {
        bsp = load(b.map);
        EXPECT_EQ(bsp->point_to_leaf(at(10, 0, 0)), -1) << b.what;
        EXPECT_EQ(bsp->point_contents(at(10, 0, 0)), -1) << b.what;
    }
    // These cases are picked by position: 0 is no nodes, 3 is the plane and 4 the leaf out of
    // range. A new case belongs at the end of the list.
    bsp = load(broken[0].map);
    EXPECT_TRUE(bsp->get_leaves_in_aabb(box(-5, -5, 0, 5, 5, 1)).is_empty());
    bsp = load(broken[3].map);
    EXPECT_TRUE(bsp->get_leaves_in_aabb(box(-5, -5, 0, 5, 5, 1)).is_empty());
    // Out-of-range leaves are left out; the rest of the walk goes on.
    bsp = load(broken[4].map);
    EXPECT_EQ(ints(bsp->get_leaves_in_aabb(box(-5, -5, 0, 5, 5, 1))), (std::vector<int32_t>{2, 3}));
}

TEST_F(MapQueries, LoopingNodeGraphsAnswerInBoundedTime) {
    MapSpec loop = quadrants();
    loop.nodes.resize(2000);
    for (size_t i = 0; i < loop.nodes.size(); ++i) {
        // Every node points at the next and back at the first: a graph of loops.
        loop.nodes[i] = node(0, static_cast<int16_t>((i + 1) % loop.nodes.size()), 0);
    }
    TessarkBSP *bsp = load(loop);
    const auto start = std::chrono::steady_clock::now();
    // A point with x = 10 goes round through the front children, and one with x = -10 keeps coming
    // back to node 0. Both walks must give up with -1.
    EXPECT_EQ(bsp->point_to_leaf(at(10, 0, 0)), -1);
    EXPECT_EQ(bsp->point_contents(at(-10, 0, 0)), -1);
    // The box straddles the plane at each node, so an unlimited walk would branch in two at each
    // step and never end.
    EXPECT_TRUE(bsp->get_leaves_in_aabb(box(-5, -5, 0, 5, 5, 1)).is_empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(MapQueries, LeafVisibilityRows) {
    MapSpec m = quadrants();
    // A leaf with offset -1 has no row and is taken to see all four leaves, leaf 0 included.
    m.leafs[2].visofs = -1;
    m.leafs[3].visofs = 1; // beyond the one row byte
    TessarkBSP *bsp = load(m);
    EXPECT_EQ(ints(bsp->get_leaf_pvs(1)), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(ints(bsp->get_leaf_pvs(2)), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(bsp->get_leaf_pvs(3).is_empty());
    // Leaf 0, a negative number and the first number past the end all give an empty list.
    for (int32_t bad : {0, -1, 4}) {
        EXPECT_TRUE(bsp->get_leaf_pvs(bad).is_empty()) << bad;
    }
    MapSpec bits = quadrants();
    // Bit n stands for leaf n + 1, so 0x06 with bits 1 and 2 set names leaves 2 and 3. Leaf 1 is
    // missing from the row and is added in its sorted place; leaf 2 is already there and is not
    // listed twice.
    bits.visibility = {0x06}; // leaves 2 and 3: the own leaf joins in order
    bsp = load(bits);
    EXPECT_EQ(ints(bsp->get_leaf_pvs(1)), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(ints(bsp->get_leaf_pvs(2)), (std::vector<int32_t>{2, 3}));
}

TEST_F(MapQueries, EntitiesKeepKeyOrderAndLatin1Bytes) {
    MapSpec m = quadrants();
    // The byte E9 is one accented letter in Latin-1 but not valid UTF-8 on its own, so the message
    // must come out as four characters.
    m.entities = "{\"origin\" \"1 2 3\"\n\"classname\" \"info_player\"\n\"message\" \"caf\xE9\"}\n{}";
    TessarkBSP *bsp = load(m);
    godot::Array entities = bsp->get_entities();
    ASSERT_EQ(entities.size(), 2);
    godot::Dictionary first = entities[0];
    godot::Array keys = first.keys();
    ASSERT_EQ(keys.size(), 3);
    // The keys come back in sorted order, while the text has origin first.
    EXPECT_EQ(godot::String(keys[0]), godot::String("classname"));
    EXPECT_EQ(godot::String(keys[1]), godot::String("message"));
    EXPECT_EQ(godot::String(keys[2]), godot::String("origin"));
    const godot::String message = first["message"];
    ASSERT_EQ(message.length(), 4);
    EXPECT_EQ(message[3], U'\u00e9');
    // A value that looks like a vector stays a string; turning it into numbers is left to the
    // caller.
    EXPECT_EQ(first["origin"].get_type(), godot::Variant::STRING);
    // An entity without pairs still takes its place in the array, as an empty dictionary.
    EXPECT_EQ(godot::Dictionary(entities[1]).size(), 0);

    MapSpec none = quadrants();
    EXPECT_TRUE(load(none)->get_entities().is_empty());
}

TEST_F(MapQueries, WithoutAMapEveryQueryGivesItsFixedAnswer) {
    // This fixture does not clear the log in its setup, so lines from earlier tests would upset
    // the last check.
    standin::clear_log();
    EXPECT_EQ(node_->point_contents(Vector3()), -1);
    EXPECT_EQ(node_->point_to_leaf(Vector3()), -1);
    EXPECT_EQ(node_->get_leaf_count(), 0);
    EXPECT_TRUE(node_->get_leaf_pvs(1).is_empty());
    EXPECT_TRUE(node_->get_leaves_in_aabb(AABB(Vector3(), Vector3(1, 1, 1))).is_empty());
    EXPECT_TRUE(node_->get_face_axes(Vector3(), Vector3(0, 1, 0)).is_empty());
    EXPECT_TRUE(node_->get_entities().is_empty());
    EXPECT_TRUE(node_->get_bsp_blob().is_empty());
    EXPECT_TRUE(node_->get_pvs_blob().is_empty());
    EXPECT_TRUE(standin::log_lines().empty());
}
