/*
 * Checks how collision data read from a BSP map becomes engine nodes: triangle bodies built from
 * faces, convex shapes built from the tree, and the metadata on the nodes that carry them. Each
 * node test builds a small map in memory, runs one builder under a fresh root node, then reads
 * back child names, shape points, metadata and log lines. The log and the engine messages are
 * shared between tests, so a test empties them before the calls whose output it compares. The last
 * tests cover the check for points on one line and the messages the shape class gives for poor
 * input.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/concave_polygon_shape3d.hpp>
#include <godot_cpp/classes/convex_polygon_shape3d.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "map_collision/collision_maps.h"
#include "nodes/map_collision_nodes.h"
#include "support/engine_log.h"

using namespace godot;
using namespace colltest;
using tessark::BSPData;

namespace {

std::string name_of(Node *n) { return standin::to_utf8(String(n->get_name())); }

// Keeps the order of the children, so comparing with a list checks names, count and order at once.
std::vector<std::string> child_names(Node *node) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < node->get_child_count(); ++i) {
        out.push_back(name_of(node->get_child(i)));
    }
    return out;
}

// Drops the error flag of each line; a test that cares about severity has to read the LogLine
// itself.
std::vector<std::string> texts(const std::vector<standin::LogLine> &lines) {
    std::vector<std::string> out;
    for (const standin::LogLine &l : lines) {
        out.push_back(l.text);
    }
    return out;
}

// A world of a wall (a pentagon), a sky face, two liquids, an invisible wall, a face of
// two vertices, one with a corner at infinity and a face of model 1.
BSPData faces_map() {
    // The map starts with model 0 only. Adding a second model puts the last face's model index 1
    // in range, so that face is left out of model 0 because of its owner and not because of a bad
    // index.
    BSPData d = split_box_map();
    d.models.push_back(model(-1, 0, 8));
    d.faces = {
        face("wall", 0, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, 15, 0}, {0, 10, 0}}),
        face("sky", 0, {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}}),
        face("!slime", 0, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}),
        face("*04water", 0, {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}}),
        face("{blue", 0, {{0, 0, 50}, {0, 10, 50}, {0, 10, 60}}),
        face("wall", 0, {{0, 0, 0}, {1, 0, 0}}),
        face("wall", 0, {{0, 0, 0}, {1, 0, std::numeric_limits<float>::infinity()}, {1, 1, 0}}),
        face("wall", 1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}),
    };
    return d;
}

// Owns the root and, through it, every node a test adds below. The destructor also runs when a
// failed ASSERT leaves the test early, so tests must not delete those nodes themselves.
struct Scene {
    Node3D *root = memnew(Node3D);
    ~Scene() { memdelete(root); }
};

} // namespace

TEST(TriangleBody, HoldsTheWorldFacesAsFansInEngineSpace) {
    const BSPData d = faces_map();
    Scene scene;
    // Discards lines left from earlier work, since the check at the end expects exactly one line.
    testsupport::take_log();
    tessark::add_triangle_body(scene.root, d, 0, 0, "WorldCollision", 1, 0.5f);
    ASSERT_EQ(child_names(scene.root), std::vector<std::string>{"WorldCollision"});
    StaticBody3D *body = Object::cast_to<StaticBody3D>(scene.root->get_child(0));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->get_collision_layer(), 1u);
    EXPECT_EQ(body->get_collision_mask(), 1u); // left at the engine's default
    EXPECT_EQ(int64_t(body->get_meta("bsp_model")), 0);
    // The type is checked separately because the conversion to float below would also accept an
    // integer.
    EXPECT_EQ(body->get_meta("bsp_scale").get_type(), Variant::FLOAT);
    EXPECT_EQ(float(body->get_meta("bsp_scale")), 0.5f);
    EXPECT_FALSE(body->has_meta("bsp_blocking"));
    ASSERT_EQ(child_names(body), std::vector<std::string>{"CollisionShape3D"});
    CollisionShape3D *shape_node = Object::cast_to<CollisionShape3D>(body->get_child(0));
    ASSERT_NE(shape_node, nullptr);
    const Ref<ConcavePolygonShape3D> shape = shape_node->get_shape();
    ASSERT_TRUE(shape.is_valid());
    const PackedVector3Array faces = shape->get_faces();
    // Pentagon: 3 triangles (V0, V1, V2), (V0, V2, V3), (V0, V3, V4); invisible wall: 1.
    ASSERT_EQ(faces.size(), 12);
    // A map point (x, y, z) becomes (-x, z, y) times the scale. With scale 0.5 the pentagon's
    // corner (5, 15, 0) gives (-2.5, 0, 7.5), and the invisible wall's (0, 10, 60) gives (0, 30,
    // 5).
    const Vector3 expected[] = {{0, 0, 0},    {-5, 0, 0},   {-5, 0, 5},   {0, 0, 0},     {-5, 0, 5},  {-2.5f, 0, 7.5f},
                                {0, 0, 0},    {-2.5f, 0, 7.5f}, {0, 0, 5}, {0, 25, 0},   {0, 25, 5},  {0, 30, 5}};
    for (int64_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i], expected[i]) << i;
    }
    // Only faces that gave triangles are counted: the pentagon with 5 - 2 = 3 and the invisible
    // wall with 1. The other five faces of model 0 add nothing to either number.
    EXPECT_EQ(texts(testsupport::take_log()),
              std::vector<std::string>{"[Tessark] Hull 0 collision: 2 faces (4 tris) for model 0"});
}

TEST(TriangleBody, NothingForOtherHullsBadModelsOrNoTriangles) {
    BSPData d = faces_map();
    Scene scene;
    testsupport::take_log();
    for (int32_t hull : {1, 2, 3, -1}) {
        tessark::add_triangle_body(scene.root, d, 0, hull, "WorldCollision", 1, 1.0f);
    }
    // The map has models 0 and 1, so 2 is the first index past the end.
    for (int32_t model_index : {-1, 2, 100}) {
        tessark::add_triangle_body(scene.root, d, model_index, 0, "WorldCollision", 1, 1.0f);
    }
    // A world of sky and liquids only: no body and no line.
    d.faces.erase(d.faces.begin() + 4); // the invisible wall
    // The later index is erased first; removing the front face first would shift the invisible
    // wall to index 3. The two-vertex wall and the one with an infinite corner stay in the list,
    // so this call also shows that they give no triangles.
    d.faces.erase(d.faces.begin());     // the wall
    tessark::add_triangle_body(scene.root, d, 0, 0, "WorldCollision", 1, 1.0f);
    EXPECT_EQ(scene.root->get_child_count(), 0);
    EXPECT_TRUE(testsupport::take_log().empty());
    // Model 1 keeps its one face.
    tessark::add_triangle_body(scene.root, d, 1, 0, "Other", 8, 1.0f);
    ASSERT_EQ(child_names(scene.root), std::vector<std::string>{"Other"});
    EXPECT_EQ(Object::cast_to<StaticBody3D>(scene.root->get_child(0))->get_collision_layer(), 8u);
}

TEST(CarrierMetadata, BlockingIsWrittenOnlyWhenNotZero) {
    Scene scene;
    tessark::mark_collision_carrier(scene.root, 0, 64, 0.025f);
    EXPECT_EQ(int64_t(scene.root->get_meta("bsp_model")), 0);
    EXPECT_EQ(scene.root->get_meta("bsp_blocking").get_type(), Variant::INT);
    EXPECT_EQ(int64_t(scene.root->get_meta("bsp_blocking")), 64);
    EXPECT_EQ(float(scene.root->get_meta("bsp_scale")), 0.025f);
    Node3D *other = memnew(Node3D);
    scene.root->add_child(other);
    tessark::mark_collision_carrier(other, 7, 0, 2.0f);
    EXPECT_EQ(int64_t(other->get_meta("bsp_model")), 7);
    EXPECT_FALSE(other->has_meta("bsp_blocking"));
    // A null node must be accepted quietly; the test passes here simply by returning.
    tessark::mark_collision_carrier(nullptr, 1, 1, 1.0f);
}

// Cells that give no shape (here: a water cell outside the model box) take no number.
TEST(ConvexShapeNodes, NamesRunWithoutGapsAndPointsAreInEngineSpace) {
    BSPData d = split_box_map();
    // A second, empty-space cell in front of x = 0 that the box cuts away: make the root's
    // back a node whose two sides are solid, one of them beyond the box.
    d.planes.push_back(plane(1, 0, 0, -1000));
    // The new node cuts the solid half again at x = -1000. Its front side, from -1000 to 0, still
    // meets the model box and gives a shape. Its back side, x <= -1000, lies outside the box and
    // gives none, so the water cell that follows must be ConvexShape_1, not ConvexShape_2.
    d.nodes[0].children[1] = 4;
    d.nodes.push_back(node(4, leaf_child(0), leaf_child(0))); // x >= -1000 and x <= -1000
    Scene scene;
    Node3D *body = memnew(Node3D);
    scene.root->add_child(body);
    // A child that is already there must stay first and must not affect the numbering, which is
    // why the shapes are read from child i + 1 below.
    MeshInstance3D *mesh = memnew(MeshInstance3D);
    mesh->set_name("wall");
    body->add_child(mesh);
    testsupport::take_log();
    ASSERT_EQ(tessark::add_convex_shape_nodes(body, d, 0, 0, 0.5f), tessark::ConvexBuildStatus::ok);
    EXPECT_EQ(child_names(body), (std::vector<std::string>{"wall", "ConvexShape_0", "ConvexShape_1"}));
    EXPECT_TRUE(testsupport::take_log().empty());

    // The same build without nodes serves as the reference: each node must hold the same corners
    // in the same order, changed only by the move to engine space.
    std::vector<std::vector<tessark::CellVertex>> shapes;
    ASSERT_EQ(tessark::build_convex_shapes(d, 0, 0, shapes), tessark::ConvexBuildStatus::ok);
    ASSERT_EQ(shapes.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const Ref<ConvexPolygonShape3D> shape = Object::cast_to<CollisionShape3D>(body->get_child(i + 1))->get_shape();
        ASSERT_TRUE(shape.is_valid());
        const PackedVector3Array points = shape->get_points();
        ASSERT_EQ(points.size(), static_cast<int64_t>(shapes[static_cast<size_t>(i)].size()));
        for (int64_t k = 0; k < points.size(); ++k) {
            const float *p = shapes[static_cast<size_t>(i)][static_cast<size_t>(k)].tk;
            EXPECT_EQ(points[k], Vector3(-p[0] * 0.5f, p[2] * 0.5f, p[1] * 0.5f));
        }
    }

    // A tree without solid or water leaves adds nothing; neither does a bad model.
    BSPData dry = split_box_map();
    for (tessark::BSPLeaf &l : dry.leafs) {
        l.contents = tessark::CONTENTS_EMPTY;
    }
    // Finding nothing to build still counts as ok; only the model index out of range is refused.
    ASSERT_EQ(tessark::add_convex_shape_nodes(body, dry, 0, 0, 1.0f), tessark::ConvexBuildStatus::ok);
    EXPECT_EQ(tessark::add_convex_shape_nodes(body, d, 5, 0, 1.0f), tessark::ConvexBuildStatus::refused);
    // Still the mesh and the two shapes from the first call.
    EXPECT_EQ(body->get_child_count(), 3);
}

TEST(ConvexShapeNodes, TooComplexModelsGetNoShapeAndAnErrorLine) {
    const BSPData d = split_box_map();
    Scene scene;
    tessark::ConvexBuildLimits tight;
    // A limit this small stops even the simple split box, so no huge map is needed to reach the
    // too_large path.
    tight.max_solver_work = 10;
    testsupport::take_log();
    EXPECT_EQ(tessark::add_convex_shape_nodes(scene.root, d, 0, 0, 1.0f, tight), tessark::ConvexBuildStatus::too_large);
    EXPECT_EQ(scene.root->get_child_count(), 0);
    const std::vector<standin::LogLine> log = testsupport::take_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].error);
    EXPECT_EQ(log[0].text, "[Tessark] Convex collision too complex, not built: model 0");
}

// Corners that a damaged tree leaves on one line get no shape: the engine cannot make a hull
// of them. Flat and thin cells still do.
TEST(ConvexShapeNodes, PointsOnALineSpanNoPlane) {
    struct Case {
        const char *what;
        std::vector<Vector3> points;
        bool spans;
    };
    // A slanted direction of length one. Its coordinates are not exact in floats, so the points
    // may sit slightly off a perfect line and the check has to tolerate that.
    const Vector3 along(0.6f, -0.8f, 0.0f);
    std::vector<Vector3> eight_on_a_line;
    for (int i = 0; i < 8; ++i) {
        eight_on_a_line.push_back(Vector3(3, 1, 2) + along * (100.0f * static_cast<float>(i)));
    }
    std::vector<Vector3> one_off_the_line = eight_on_a_line;
    // The line runs within z = 2, so this moves one point straight off it by 0.05, over a length
    // of 700. That small offset must already count as spanning a plane.
    one_off_the_line[5] += Vector3(0, 0, 0.05f);
    const Case cases[] = {
        {"nothing", {}, false},
        {"two points", {Vector3(0, 0, 0), Vector3(1, 0, 0)}, false},
        {"one point four times", {Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(1, 2, 3)}, false},
        {"eight on a slanted line", eight_on_a_line, false},
        {"eight on a line, one a little off", one_off_the_line, true},
        {"a flat square", {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)}, true},
        {"a thin box", {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(0, 0.01f, 0), Vector3(100, 0.01f, 0.01f)}, true},
    };
    for (const Case &c : cases) {
        PackedVector3Array points;
        for (const Vector3 &p : c.points) {
            points.push_back(p);
        }
        EXPECT_EQ(tessark::points_span_a_plane(points), c.spans) << c.what;
        // What the engine refuses, the check refuses too.
        standin::clear_engine_messages();
        Ref<ConvexPolygonShape3D> shape;
        shape.instantiate();
        shape->set_points(points);
        // The test goes one way only: when the engine complains, the check must have said no. The
        // check may be stricter than the engine.
        if (!standin::engine_messages().empty()) {
            EXPECT_FALSE(tessark::points_span_a_plane(points)) << c.what;
        }
    }
}

// Pins down the behaviour that the line test above relies on: too few or collinear points leave a
// message, while flat but spread-out points leave none.
TEST(ConvexPolygonShapeStandIn, StoresPointsAsGivenAndWarnsLikeTheEngine) {
    struct Case {
        const char *name;
        PackedVector3Array points;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"tetrahedron", {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)}, {}},
        {"coplanar", {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)}, {}},
        {"collinear", {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)}, {"Too few vertices per face."}},
        {"two points", {Vector3(0, 0, 0), Vector3(1, 0, 0)}, {"Too few vertices per face."}},
        {"empty", {}, {"Failed to build convex hull"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        standin::clear_engine_messages();
        Ref<ConvexPolygonShape3D> shape;
        shape.instantiate();
        shape->set_points(c.points);
        EXPECT_EQ(standin::engine_messages(), c.messages);
        // Points are kept even when a message was given. The sizes must match before the loop
        // reads both arrays by the same index.
        ASSERT_EQ(shape->get_points().size(), c.points.size());
        for (int64_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(shape->get_points()[i], c.points[i]);
        }
    }
    // The last case leaves a message behind; clearing it keeps it out of whichever test runs next.
    standin::clear_engine_messages();
}
