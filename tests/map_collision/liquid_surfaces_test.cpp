#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/core/memory.hpp>

#include "map/map_collision.h"
#include "nodes/map_collision_nodes.h"
#include "parsers/bsp_parser.h"
#include "parsers/bsp_tree_walk.h"
#include "support/engine_log.h"
#include "support/face_map.h"
#include "support/fixtures.h"
#include "support/real_maps.h"

using namespace tessark;

namespace {

struct Layer {
    float thickness;
    int32_t contents;
};

// The world split by the plane z = 0: over it the layers `up` from the face upwards, then
// `above`; under it the layers `down` from the face downwards, then `deepest` (a leaf, or
// `deepest_child` when that is given). The leaves above and deepest are reached through
// a node of their own (x = 1000, every point of the map behind it), so that a side
// without liquid is a subtree the liquid probes give up on.
struct World {
    std::vector<Layer> up;
    int32_t above;
    std::vector<Layer> down;
    int32_t deepest;
    int16_t deepest_child = 0;
};

facemap::FaceMap world_layers(const World &w) {
    facemap::FaceMap map;
    facemap::MipTexture floor;
    floor.name = "floor";
    floor.width = floor.height = 64;
    map.textures = {floor};
    map.texinfos = {facemap::texinfo(0)};
    map.planes = {facemap::plane(0, 0, 1, 0), facemap::plane(1, 0, 0, 1000)};
    map.leafs = {facemap::leaf(CONTENTS_SOLID), facemap::leaf(w.above), facemap::leaf(w.deepest)};
    map.nodes = {facemap::node(0, 0, 0)};
    // A chain of layers away from the face; returns the child that starts it.
    auto chain = [&map](const std::vector<Layer> &layers, float sign, int16_t end_leaf) {
        const auto start = static_cast<int16_t>(map.nodes.size());
        float depth = 0.0f;
        for (const Layer &layer : layers) {
            depth += layer.thickness;
            map.planes.push_back(facemap::plane(0, 0, 1, sign * depth));
            map.leafs.push_back(facemap::leaf(layer.contents));
            const auto layer_leaf = facemap::leaf_child(static_cast<int>(map.leafs.size() - 1));
            const auto next = static_cast<int16_t>(map.nodes.size() + 1);
            const auto plane = static_cast<int32_t>(map.planes.size() - 1);
            // Upwards the layer lies behind its outer plane, downwards in front of it.
            map.nodes.push_back(sign > 0 ? facemap::node(plane, next, layer_leaf)
                                         : facemap::node(plane, layer_leaf, next));
        }
        map.nodes.push_back(facemap::node(1, facemap::leaf_child(0), end_leaf));
        return start;
    };
    map.nodes[0].children[0] = chain(w.up, 1.0f, facemap::leaf_child(1));
    map.nodes[0].children[1] = chain(w.down, -1.0f, w.deepest_child != 0 ? w.deepest_child : facemap::leaf_child(2));
    return map;
}

} // namespace

