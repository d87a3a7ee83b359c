#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/face_map.h"
#include "parsers/bsp_liquids.h"
#include "parsers/bsp_parser.h"

using namespace tessark;
using facemap::FaceMap;
using facemap::MipTexture;
using facemap::Point;

namespace {

MipTexture named(const std::string &name) {
    MipTexture t;
    t.name = name;
    t.width = 64;
    t.height = 64;
    return t;
}

struct Parsed {
    BSPParser reader;
    std::string log;
    const BSPData &data() const { return reader.get_data(); }
};

void parse_capturing(const FaceMap &map, Parsed &out) {
    const testsupport::Bytes file = map.build();
    testing::internal::CaptureStderr();
    const bool ok = out.reader.parse(file.data(), file.size());
    out.log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok);
}

// The world split by the plane z = 0: leaf 1 above, leaf 2 below (leaf 0 is solid).
// Every face is a world face lying in that plane.
FaceMap world_between(int32_t above, int32_t below) {
    FaceMap map;
    map.textures = {named("floor")};
    map.texinfos = {facemap::texinfo(0)};
    map.planes = {facemap::plane(0, 0, 1, 0)};
    map.nodes = {facemap::node(0, facemap::leaf_child(1), facemap::leaf_child(2))};
    map.leafs = {facemap::leaf(CONTENTS_SOLID), facemap::leaf(above), facemap::leaf(below)};
    return map;
}

void list_faces_in_world(FaceMap &map) { map.models = {facemap::model(0, 0, static_cast<int32_t>(map.faces.size()))}; }

} // namespace

TEST(BSPWorldLiquids, ContentsOnBothSidesClassifyOrCullTheFace) {
    const int32_t E = CONTENTS_EMPTY, W = CONTENTS_WATER, S = CONTENTS_SLIME, L = CONTENTS_LAVA;
    struct Case {
        int32_t above, below;
        int16_t side; // 1: the face looks down, so its front is below
        bool kept;
        int32_t liquid;
    } cases[] = {
        {W, W, 0, false, 0}, // inside water: culled
        {W, E, 0, true, W},  {E, W, 0, true, W},  {E, E, 0, true, 0},
        {L, W, 0, true, L},  // lava in front, water behind
        {S, L, 0, true, L},  // slime in front, lava behind: the later of them wins
        {L, S, 0, true, S},  // lava in front, slime behind
        {W, S, 0, true, S},  {L, S, 1, true, L}, // looking down, slime is in front
        {CONTENTS_SOLID, W, 0, true, W},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.above) + " above, " + std::to_string(c.below) + " below, side " +
                     std::to_string(c.side));
        FaceMap map = world_between(c.above, c.below);
        map.add_polygon(facemap::square_z(0, 0, 64, 0), 0, 0, c.side);
        list_faces_in_world(map);
        Parsed parsed;
        parse_capturing(map, parsed);
        const BSPData &d = parsed.data();
        ASSERT_EQ(d.faces.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(d.raw_to_parsed[0], c.kept ? 0 : -1);
        if (c.kept) {
            EXPECT_EQ(d.faces[0].liquid_contents, c.liquid);
            EXPECT_EQ(parsed.log, "");
        } else {
            EXPECT_EQ(parsed.log, "[BSP] Culled 1 internal water faces\n");
        }
    }
}

TEST(BSPWorldLiquids, CullCountLineAndFacesOutsideTheWorld) {
    FaceMap map = world_between(CONTENTS_WATER, CONTENTS_WATER);
    for (int i = 0; i < 3; ++i) {
        map.add_polygon(facemap::square_z(64.0f * i, 0, 64, 0), 0, 0);
    }
    // A face whose last surfedge is broken is still probed with its first vertices, and
    // counted when that culls it.
    map.add_polygon(facemap::square_z(0, 64, 64, 0), 0, 0);
    map.surfedges.back() = 9999;
    // A face of a brush model in the same water is no world face: kept with no liquid.
    map.add_polygon(facemap::square_z(0, 128, 64, 0), 0, 0);
    map.models = {facemap::model(0, 0, 4), facemap::model(0, 4, 1)};
    Parsed parsed;
    parse_capturing(map, parsed);
    const BSPData &d = parsed.data();
    EXPECT_EQ(parsed.log, "[BSP] Culled 4 internal water faces\n");
    EXPECT_EQ(d.raw_to_parsed, (std::vector<int32_t>{-1, -1, -1, -1, 0}));
    ASSERT_EQ(d.faces.size(), 1u);
    EXPECT_EQ(d.faces[0].liquid_contents, 0);
}

