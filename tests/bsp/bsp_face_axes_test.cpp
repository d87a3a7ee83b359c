#include <gtest/gtest.h>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include "nodes/tessark_bsp.h"
#include "support/face_map.h"
#include "support/node_helpers.h"

using godot::TessarkBSP;
using godot::Vector3;

namespace {

// Three floor faces (source normal +z) and a wall: world floors at x 0 and x 100 with
// different texture axes, a brush-model floor, and a wall turned away from the queries.
facemap::FaceMap axes_map() {
    facemap::FaceMap m;
    m.textures = {{"floor", 16, 16, {}, {}, 0}};
    m.texinfos = {facemap::texinfo(0, {2, 0, 0}, 0, {0, 3, 0}), facemap::texinfo(0, {0, 1, 0}, 0, {0, 0, 0}),
                  facemap::texinfo(0, {0, 0, 1}, 0, {1, 0, 0})};
    m.planes = {facemap::plane(0, 0, 1, 0), facemap::plane(1, 0, 0, 0)};
    m.add_polygon(facemap::square_z(0, 0, 32, 0), 0, 0);    // world floor, axes (2,0,0) and (0,3,0)
    m.add_polygon(facemap::square_z(100, 0, 32, 0), 1, 0);  // world floor, zero t axis
    m.add_polygon(facemap::square_z(200, 0, 32, 0), 2, 0);  // brush floor
    m.add_polygon(facemap::square_x(0, 0, 0, 32), 2, 1);    // wall, normal +x, in no model
    m.models = {facemap::model(0, 0, 2), facemap::model(0, 2, 1)};
    m.nodes = {facemap::node(0, facemap::leaf_child(1), facemap::leaf_child(0))};
    m.leafs = {facemap::leaf(tessark::CONTENTS_SOLID), facemap::leaf(tessark::CONTENTS_EMPTY)};
    return m;
}

// Engine position of a source point at scale 1.
Vector3 at(float x, float y, float z) { return Vector3(-x, z, y); }

class FaceAxes : public ::testing::Test {
protected:
    void SetUp() override {
        bsp = memnew(TessarkBSP);
        bsp->set_scale_factor(1.0f);
        ASSERT_EQ(bsp->load_bsp_from_data(testsupport::packed(axes_map().build())), godot::OK);
    }
    void TearDown() override { memdelete(bsp); }
    TessarkBSP *bsp = nullptr;
};

const Vector3 UP(0, 1, 0); // source +z

} // namespace

TEST_F(FaceAxes, NearestCornerAmongWorldFacesTurnedLikeTheNormal) {
    // Right above the brush floor: brush faces are never answered, so the nearer world
    // floor (x 100..132) wins; its t axis has length zero.
    godot::Array axes = bsp->get_face_axes(at(210, 10, 1), UP);
    ASSERT_EQ(axes.size(), 2);
    EXPECT_EQ(Vector3(axes[0]), Vector3(0, 0, 1)); // source (0, 1, 0), unit length
    EXPECT_EQ(Vector3(axes[1]), Vector3());

    axes = bsp->get_face_axes(at(5, 5, 1), UP);
    ASSERT_EQ(axes.size(), 2);
    EXPECT_EQ(Vector3(axes[0]), Vector3(-1, 0, 0)); // source (2, 0, 0) normalised
    EXPECT_EQ(Vector3(axes[1]), Vector3(0, 0, 1));  // source (0, 3, 0) normalised
}

TEST_F(FaceAxes, ThresholdTiesAndNoFace) {
    // A normal of length 0.5 along the floor normal gives a dot of 0.5 < 0.9: no face.
    EXPECT_TRUE(bsp->get_face_axes(at(5, 5, 1), Vector3(0, 0.5f, 0)).is_empty());
    // Pointing down: no face is turned that way.
    EXPECT_TRUE(bsp->get_face_axes(at(5, 5, 1), Vector3(0, -1, 0)).is_empty());
    // Equally far from a corner of both world floors (x 32 and x 100 are 34 from x 66):
    // the face stored first is answered.
    godot::Array axes = bsp->get_face_axes(at(66, 0, 0), UP);
    ASSERT_EQ(axes.size(), 2);
    EXPECT_EQ(Vector3(axes[0]), Vector3(-1, 0, 0));
}