// A face between a liquid and open space leaves the world's collision whatever its
// texture, from either side, also when it is a thin sheet a few units off the liquid;
// every other face keeps what its name gives it.
TEST(LiquidSurfaces, FacesBetweenALiquidAndOpenSpaceLeaveTheWorldCollision) {
    const int32_t E = CONTENTS_EMPTY, S = CONTENTS_SOLID, W = CONTENTS_WATER, SL = CONTENTS_SLIME,
                  L = CONTENTS_LAVA;
    const int16_t NO_LEAF = facemap::leaf_child(99);
    struct Case {
        const char *what;
        const char *texture;
        World world;
        int16_t side; // 1: the face looks down, so its front is below
        int32_t front, back;               // the contents the reader finds beside the face
        int32_t front_liquid, back_liquid; // the liquid each side opens onto
        bool collides;
    } cases[] = {
        {"water surface with a texture of no liquid name", "+0water_f2", {{}, E, {}, W}, 0, E, W, 0, W, false},
        {"its twin seen from inside the water", "+0water_f2", {{}, E, {}, W}, 1, W, E, W, 0, false},
        {"sheet 2.5 units over water", "+0water_f2", {{}, E, {{2.5f, E}}, W}, 0, E, E, 0, W, false},
        {"under that sheet", "+0water_f2", {{}, E, {{2.5f, E}}, W}, 1, E, E, W, 0, false},
        {"sheet 6.5 units over slime", "foam", {{}, E, {{6.5f, E}}, SL}, 0, E, E, 0, SL, false},
        // A layer of water 2 units thick between the probes at 2 and 8 units.
        {"sheet 4.5 units over a shallow pool", "foam", {{}, E, {{4.5f, E}, {2.0f, W}}, S}, 0, E, E, 0, W, false},
        {"sheet 2.5 units over water under a low ceiling", "foam", {{{5.0f, E}}, S, {{2.5f, E}}, W}, 0, E, E, 0, W,
         false},
        {"grate 12 units over water", "{grate", {{}, E, {{12.0f, E}}, W}, 0, 0, 0, 0, 0, true},
        {"slab 5 units thick over water", "floor", {{}, E, {{5.0f, S}}, W}, 0, E, S, 0, 0, true},
        {"sheet over 3 units of air, then solid, then water", "floor", {{}, E, {{3.0f, E}, {2.0f, S}}, W}, 0, E, E, 0, 0,
         true},
        {"pool floor", "floor", {{}, W, {}, S}, 0, W, S, W, 0, true},
        {"ceiling over water", "floor", {{}, S, {}, W}, 1, W, S, W, 0, true},
        {"solid facing away from the water below", "floor", {{}, S, {}, W}, 0, S, W, 0, W, true},
        {"slime surface", "floor", {{}, E, {}, SL}, 0, E, SL, 0, SL, false},
        {"lava surface", "floor", {{}, E, {}, L}, 0, E, L, 0, L, false},
        {"under a lava surface", "floor", {{}, E, {}, L}, 1, L, E, L, 0, false},
        {"lava on water", "floor", {{}, L, {}, W}, 0, L, W, L, W, false},
        {"water over a side that reaches no leaf", "floor", {{}, W, {}, S, NO_LEAF}, 0, W, 0, W, 0, true},
        // No liquid near: the probes stop early and keep nothing; the name alone decides.
        {"fence over open space", "{fence", {{}, E, {}, E}, 0, 0, 0, 0, 0, true},
        {"ordinary wall", "floor", {{}, E, {}, S}, 0, 0, 0, 0, 0, true},
        {"sky", "sky", {{}, E, {}, S}, 0, 0, 0, 0, 0, false},
        {"liquid name over solid", "!water", {{}, W, {}, S}, 0, W, S, W, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        facemap::FaceMap map = world_layers(c.world);
        map.textures[0].name = c.texture;
        map.add_polygon(facemap::square_z(0, 0, 64, 0), 0, 0, c.side);
        map.models = {facemap::model(0, 0, 1)};
        const testsupport::Bytes file = map.build();
        BSPParser reader;
        ASSERT_TRUE(reader.parse(file.data(), file.size()));
        const BSPData &d = reader.get_data();
        ASSERT_EQ(d.faces.size(), 1u);
        const ParsedFace &face = d.faces[0];
        EXPECT_EQ(face.side_contents[0], c.front);
        EXPECT_EQ(face.side_contents[1], c.back);
        EXPECT_EQ(face.side_liquids[0], c.front_liquid);
        EXPECT_EQ(face.side_liquids[1], c.back_liquid);
        EXPECT_EQ(face_collides_as_world(face), c.collides);
    }
}

// Faces of brush models keep no side contents, so their collision never changes.
TEST(LiquidSurfaces, BrushModelFacesKeepNoSideContents) {
    facemap::FaceMap map = world_layers({{}, CONTENTS_EMPTY, {}, CONTENTS_WATER});
    map.add_polygon(facemap::square_z(0, 0, 64, 0), 0, 0);
    map.add_polygon(facemap::square_z(0, 0, 64, 0), 0, 0);
    map.models = {facemap::model(0, 0, 1), facemap::model(0, 1, 1)};
    const testsupport::Bytes file = map.build();
    BSPParser reader;
    ASSERT_TRUE(reader.parse(file.data(), file.size()));
    const BSPData &d = reader.get_data();
    ASSERT_EQ(d.faces.size(), 2u);
    EXPECT_FALSE(face_collides_as_world(d.faces[0]));
    EXPECT_EQ(d.faces[1].side_contents[0], 0);
    EXPECT_EQ(d.faces[1].side_contents[1], 0);
    EXPECT_TRUE(face_collides_as_world(d.faces[1]));
}

// The world's triangle body takes the floor of a pool, not the sheet laid over it.
TEST(LiquidSurfaces, TheWorldTriangleBodyLeavesThemOut) {
    facemap::FaceMap map = world_layers(
        {{}, CONTENTS_EMPTY, {{2.5f, CONTENTS_EMPTY}, {37.5f, CONTENTS_WATER}}, CONTENTS_SOLID});
    const auto floor_plane = static_cast<int16_t>(map.planes.size() - 1); // z = -40, the last layer's
    map.add_polygon(facemap::square_z(0, 0, 64, 0), 0, 0);                // the sheet
    map.add_polygon(facemap::square_z(0, 0, 64, -40), 0, floor_plane);    // the floor
    map.models = {facemap::model(0, 0, 2)};
    const testsupport::Bytes file = map.build();
    BSPParser reader;
    ASSERT_TRUE(reader.parse(file.data(), file.size()));
    godot::Node3D *root = memnew(godot::Node3D);
    testsupport::take_log();
    add_triangle_body(root, reader.get_data(), 0, 0, "WorldCollision", 1, 1.0f);
    const std::vector<standin::LogLine> log = testsupport::take_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "[Tessark] Hull 0 collision: 1 faces (2 tris) for model 0");
    memdelete(root);
}