namespace {

// Two liquid brush models that overlap along x: A (model 1) is solid for x < 10 and B
// (model 2) for x > 8. A's face at x = 10 looks along +x into B; B's face at x = 8 looks
// along -x into A. A's face at x = 7 has both probes (x = 9 and x = 5) inside A itself,
// so they tell nothing, although x = 9 lies inside B too. Probes start 2 units off a face.
FaceMap overlapping_liquids(const std::string &entity_text) {
    FaceMap map;
    map.textures = {named("wall"), named("!water_a"), named("*slime")};
    map.texinfos = {facemap::texinfo(0), facemap::texinfo(1), facemap::texinfo(2)};
    map.planes = {facemap::plane(1, 0, 0, 10), facemap::plane(1, 0, 0, 8), facemap::plane(1, 0, 0, 7)};
    map.nodes = {facemap::node(0, facemap::leaf_child(1), facemap::leaf_child(0)),  // A
                 facemap::node(1, facemap::leaf_child(0), facemap::leaf_child(1))}; // B
    map.leafs = {facemap::leaf(CONTENTS_SOLID), facemap::leaf(CONTENTS_EMPTY)};
    map.add_polygon(facemap::square_x(10, 0, 0, 16), 1, 0);   // face 0, of A
    map.add_polygon(facemap::square_x(7, 0, 0, 16), 1, 2);    // face 1, of A
    map.add_polygon(facemap::square_x(8, 0, 0, 16), 2, 1, 1); // face 2, of B, looking along -x
    // World model 0 owns no face; its tree is A's, which does not matter here.
    map.models = {facemap::model(0, 0, 0), facemap::model(0, 0, 2), facemap::model(1, 2, 1)};
    map.entity_text = entity_text;
    return map;
}

} // namespace

TEST(BSPBrushLiquids, OverlappingLiquidModelsCullEachOthersInnerFaces) {
    struct Case {
        const char *entities;
        std::vector<int32_t> raw_to_parsed;
        const char *log;
    } cases[] = {
        {"", {-1, 0, -1}, "[BSP] Culled 2 internal water faces\n"},
        // B is named, so it may move: its faces stay and it culls no face of A.
        {"{\n\"model\" \"*2\"\n\"targetname\" \"door\"\n}\n", {0, 1, 2}, ""},
        {"{\n\"model\" \"*2\"\n\"targetname\" \"\"\n}\n", {0, 1, 2}, ""},
        // Without a targetname, or naming a model that holds no liquid, nothing changes.
        {"{\n\"model\" \"*2\"\n}\n", {-1, 0, -1}, "[BSP] Culled 2 internal water faces\n"},
        {"{\n\"model\" \"*3\"\n\"targetname\" \"door\"\n}\n", {-1, 0, -1}, "[BSP] Culled 2 internal water faces\n"},
        // Naming A instead keeps both as well: a movable liquid culls no other face.
        {"{\n\"model\" \"* 1\"\n\"targetname\" \"door\"\n}\n", {0, 1, 2}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entities);
        Parsed parsed;
        parse_capturing(overlapping_liquids(c.entities), parsed);
        EXPECT_EQ(parsed.data().raw_to_parsed, c.raw_to_parsed);
        EXPECT_EQ(parsed.log, c.log);
        for (const ParsedFace &f : parsed.data().faces) {
            EXPECT_EQ(f.liquid_contents, 0); // only world faces carry a liquid
        }
    }
}

