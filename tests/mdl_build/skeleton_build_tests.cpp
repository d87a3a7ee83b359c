/*
 * Writes small models with MDLWriter, builds them through the fixture's node and checks the
 * skeleton, the rest poses and the hitbox nodes that come out. Bones and hitboxes are described by
 * test_bone and test_hitbox, written to bytes, and loaded and built by load_and_build, after which
 * the tests look up the nodes by name. Expected positions follow one conversion: a model point (x,
 * y, z) becomes (x, z, -y) times the scale factor, which has to be set before the build. The
 * engine's message log is read too, to show that no call was refused.
 */
#include <cmath>
#include <string>
#include <vector>

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/bone_attachment3d.hpp>
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>

#include "build_test_helpers.h"
#include "support/bad_numbers.h"

namespace mdl_build_tests {
namespace {

using godot::Skeleton3D;
using godot::Transform3D;
using godot::Vector3;

constexpr float PI = 3.14159265358979f;

// `value` holds the position in its first three entries and the rotation, in radians, in the last
// three. Left out, it puts the bone at its parent's origin without a turn.
MDLTestBone test_bone(const std::string &name, int32_t parent, std::array<float, 6> value = {}) {
    MDLTestBone bone;
    bone.name = name;
    bone.parent = parent;
    bone.value = value;
    return bone;
}

// The tolerance is absolute and applies to each axis by itself. Near 60, the largest value
// compared here, neighbouring floats lie about 4e-6 apart, so 1e-5 leaves room for two steps of
// rounding.
void expect_vector(const Vector3 &actual, const Vector3 &expected, const std::string &what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Godot's skeleton refuses bone names that are empty, already taken, or contain ':' or '/'. Such
// bones are expected under "bone_" and their index: bone 0 has no name, bone 3 repeats the name of
// bone 2, and bone 7 holds both characters. Looking each name up and comparing the index also
// shows that no bone moved.
TEST_F(ModelBuildTest, SkeletonHoldsEveryBoneUnderAUsableName) {
    MDLWriter writer;
    writer.bones = {test_bone("", -1),          test_bone("Bip01 Pelvis", 0), test_bone("Bip01 Spine", 1),
                    test_bone("Bip01 Spine", 1), test_bone("tag", 40),         test_bone("self", 5),
                    test_bone("later", 7),       test_bone("r:hand/x", 2),     test_bone("Bip01 R Arm", 7)};
    load_and_build(writer.build(), "build_names.mdl");

    Skeleton3D *skeleton = typed_child<Skeleton3D>(node, "Skeleton3D");
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(node->get_child(0), skeleton);
    ASSERT_EQ(skeleton->get_bone_count(), 9);
    const std::vector<std::string> expected = {"bone_0", "Bip01 Pelvis", "Bip01 Spine", "bone_3",     "tag",
                                               "self",   "later",        "bone_7",      "Bip01 R Arm"};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(skeleton->find_bone(godot::String(expected[i].c_str())), static_cast<int32_t>(i)) << expected[i];
    }
    // Parents: as stored when they name an earlier bone, otherwise a root (a missing bone,
    // the bone itself, a later bone).
    const std::vector<int32_t> parents = {-1, 0, 1, 1, -1, -1, -1, 2, 7};
    // Parents go by index and not by name: bone 8 keeps parent 7 although bone 7 was renamed.
    for (size_t i = 0; i < parents.size(); ++i) {
        EXPECT_EQ(skeleton->get_bone_parent(static_cast<int32_t>(i)), parents[i]) << i;
    }
    // Nothing the skeleton refuses was asked of it.
    EXPECT_TRUE(standin::engine_messages().empty()) << standin::engine_messages().front();
    // Without hitboxes and sequences: no hitbox line, no player.
    EXPECT_TRUE(printed().empty());
    EXPECT_EQ(child_names(node), (std::vector<std::string>{"Skeleton3D"}));
}

// At a scale of 0.5 the root's (40, 80, 120) becomes (40, 120, -80) * 0.5 = (20, 60, -40). The
// turn takes the model's x axis to its y axis, which is -z in the engine, hence (0, 0, -1) below.
TEST_F(ModelBuildTest, RestPosesAreTheConvertedBoneValues) {
    MDLWriter writer;
    writer.bones = {test_bone("root", -1, {{40, 80, 120, 0, 0, PI / 2}}), test_bone("arm", 0, {{4, 0, 0, 0, 0, 0}})};
    node->set_scale_factor(0.5f);
    load_and_build(writer.build(), "build_rest.mdl");

    Skeleton3D *skeleton = typed_child<Skeleton3D>(node, "Skeleton3D");
    ASSERT_NE(skeleton, nullptr);
    const Transform3D root = skeleton->get_bone_rest(0);
    expect_vector(root.origin, Vector3(20, 60, -40), "root origin");
    // A quarter turn about the model's z axis is one about the engine's y axis.
    expect_vector(root.basis.xform(Vector3(1, 0, 0)), Vector3(0, 0, -1), "root turns x");
    // The axis of the turn stays where it is, which rules out a turn about another axis that also
    // happens to move x to -z.
    expect_vector(root.basis.xform(Vector3(0, 1, 0)), Vector3(0, 1, 0), "root keeps y");
    const Transform3D arm = skeleton->get_bone_rest(1);
    // The offset is in the parent's space, so the root's position and turn do not enter into it.
    // Placed in skeleton space, the arm would stand at (20, 60, -42).
    expect_vector(arm.origin, Vector3(2, 0, 0), "arm origin, relative to its parent");
    // Poses start at the rests.
    expect_vector(skeleton->get_bone_pose(0).origin, Vector3(20, 60, -40), "root pose");
    expect_vector(skeleton->get_bone_pose(1).origin, Vector3(2, 0, 0), "arm pose");
}

// A refused scale leaves the build at the one set before it.
TEST_F(ModelBuildTest, ARefusedScaleLeavesTheBuildAtTheKeptOne) {
    MDLWriter writer;
    writer.bones = {test_bone("root", -1, {{40, 80, 120, 0, 0, 0}})};
    node->set_scale_factor(0.5f);
    // One build after the loop covers all the values: a refused call keeps the scale as it is, so
    // nothing would bring 0.5 back once a bad value had been taken.
    for (const testsupport::NumberCase &bad : testsupport::not_finite_or_zero()) {
        node->set_scale_factor(bad.value);
    }
    load_and_build(writer.build(), "build_refused_scale.mdl");
    Skeleton3D *skeleton = typed_child<Skeleton3D>(node, "Skeleton3D");
    ASSERT_NE(skeleton, nullptr);
    expect_vector(skeleton->get_bone_rest(0).origin, Vector3(20, 60, -40), "root origin at 0.5");
}

// Corners are in model units, before axes and scale are converted, and are stored as given, even
// when bbmin is the larger one.
MDLTestHitbox test_hitbox(int32_t bone, int32_t group, std::array<float, 3> bbmin, std::array<float, 3> bbmax) {
    MDLTestHitbox hitbox;
    hitbox.bone = bone;
    hitbox.group = group;
    hitbox.bbmin = bbmin;
    hitbox.bbmax = bbmax;
    return hitbox;
}

TEST_F(ModelBuildTest, HitboxesHangOnTheirBonesAndKeepTheirRecordIndex) {
    MDLWriter writer;
    writer.bones = {test_bone("Bip01", -1), test_bone("Bip01 HEAD", 0), test_bone("Head", 0), test_bone("hea", 0)};
    writer.hitboxes = {
        test_hitbox(1, 0, {-2, -4, 0}, {2, 4, 10}), // head bone, group 0: group 1
        test_hitbox(-1, 0, {0, 0, 0}, {1, 1, 1}),   // no such bone: skipped
        test_hitbox(2, 3, {2, 4, 10}, {-2, -4, 0}), // corners the wrong way round
        test_hitbox(3, 0, {0, 0, 0}, {1, 1, 1}),    // three letters never match
        test_hitbox(4, 0, {0, 0, 0}, {1, 1, 1}),    // one past the bones: skipped
        test_hitbox(0, 2, {0, 0, 0}, {0, 0, 0}),    // an empty box
    };
    load_and_build(writer.build(), "build_hitboxes.mdl");
    // The line counts the six records, not the nodes: two records are skipped and four nodes are
    // built. The names below keep the record numbers, so Hitbox_2 follows Hitbox_0.
    EXPECT_EQ(printed(), (std::vector<std::string>{"[Tessark] Built 6 hitboxes"}));

    Skeleton3D *skeleton = typed_child<Skeleton3D>(node, "Skeleton3D");
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(child_names(skeleton), (std::vector<std::string>{"Hitbox_0", "Hitbox_2", "Hitbox_3", "Hitbox_5"}));

    struct Expected {
        const char *name;
        int32_t bone;
        int64_t group;
        Vector3 centre, size;
    };
    // The first box measures (4, 8, 10) around (0, 0, 5) in the model. With y and z exchanged and
    // a scale of 0.025 this gives the size (0.1, 0.25, 0.2) and the centre (0, 0.125, 0). Hitbox_2
    // has the same corners exchanged and must come out equal. Sizes take no minus sign, while a
    // centre does, as Hitbox_3 shows on its z axis.
    const std::vector<Expected> cases = {
        {"Hitbox_0", 1, 1, Vector3(0, 0.125f, 0), Vector3(0.1f, 0.25f, 0.2f)},
        {"Hitbox_2", 2, 3, Vector3(0, 0.125f, 0), Vector3(0.1f, 0.25f, 0.2f)},
        {"Hitbox_3", 3, 0, Vector3(0.0125f, 0.0125f, -0.0125f), Vector3(0.025f, 0.025f, 0.025f)},
        {"Hitbox_5", 0, 2, Vector3(0, 0, 0), Vector3(0, 0, 0)},
    };
    for (const Expected &c : cases) {
        auto *attachment = typed_child<godot::BoneAttachment3D>(skeleton, c.name);
        ASSERT_NE(attachment, nullptr) << c.name;
        EXPECT_EQ(attachment->get_bone_idx(), c.bone) << c.name;
        EXPECT_EQ(attachment->get_skeleton(), skeleton) << c.name;
        ASSERT_EQ(attachment->get_child_count(), 1) << c.name;
        auto *area = typed_child<godot::Area3D>(attachment, "Area");
        ASSERT_NE(area, nullptr) << c.name;
        // 512 is bit 9 alone. With an empty mask and monitoring off the area looks for nothing
        // itself, but others can still find it because it is monitorable.
        EXPECT_EQ(area->get_collision_layer(), 512u) << c.name;
        EXPECT_EQ(area->get_collision_mask(), 0u) << c.name;
        EXPECT_FALSE(area->is_monitoring()) << c.name;
        EXPECT_TRUE(area->is_monitorable()) << c.name;
        const godot::Variant group = area->get_meta("hitbox_group");
        // The type is checked before the cast, since the cast would also turn a float or a bool
        // into an integer and hide the difference.
        EXPECT_EQ(group.get_type(), godot::Variant::INT) << c.name;
        EXPECT_EQ(static_cast<int64_t>(group), c.group) << c.name;
        ASSERT_EQ(area->get_child_count(), 1) << c.name;
        auto *shape_node = typed_child<godot::CollisionShape3D>(area, "Shape");
        ASSERT_NE(shape_node, nullptr) << c.name;
        const godot::Ref<godot::BoxShape3D> box = shape_node->get_shape();
        ASSERT_TRUE(box.is_valid()) << c.name;
        expect_vector(box->get_size(), c.size, std::string(c.name) + " size");
        expect_vector(shape_node->get_transform().origin, c.centre, std::string(c.name) + " centre");
        // The shape carries no turn of its own; the box lies along the axes of the bone that its
        // attachment follows.
        EXPECT_TRUE(shape_node->get_transform().basis == godot::Basis()) << c.name;
    }
    // No box was refused for a negative size.
    EXPECT_TRUE(standin::engine_messages().empty()) << standin::engine_messages().front();
}

// The hitbox names bone 0, which does not exist here, and the sequence has nothing to animate. The
// node stays without children and not even the hitbox line is printed.
TEST_F(ModelBuildTest, ModelWithoutBonesGetsNoSkeletonHitboxesOrPlayer) {
    MDLWriter writer;
    writer.hitboxes = {test_hitbox(0, 0, {0, 0, 0}, {1, 1, 1})};
    MDLTestSequence sequence;
    sequence.name = "idle";
    writer.sequences = {sequence};
    load_and_build(writer.build(), "build_boneless.mdl");
    EXPECT_EQ(node->get_child_count(), 0);
    EXPECT_TRUE(printed().empty());
}

} // namespace
} // namespace mdl_build_tests