// On the real maps the side contents the reader keeps are exactly what single full walks
// find (the reader walks most sides only as far as it must, many side by side), and the
// faces that leave the world's collision are counted per map.
TEST(LiquidSurfaces, RealMapSideContentsMatchFullWalks) {
    SKIP_WITHOUT_FIXTURES();
    // Faces of the world that leave its collision as a liquid's surface, per map, beyond
    // those a liquid's name already took out.
    const std::vector<std::pair<std::string, size_t>> expected_surfaces = {
        {"v29_cube.bsp", 0},     {"v29_detail_fence.bsp", 0}, {"v29_example.bsp", 0},    {"v29_lq_e0m1.bsp", 0},
        {"v29_lq_end.bsp", 0},   {"v30_e3m4.bsp", 102},       {"v30_example.bsp", 0},    {"v30_liquids.bsp", 0},
        {"v30_mixed_textures.bsp", 0}, {"v30_small.bsp", 0},
    };
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        SCOPED_TRACE(map.path);
        ASSERT_TRUE(map.parsed);
        const BSPData &d = map.data();
        if (d.models.empty()) {
            continue;
        }
        BSPTreeWalker walker(d.nodes, d.planes, d.leafs, ~uint64_t(0));
        const int32_t root = d.models[0].headnode[0];
        size_t near_liquid = 0;
        size_t surfaces = 0;
        size_t named_liquids = 0;
        size_t thin_layers = 0; // a liquid layer the probes step over: not looked for
        for (const ParsedFace &f : d.faces) {
            if (f.model_index != 0 || f.vertices.empty()) {
                continue;
            }
            float centre[3] = {0.0f, 0.0f, 0.0f};
            for (const ParsedVertex &v : f.vertices) {
                for (int a = 0; a < 3; ++a) {
                    centre[a] += v.pos[a];
                }
            }
            for (float &c : centre) {
                c /= static_cast<float>(f.vertices.size());
            }
            auto contents_off = [&](float off) {
                const float p[3] = {centre[0] + off * f.normal[0], centre[1] + off * f.normal[1],
                                    centre[2] + off * f.normal[2]};
                return walker.contents_at(root, p);
            };
            auto liquid = [](int32_t c) { return c == CONTENTS_WATER || c == CONTENTS_SLIME || c == CONTENTS_LAVA; };
            // Each side: what a probe 2 units off finds, and the first leaf past open space
            // out to 8 units, walked a unit at a time.
            int32_t beside[2];
            int32_t opens_onto[2];
            bool near = false;
            bool liquid_between = false;
            for (int side = 0; side < 2; ++side) {
                const float sign = side == 0 ? 1.0f : -1.0f;
                for (float at : {2.0f, 5.0f, 8.0f}) {
                    near = near || liquid(contents_off(at * sign));
                }
                beside[side] = contents_off(2.0f * sign);
                opens_onto[side] = CONTENTS_EMPTY;
                for (int k = 2; k <= 8 && opens_onto[side] == CONTENTS_EMPTY; ++k) {
                    opens_onto[side] = contents_off(static_cast<float>(k) * sign);
                }
                liquid_between = liquid_between || liquid(opens_onto[side]);
            }
            if (!near) {
                EXPECT_EQ(f.side_contents[0], 0);
                EXPECT_EQ(f.side_contents[1], 0);
                EXPECT_EQ(f.side_liquids[0], 0);
                EXPECT_EQ(f.side_liquids[1], 0);
                thin_layers += liquid_between;
                continue;
            }
            ++near_liquid;
            for (int side = 0; side < 2; ++side) {
                ASSERT_EQ(f.side_contents[side], beside[side]);
                ASSERT_EQ(f.side_liquids[side], liquid(opens_onto[side]) ? opens_onto[side] : 0);
            }
            // Liquid and sky names were out already: count what the sides alone take out.
            const std::string &name = f.texture_name;
            const bool named_out = (!name.empty() && (name[0] == '!' || name[0] == '*')) || is_sky_texture(name);
            named_liquids += is_liquid_surface(f) && named_out;
            surfaces += is_liquid_surface(f) && !named_out;
        }
        std::printf("%s: %zu world faces near a liquid; %zu liquid surfaces leave the collision, %zu more have a "
                    "liquid's name; %zu faces over a liquid layer thinner than the probe steps\n",
                    map.file_name().c_str(), near_liquid, surfaces, named_liquids, thin_layers);
        for (const auto &entry : expected_surfaces) {
            if (entry.first == map.file_name()) {
                EXPECT_EQ(surfaces, entry.second);
            }
        }
    }
}