TEST(BSPBrushLiquids, ModelNumbersReadLikeADecimalPrefix) {
    struct Case {
        const char *value;
        int32_t number;
    } cases[] = {
        {"*2", 2},   {"* 2", 2},   {"*\t+2", 2},        {"*2abc", 2},        {"*", 0},
        {"*x", 0},   {"*-1", -1},  {"*007", 7},         {"*2147483647", 2147483647},
        {"*2147483648", -1},       {"*99999999999999999999", -1},          {"*-2147483648", -2147483647 - 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(model_reference_number(c.value), c.number) << c.value;
    }
}

// Each liquid face of a brush model walks every other liquid model's tree twice; a
// crafted map with thousands of liquid models sharing one long chain of nodes would
// take hours. The walks share a work budget, and the faces simply stay.
TEST(BSPBrushLiquids, ManyLiquidModelsOnLongChainsStillParseQuickly) {
    FaceMap map;
    map.textures = {named("*lava")};
    map.texinfos = {facemap::texinfo(0)};
    map.planes = {facemap::plane(0, 0, 1, -1e9f)}; // every point lies in front
    const int chain = 30000;
    for (int i = 0; i < chain; ++i) {
        map.nodes.push_back(facemap::node(0, static_cast<int16_t>(i + 1 < chain ? i + 1 : facemap::leaf_child(1)), 0));
    }
    map.leafs = {facemap::leaf(CONTENTS_SOLID), facemap::leaf(CONTENTS_EMPTY)};
    const int liquid_models = 3000;
    map.models = {facemap::model(0, 0, 0)};
    for (int m = 1; m <= liquid_models; ++m) {
        map.add_polygon(facemap::square_z(0, 0, 16, 0), 0, 0);
        map.models.push_back(facemap::model(0, m - 1, 1));
    }
    const auto start = std::chrono::steady_clock::now();
    Parsed parsed;
    parse_capturing(map, parsed);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(parsed.data().faces.size(), static_cast<size_t>(liquid_models));
    EXPECT_LT(seconds, 10.0);
}

TEST(BSPWorldLiquids, TreeWalksEndOnCyclesAndBadIndices) {
    struct Case {
        const char *what;
        std::vector<BSPNode> nodes;
        int32_t headnode;
    } cases[] = {
        {"a node that is its own child", {facemap::node(0, 0, 0)}, 0},
        {"a child past the nodes", {facemap::node(0, 5, 5)}, 0},
        {"a node without a plane", {facemap::node(7, facemap::leaf_child(1), facemap::leaf_child(1))}, 0},
        {"a leaf past the leaves", {facemap::node(0, facemap::leaf_child(9), facemap::leaf_child(9))}, 0},
        {"a head node past the nodes", {facemap::node(0, facemap::leaf_child(1), facemap::leaf_child(1))}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FaceMap map = world_between(CONTENTS_WATER, CONTENTS_WATER);
        map.nodes = c.nodes;
        map.add_polygon(facemap::square_z(0, 0, 64, 0), 0, 0);
        list_faces_in_world(map);
        map.models[0].headnode[0] = c.headnode;
        Parsed parsed;
        parse_capturing(map, parsed);
        ASSERT_EQ(parsed.data().faces.size(), 1u); // no leaf reached: contents 0 on both sides
        EXPECT_EQ(parsed.data().faces[0].liquid_contents, 0);
    }
    // A head node that is itself a leaf needs no walk at all.
    FaceMap map = world_between(CONTENTS_EMPTY, CONTENTS_EMPTY);
    map.leafs[1].contents = CONTENTS_LAVA;
    map.add_polygon(facemap::square_z(0, 0, 64, 0), 0, 0);
    list_faces_in_world(map);
    map.models[0].headnode[0] = facemap::leaf_child(1);
    Parsed parsed;
    parse_capturing(map, parsed);
    ASSERT_EQ(parsed.data().faces.size(), 1u);
    EXPECT_EQ(parsed.data().faces[0].liquid_contents, CONTENTS_LAVA);
}

TEST(BSPBrushLiquids, LiquidTextureNames) {
    struct Case {
        const char *name;
        bool liquid;
    } cases[] = {{"!lava", true},  {"*04water", true}, {"dirtywater2", true}, {"water", true},
                 {"WATER", false}, {"lava", false},    {"", false},           {"wat!er", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(is_liquid_texture_name(c.name), c.liquid) << c.name;
    }
}
