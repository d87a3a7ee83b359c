#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/bone_transforms.h"
#include "model/hitbox_box.h"
#include "model/skeleton_names.h"

namespace {

using tessark::ParsedBone;
using tessark::Vec3f;
using tessark::Xform3f;

constexpr float PI = 3.14159265358979f;

ParsedBone bone(const std::string &name, int parent, std::vector<float> pos = {0, 0, 0},
                std::vector<float> rot = {0, 0, 0}) {
    ParsedBone b;
    b.name = name;
    b.parent = parent;
    for (int k = 0; k < 3; ++k) {
        b.pos[k] = pos[static_cast<size_t>(k)];
        b.rot[k] = rot[static_cast<size_t>(k)];
    }
    return b;
}

void expect_near(const Vec3f &actual, const Vec3f &expected, const char *what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST(BoneMath, QuarterTurnAboutModelZIsAQuarterTurnAboutEngineY) {
    tessark::ParsedAnimFrame frame;
    frame.bone_pos = {1, 2, 3};
    frame.bone_rot = {0, 0, PI / 2};
    const Xform3f local = tessark::bone_local_transform(frame, 0, 0.5f);
    // Origin (x s, z s, -y s).
    expect_near(local.origin, Vec3f{0.5f, 1.5f, -1.0f}, "origin");
    // Model x turns to model y, which the engine calls -z; engine y stays.
    expect_near(tessark::apply(local.basis, Vec3f{1, 0, 0}), Vec3f{0, 0, -1}, "engine x");
    expect_near(tessark::apply(local.basis, Vec3f{0, 1, 0}), Vec3f{0, 1, 0}, "engine y");
}

TEST(BoneMath, EulerAnglesTurnAboutXFirstAndZLast) {
    // Rz(z) Ry(y) Rx(x) of a model-space vector, checked against the rotations one by one.
    const float x = 0.3f, y = -1.1f, z = 2.0f;
    const tessark::Quatf q = tessark::euler_to_quat(x, y, z);
    const tessark::Mat3f m = tessark::basis_from_quat(q);
    const Vec3f v{0.2f, -0.7f, 1.3f};
    Vec3f r = v;
    r = Vec3f{r.x, std::cos(x) * r.y - std::sin(x) * r.z, std::sin(x) * r.y + std::cos(x) * r.z};
    r = Vec3f{std::cos(y) * r.x + std::sin(y) * r.z, r.y, -std::sin(y) * r.x + std::cos(y) * r.z};
    r = Vec3f{std::cos(z) * r.x - std::sin(z) * r.y, std::sin(z) * r.x + std::cos(z) * r.y, r.z};
    expect_near(tessark::apply(m, v), r, "rotated");
}

TEST(BoneMath, WorldTransformsChainParentsAndTreatBadParentsAsRoots) {
    const std::vector<ParsedBone> bones = {
        bone("root", -1, {10, 0, 0}, {0, 0, PI / 2}),
        bone("child", 0, {1, 0, 0}),
        bone("missing_parent", 40, {0, 0, 5}),
        bone("self", 3, {0, 2, 0}),
        bone("later_parent", 5, {3, 0, 0}),
        bone("cycle_back", 4, {0, 0, 1}),
    };
    const tessark::ParsedAnimFrame rest = tessark::rest_frame(bones);
    ASSERT_EQ(rest.bone_pos.size(), 18u);
    EXPECT_EQ(rest.bone_pos[15], 0.0f);
    EXPECT_EQ(rest.bone_pos[17], 1.0f);

    const std::vector<Xform3f> world = tessark::bone_world_transforms(bones, rest, 1.0f);
    ASSERT_EQ(world.size(), bones.size());
    expect_near(world[0].origin, Vec3f{10, 0, 0}, "root");
    // The child's model x offset turns with the root's quarter turn to model y (engine -z).
    expect_near(world[1].origin, Vec3f{10, 0, -1}, "child");
    expect_near(world[2].origin, Vec3f{0, 5, 0}, "parent past the bone list");
    expect_near(world[3].origin, Vec3f{0, 0, -2}, "parent is the bone itself");
    expect_near(world[4].origin, Vec3f{3, 0, 0}, "parent comes later");
    expect_near(world[5].origin, Vec3f{3, 1, 0}, "parent is an earlier bone");

    EXPECT_EQ(tessark::effective_parent(bones, 1), 0);
    for (size_t i : {0u, 2u, 3u, 4u}) {
        EXPECT_EQ(tessark::effective_parent(bones, i), -1) << i;
    }
    EXPECT_EQ(tessark::effective_parent(bones, 5), 4);
}

TEST(BoneMath, ShortFramesReadZerosInsteadOfRunningPastTheirLists) {
    tessark::ParsedAnimFrame frame;
    frame.bone_pos = {1, 2};
    const Xform3f local = tessark::bone_local_transform(frame, 0, 1.0f);
    expect_near(local.origin, Vec3f{1, 0, -2}, "partial");
    const Xform3f far = tessark::bone_local_transform(frame, 1000, 1.0f);
    expect_near(far.origin, Vec3f{0, 0, 0}, "absent");
}

TEST(SkeletonNames, RefusedAndRepeatedNamesBecomeUniqueFallbacks) {
    std::vector<ParsedBone> bones = {
        bone("", -1),         bone("Bip01 Spine", 0), bone("bone_3", 0),   bone("a:b", 0), bone("Bip01 Spine", 0),
        bone("bone_5", 0),    bone("bone_5", 0),      bone("x/y", 0),      bone("w\xE9ird.name", 0),
    };
    const std::vector<std::string> names = tessark::skeleton_bone_names(bones);
    const std::vector<std::string> expected = {"bone_0", "Bip01 Spine", "bone_3", "bone_3_2", "bone_4",
                                               "bone_5", "bone_6",      "bone_7", "w\xE9ird.name"};
    EXPECT_EQ(names, expected);
}

TEST(SkeletonNames, HeadIsFoundInAnyCaseAndNowhereElse) {
    struct Case {
        const char *name;
        bool head;
    };
    const std::vector<Case> cases = {{"Bip01 Head", true}, {"HEAD", true},  {"forehead_l", true},
                                     {"hed", false},       {"hea", false},  {"he ad", false},
                                     {"", false},          {"h\xC9" "ad", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(tessark::names_head(c.name), c.head) << c.name;
    }
}

TEST(HitboxBoxes, CornersMapToEngineAxesWhateverTheirOrder) {
    struct Case {
        const char *what;
        std::vector<float> bbmin, bbmax;
        float scale;
        Vec3f centre, size;
    };
    const std::vector<Case> cases = {
        {"as stored", {-2, -4, 0}, {2, 4, 10}, 0.025f, {0, 0.125f, 0}, {0.1f, 0.25f, 0.2f}},
        {"corners swapped on every axis", {2, 4, 10}, {-2, -4, 0}, 0.025f, {0, 0.125f, 0}, {0.1f, 0.25f, 0.2f}},
        {"off centre", {1, 2, 3}, {3, 6, 4}, 1.0f, {2, 3.5f, -4}, {2, 1, 4}},
        {"negative scale", {1, 2, 3}, {3, 6, 4}, -1.0f, {-2, -3.5f, 4}, {2, 1, 4}},
        {"flat", {0, 0, 0}, {0, 1, 1}, 1.0f, {0, 0.5f, -0.5f}, {0, 1, 1}},
    };
    for (const Case &c : cases) {
        tessark::ParsedHitbox hitbox{};
        for (int k = 0; k < 3; ++k) {
            hitbox.bbmin[k] = c.bbmin[static_cast<size_t>(k)];
            hitbox.bbmax[k] = c.bbmax[static_cast<size_t>(k)];
        }
        const tessark::HitboxBox box = tessark::hitbox_box(hitbox, c.scale);
        expect_near(box.centre, c.centre, c.what);
        expect_near(box.size, c.size, c.what);
    }
}

TEST(HitboxBoxes, GroupZeroOnAHeadBoneBecomesOne) {
    tessark::ParsedHitbox hitbox{};
    hitbox.group = 0;
    EXPECT_EQ(tessark::hitbox_group(hitbox, "Bip01 HEAD"), 1);
    EXPECT_EQ(tessark::hitbox_group(hitbox, "Bip01 Neck"), 0);
    hitbox.group = 3;
    EXPECT_EQ(tessark::hitbox_group(hitbox, "Bip01 Head"), 3);
}

} // namespace
