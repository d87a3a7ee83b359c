/*
 * Compares two ways of asking a BSP tree about points: a full walk that gives the contents of the
 * leaf reached, and a liquid walk that reports only liquids. Both get the same points and root,
 * first on real maps, then on a small hand-made tree with a cycle and bad indices.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "parsers/bsp_parser.h"
#include "parsers/bsp_tree_walk.h"
#include "support/fixtures.h"
#include "support/real_maps.h"

using namespace tessark;

namespace {

constexpr uint64_t UNLIMITED = ~uint64_t(0);

bool is_liquid(int32_t c) { return c == CONTENTS_WATER || c == CONTENTS_SLIME || c == CONTENTS_LAVA; }

// The liquid walk must answer exactly the liquids that full walks reach.
void expect_same_liquids(const BSPData &d, const std::vector<float> &points) {
    // Points are packed as x, y, z triples.
    const size_t count = points.size() / 3;
    std::vector<int32_t> full(count), liquid(count);
    // Each kind of walk has its own walker, so neither can lean on state left by the other.
    BSPTreeWalker full_walker(d.nodes, d.planes, d.leafs, UNLIMITED);
    BSPTreeWalker liquid_walker(d.nodes, d.planes, d.leafs, UNLIMITED);
    const int32_t root = d.models.empty() ? 0 : d.models[0].headnode[0];
    full_walker.contents_at_each(root, points.data(), count, full.data());
    liquid_walker.liquid_at_each(root, points.data(), count, liquid.data());
    for (size_t i = 0; i < count; ++i) {
        // Contents other than the three liquids, solid included, must come back as 0.
        ASSERT_EQ(liquid[i], is_liquid(full[i]) ? full[i] : 0) << "point " << i;
    }
}

} // namespace

TEST(LiquidWalk, AnswersLikeFullWalksOnRealMaps) {
    SKIP_WITHOUT_FIXTURES();
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        const std::string &path = map.path;
        SCOPED_TRACE(path);
        ASSERT_TRUE(map.parsed);
        const BSPData &d = map.data();
        if (d.models.empty()) {
            continue;
        }
        // Seeded afresh for each map, so its points do not depend on which maps ran before.
        std::mt19937 rng(3);
        std::vector<float> points;
        for (int i = 0; i < 20000; ++i) {
            for (int a = 0; a < 3; ++a) {
                // The box is widened by 8 units so that some points can fall outside the world's
                // bounds.
                points.push_back(std::uniform_real_distribution<float>(d.models[0].mins[a] - 8, d.models[0].maxs[a] + 8)(rng));
            }
        }
        // The probes the faces step makes: two units off every face's first corner.
        for (const ParsedFace &f : d.faces) {
            if (!f.vertices.empty()) {
                for (float sign : {2.0f, -2.0f}) {
                    for (int a = 0; a < 3; ++a) {
                        points.push_back(f.vertices[0].pos[a] + sign * f.normal[a]);
                    }
                }
            }
        }
        expect_same_liquids(d, points);
    }
}

TEST(LiquidWalk, CyclesAndBadIndicesAnswerLikeFullWalks) {
    BSPData d;
    auto plane = [](float nx, float dist) {
        BSPPlane p{};
        p.normal[0] = nx;
        p.dist = dist;
        return p;
    };
    // A negative child c names leaf -1 - c: -2 is leaf 1, the water, and -40 is leaf 39 of only
    // two.
    auto node = [](int32_t plane_index, int16_t front, int16_t back) {
        BSPNode n{};
        n.planenum = plane_index;
        n.children[0] = front;
        n.children[1] = back;
        return n;
    };
    d.planes = {plane(1, 0), plane(1, 10), plane(1, -10)};
    // 0: x >= 0 -> node 1, else node 2. 1: x >= 10 -> back to node 0 (a cycle), else water.
    // 2: x >= -10 -> a bad plane's node 3, else a leaf index out of range. 3: bad plane.
    d.nodes = {node(0, 1, 2), node(1, 0, -2), node(2, 3, -40), node(7, -2, -2)};
    BSPLeaf solid{}, water{};
    solid.contents = CONTENTS_SOLID;
    water.contents = CONTENTS_WATER;
    d.leafs = {solid, water};
    BSPModel world{};
    d.models = {world};
    std::vector<float> points;
    // One point per path: -20 reaches the bad leaf, -5 the bad plane, 5 the water, and 20 circles
    // between nodes 0 and 1.
    for (float x : {-20.0f, -5.0f, 5.0f, 20.0f}) {
        points.insert(points.end(), {x, 0.0f, 0.0f});
    }
    expect_same_liquids(d, points);
}
