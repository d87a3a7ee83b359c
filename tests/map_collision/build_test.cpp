/*
 * Builds collision nodes from BSP maps and checks them. One test assembles a small map in memory
 * and compares the bodies, shapes and metadata under the TessarkBSP node with hand-worked values.
 * The other loads every fixture map and, for the world and each brush body, recomputes the convex
 * cells from a separately parsed copy, then compares their number with the shape nodes and samples
 * the tree to see what the shapes cover. In both, loading and setting the scale come before
 * build_mesh, since the nodes inspected afterwards are its output.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <godot_cpp/classes/animatable_body3d.hpp>
#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/concave_polygon_shape3d.hpp>
#include <godot_cpp/classes/convex_polygon_shape3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/core/memory.hpp>

#include "map/map_collision.h"
#include "map_collision/shape_geometry.h"
#include "nodes/tessark_bsp.h"
#include "parsers/bsp_parser.h"
#include "support/engine_log.h"
#include "support/face_map.h"
#include "support/fixtures.h"
#include "support/node_helpers.h"

using namespace godot;
using namespace tessark;

namespace {

std::string name_of(const Node *n) { return standin::to_utf8(String(n->get_name())); }

// Looks at direct children only and returns the first match, or nullptr. Object::cast_to passes a
// null through, so callers can cast first and assert on the result. The parent itself must not be
// null.
Node *child_named(Node *parent, const std::string &name) {
    for (int32_t i = 0; i < parent->get_child_count(); ++i) {
        if (name_of(parent->get_child(i)) == name) {
            return parent->get_child(i);
        }
    }
    return nullptr;
}

// Keeps child order and skips nodes that are neither shapes nor collision objects, so an exact
// comparison also catches an extra, missing or reordered collision node. Bodies and areas both
// derive from CollisionObject3D.
std::vector<std::string> collision_children(Node *parent) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < parent->get_child_count(); ++i) {
        Node *c = parent->get_child(i);
        if (Object::cast_to<CollisionShape3D>(c) || Object::cast_to<CollisionObject3D>(c)) {
            out.push_back(name_of(c));
        }
    }
    return out;
}

// A world of a wall, a sky face and a water face over a tree of empty space above z = 0,
// solid down to z = -4 (so the wall is a floor, not the water's surface) and water below;
// a wall entity whose tree is solid beyond x = 100; and an entity of sky and
// invisible-wall faces whose tree is a single solid leaf.
facemap::FaceMap collision_map() {
    facemap::FaceMap m;
    m.textures = {{"wall", 16, 16, {}, {}, 0}, {"sky1", 16, 16, {}, {}, 0}, {"*water", 16, 16, {}, {}, 0},
                  {"{blue", 16, 16, {}, {}, 0}};
    // Texinfo i uses texture i, so the texinfo number given to add_polygon also picks the texture.
    // Reordering either list changes which faces are wall, sky or water.
    m.texinfos = {facemap::texinfo(0), facemap::texinfo(1), facemap::texinfo(2), facemap::texinfo(3)};
    m.planes = {facemap::plane(0, 0, 1, 0), facemap::plane(1, 0, 0, 100), facemap::plane(0, 0, 1, 64),
                facemap::plane(0, 0, 1, -4)};
    m.add_polygon(facemap::square_z(0, 0, 32, 0), 0, 0);     // world wall
    m.add_polygon(facemap::square_z(0, 0, 32, 64), 1, 2);    // world sky
    m.add_polygon(facemap::square_z(-32, 0, 32, -16), 2, 0); // world water
    m.add_polygon(facemap::square_x(100, 0, 0, 32), 0, 1);   // model 1
    m.add_polygon(facemap::square_z(200, 0, 16, 8), 1, 0);   // model 2: sky
    m.add_polygon(facemap::square_z(240, 0, 16, 8), 3, 0);   // model 2: invisible wall
    // Children are front, then back. A point at z = -10 is behind node 0 (z = 0), then behind node
    // 2 (z = -4), and ends in leaf 2, water; at z = -2 it stops in leaf 0, solid.
    m.nodes = {facemap::node(0, facemap::leaf_child(1), 2),
               facemap::node(1, facemap::leaf_child(0), facemap::leaf_child(1)),
               facemap::node(3, facemap::leaf_child(0), facemap::leaf_child(2))};
    m.nodes[0].numfaces = 3; // the world's faces, so that its surfaces are drawn
    m.leafs = {facemap::leaf(CONTENTS_SOLID), facemap::leaf(CONTENTS_EMPTY), facemap::leaf(CONTENTS_WATER)};
    // Arguments are head node, first face and face count, so the ranges 0-2, 3 and 4-5 depend on
    // the add_polygon order above. Head -1 is leaf 0 itself, which makes model 2 solid throughout.
    m.models = {facemap::model(0, 0, 3), facemap::model(1, 3, 1), facemap::model(-1, 4, 2)};
    // Each pair serves all three axes. The boxes close cells that the tree leaves open: model 1
    // has the single cut x = 100, and model 2 has no planes at all, so without a box neither would
    // have corners.
    const float boxes[3][2] = {{-64, 64}, {90, 132}, {200, 256}};
    for (size_t i = 0; i < 3; ++i) {
        for (int a = 0; a < 3; ++a) {
            m.models[i].mins[a] = boxes[i][0];
            m.models[i].maxs[a] = boxes[i][1];
        }
    }
    m.entity_text = "{\"classname\" \"worldspawn\"}\n"
                    "{\"classname\" \"func_wall\" \"model\" \"*1\"}\n"
                    "{\"classname\" \"func_illusionary\" \"model\" \"*2\"}\n";
    return m;
}

// Nodes are not reference counted, so the fixture owns the TessarkBSP and frees it with its
// children. TearDown also runs after a failed ASSERT.
class CollisionBuild : public ::testing::Test {
protected:
    void SetUp() override { bsp = memnew(TessarkBSP); }
    void TearDown() override { memdelete(bsp); }
    TessarkBSP *bsp = nullptr;
};

} // namespace

TEST_F(CollisionBuild, WorldAndBrushBodiesCarryTheirShapesAndMetadata) {
    ASSERT_EQ(bsp->load_bsp_from_data(testsupport::packed(collision_map().build())), OK);
    bsp->set_scale_factor(0.5f);
    // Drops what loading logged, so the lines collected below come from build_mesh.
    testsupport::take_log();
    bsp->build_mesh();
    std::vector<std::string> lines;
    for (const standin::LogLine &l : testsupport::take_log()) {
        lines.push_back(l.text);
    }
    // The world has three faces, but only the wall counts here; sky and water are left out of its
    // triangles.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Tessark] Hull 0 collision: 1 faces (2 tris) for model 0"),
              lines.end());

    Node *world = child_named(bsp, "worldspawn");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(collision_children(world),
              (std::vector<std::string>{"WorldCollision", "WorldSkyCollision", "WaterVolumes"}));
    auto *walls = Object::cast_to<StaticBody3D>(child_named(world, "WorldCollision"));
    ASSERT_NE(walls, nullptr);
    EXPECT_EQ(int64_t(walls->get_meta("bsp_model")), 0);
    EXPECT_EQ(float(walls->get_meta("bsp_scale")), 0.5f);
    EXPECT_FALSE(walls->has_meta("bsp_blocking"));
    const Ref<ConcavePolygonShape3D> wall_shape =
        Object::cast_to<CollisionShape3D>(child_named(walls, "CollisionShape3D"))->get_shape();
    ASSERT_TRUE(wall_shape.is_valid());
    const PackedVector3Array wall_faces = wall_shape->get_faces();
    // One square gives two triangles of three vertices each.
    ASSERT_EQ(wall_faces.size(), 6);
    // At scale 0.5 a map point (x, y, z) becomes (-x, z, y) / 2, so (32, 32, 0) lands on (-16, 0,
    // 16).
    EXPECT_EQ(wall_faces[0], Vector3(0, 0, 0));
    EXPECT_EQ(wall_faces[1], Vector3(-16, 0, 0));  // (32, 0, 0)
    EXPECT_EQ(wall_faces[2], Vector3(-16, 0, 16)); // (32, 32, 0)

    auto *sky = Object::cast_to<StaticBody3D>(child_named(world, "WorldSkyCollision"));
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(int64_t(sky->get_meta("bsp_blocking")), 64);
    EXPECT_EQ(int64_t(sky->get_meta("bsp_model")), 0);

    auto *water = Object::cast_to<Area3D>(child_named(world, "WaterVolumes"));
    ASSERT_NE(water, nullptr);
    EXPECT_FALSE(water->has_meta("bsp_model"));
    ASSERT_EQ(water->get_child_count(), 1);
    EXPECT_EQ(name_of(water->get_child(0)), "ConvexShape_0");
    const Ref<ConvexPolygonShape3D> cell = Object::cast_to<CollisionShape3D>(water->get_child(0))->get_shape();
    ASSERT_TRUE(cell.is_valid());
    const PackedVector3Array points = cell->get_points();
    // The water cell is a plain box: its top is the cut at z = -4, and the plane z = 0 above it
    // adds no corner.
    ASSERT_EQ(points.size(), 8);
    for (const Vector3 &p : points) {
        EXPECT_LE(p.y, 0.0f); // below z = 0
        // The model box ends at -64 and is widened by one unit for the cells: -65 * 0.5 = -32.5.
        EXPECT_GE(p.y, -32.5f);
    }

    struct Brush {
        const char *name;
        uint32_t layer;
        int64_t model;
    };
    for (const Brush &b : {Brush{"func_wall_1", 1, 1}, Brush{"func_illusionary_2", 256, 2}}) {
        SCOPED_TRACE(b.name);
        auto *body = Object::cast_to<AnimatableBody3D>(child_named(bsp, b.name));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->get_collision_layer(), b.layer);
        EXPECT_EQ(body->get_collision_mask(), 0u);
        EXPECT_EQ(int64_t(body->get_meta("bsp_model")), b.model);
        EXPECT_FALSE(body->has_meta("bsp_blocking"));
        EXPECT_EQ(collision_children(body), (std::vector<std::string>{"ConvexShape_0", "Volume"}));
        Node *volume = child_named(body, "Volume");
        ASSERT_EQ(volume->get_child_count(), 1);
        // Comparing the Refs tests that both nodes share one shape resource, not merely equal
        // points.
        EXPECT_TRUE(Object::cast_to<CollisionShape3D>(volume->get_child(0))->get_shape() ==
                    Object::cast_to<CollisionShape3D>(child_named(body, "ConvexShape_0"))->get_shape());
    }
}

// Every real map builds with finite convex shapes, as many per body as the cells give.
TEST(CollisionRealMapBuilds, ShapeNodesMatchTheCellsOfEveryModel) {
    SKIP_WITHOUT_FIXTURES();
    standin::set_echo(false);
    for (const std::string &path : testsupport::fixture_files("maps", ".bsp")) {
        SCOPED_TRACE(path);
        const testsupport::Bytes bytes = testsupport::read_file(path);
        BSPParser parser;
        ASSERT_TRUE(parser.parse(bytes.data(), bytes.size()));
        const BSPData &data = parser.get_data();
        // Faces per model set the work limits below; a model without faces reads as 0.
        std::map<int32_t, size_t> faces;
        for (const ParsedFace &f : data.faces) {
            ++faces[f.model_index];
        }

        TessarkBSP *bsp = memnew(TessarkBSP);
        ASSERT_EQ(bsp->load_bsp_from_data(testsupport::packed(bytes)), OK);
        const auto start = std::chrono::steady_clock::now();
        bsp->build_mesh();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        size_t bodies = 0;
        size_t shapes = 0;
        size_t most = 0;
        shapegeometry::Tally tally;
        for (int32_t i = 0; i < bsp->get_child_count(); ++i) {
            Node *node = bsp->get_child(i);
            const bool world = name_of(node) == "worldspawn";
            // The world's convex shapes sit under WaterVolumes, while a brush body holds its own.
            // A world without that node leaves holder null, and the count stays 0.
            Node *holder = world ? child_named(node, "WaterVolumes") : node;
            if (!world && Object::cast_to<AnimatableBody3D>(node) == nullptr) {
                continue;
            }
            // A body lacking the metadata gets -1, which build_convex_shapes refuses, so the
            // assertion below fails instead of checking the wrong model.
            const int32_t m = world ? 0 : int32_t(int64_t(node->get_meta("bsp_model", -1)));
            std::vector<std::vector<CellVertex>> expected;
            // Filter 0 collects solid cells and then water cells, as brush bodies need; the world
            // asks for water alone because its walls are triangles.
            ASSERT_EQ(build_convex_shapes(data, m, world ? CONTENTS_WATER : 0, expected,
                                          convex_limits_for_faces(faces[m])),
                      ConvexBuildStatus::ok);
            size_t count = 0;
            for (int32_t k = 0; holder != nullptr && k < holder->get_child_count(); ++k) {
                auto *shape_node = Object::cast_to<CollisionShape3D>(holder->get_child(k));
                // This passes over the Volume child, whose shapes are shared with the body and
                // would otherwise count twice.
                if (shape_node == nullptr) {
                    continue;
                }
                const Ref<ConvexPolygonShape3D> shape = shape_node->get_shape();
                if (shape.is_null()) {
                    continue;
                }
                for (const Vector3 &p : shape->get_points()) {
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
                }
                ++count;
            }
            EXPECT_EQ(count, expected.size()) << "model " << m;
            // What the shapes cover, judged from the tree alone.
            shapegeometry::expect_shapes_fill_their_leaves(
                data, m, shapegeometry::convex_shapes_of(holder, bsp->get_scale_factor()),
                world ? shapegeometry::water : shapegeometry::solid_or_water, world ? 2000 : 100, 20, tally);
            if (!world) {
                ++bodies;
                shapes += count;
                most = std::max(most, count);
            }
        }
        std::printf("%s: build %.3f s; %zu brush bodies, %zu convex shapes (at most %zu per body); %zu points "
                    "inside shapes, %zu outside\n",
                    path.c_str(), seconds, bodies, shapes, most, tally.filled, tally.clear);
        // A map without brush shapes may have nothing to sample, so filled points are required
        // only when some exist.
        if (shapes > 0) {
            EXPECT_GT(tally.filled, 0u);
        }
        memdelete(bsp);
    }
    standin::set_echo(true);
}
