/*
 * Pins down the arithmetic that turns model-space bones and hitboxes into engine-space transforms
 * and boxes, and the rules for naming bones. Model (x, y, z) becomes engine (x, z, -y) times a
 * scale, so most expected vectors look reordered next to their inputs. Local transforms come from
 * one frame's flat position and rotation lists, and world transforms chain them through the
 * parents. Bad input is tested by comparison: a value that is not finite must act like a zero in
 * the same place, and an overflow must cost only the component it hits.
 */
#include <cmath>
#include <cstring>
#include <limits>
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

// Both lists need at least three entries, since they are indexed without a check. Angles are in
// radians, in the order x, y, z.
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

// The tolerance is absolute, so it suits values near the size of one. A NaN in the actual vector
// fails, because no comparison with it holds.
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
    // No axis swap happens here: the quaternion and the matrix both stay in model axes, so the
    // result can be compared with r directly.
    const tessark::Mat3f m = tessark::basis_from_quat(q);
    const Vec3f v{0.2f, -0.7f, 1.3f};
    Vec3f r = v;
    // The whole new vector is built from the old r before it is assigned. Writing the components
    // one at a time would mix turned and unturned values.
    r = Vec3f{r.x, std::cos(x) * r.y - std::sin(x) * r.z, std::sin(x) * r.y + std::cos(x) * r.z};
    r = Vec3f{std::cos(y) * r.x + std::sin(y) * r.z, r.y, -std::sin(y) * r.x + std::cos(y) * r.z};
    r = Vec3f{std::cos(z) * r.x - std::sin(z) * r.y, std::sin(z) * r.x + std::cos(z) * r.y, r.z};
    expect_near(tessark::apply(m, v), r, "rotated");
}

TEST(BoneMath, WorldTransformsChainParentsAndTreatBadParentsAsRoots) {
    // A parent counts only if it comes earlier in the list. Bones 4 and 5 name each other; bone 4
    // loses its link because 5 comes later, which breaks the loop, and bone 5 keeps its link to 4.
    const std::vector<ParsedBone> bones = {
        bone("root", -1, {10, 0, 0}, {0, 0, PI / 2}),
        bone("child", 0, {1, 0, 0}),
        bone("missing_parent", 40, {0, 0, 5}),
        bone("self", 3, {0, 2, 0}),
        bone("later_parent", 5, {3, 0, 0}),
        bone("cycle_back", 4, {0, 0, 1}),
    };
    const tessark::ParsedAnimFrame rest = tessark::rest_frame(bones);
    // Three floats for each of the six bones. The check is fatal because the next lines index up
    // to 17, the z of bone 5.
    ASSERT_EQ(rest.bone_pos.size(), 18u);
    EXPECT_EQ(rest.bone_pos[15], 0.0f);
    EXPECT_EQ(rest.bone_pos[17], 1.0f);

    const std::vector<Xform3f> world = tessark::bone_world_transforms(bones, rest, 1.0f);
    ASSERT_EQ(world.size(), bones.size());
    expect_near(world[0].origin, Vec3f{10, 0, 0}, "root");
    // The child's model x offset turns with the root's quarter turn to model y (engine -z).
    expect_near(world[1].origin, Vec3f{10, 0, -1}, "child");
    // A bone treated as a root keeps its own offset: model (0, 0, 5) becomes engine (0, 5, 0).
    expect_near(world[2].origin, Vec3f{0, 5, 0}, "parent past the bone list");
    expect_near(world[3].origin, Vec3f{0, 0, -2}, "parent is the bone itself");
    expect_near(world[4].origin, Vec3f{3, 0, 0}, "parent comes later");
    // Bone 4 at model (3, 0, 0) plus the offset (0, 0, 1) gives (3, 0, 1), which is engine (3, 1,
    // 0).
    expect_near(world[5].origin, Vec3f{3, 1, 0}, "parent is an earlier bone");

    EXPECT_EQ(tessark::effective_parent(bones, 1), 0);
    for (size_t i : {0u, 2u, 3u, 4u}) {
        EXPECT_EQ(tessark::effective_parent(bones, i), -1) << i;
    }
    EXPECT_EQ(tessark::effective_parent(bones, 5), 4);
}

TEST(BoneMath, ShortFramesReadZerosInsteadOfRunningPastTheirLists) {
    tessark::ParsedAnimFrame frame;
    // The z value is absent and the rotation list is empty, so the position reads as (1, 2, 0) and
    // maps to engine (1, 0, -2).
    frame.bone_pos = {1, 2};
    const Xform3f local = tessark::bone_local_transform(frame, 0, 1.0f);
    expect_near(local.origin, Vec3f{1, 0, -2}, "partial");
    // With three floats per bone, bone 1000 would start at index 3000, far past both lists.
    const Xform3f far = tessark::bone_local_transform(frame, 1000, 1.0f);
    expect_near(far.origin, Vec3f{0, 0, 0}, "absent");
}

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float INFINITE = std::numeric_limits<float>::infinity();

// The basis is compared byte for byte, so 0 and -0 differ there, while the origin uses == and
// takes them as equal.
bool same_bits(const Xform3f &a, const Xform3f &b) {
    return std::memcmp(a.basis.m, b.basis.m, sizeof a.basis.m) == 0 && a.origin.x == b.origin.x &&
           a.origin.y == b.origin.y && a.origin.z == b.origin.z;
}

bool finite(const Vec3f &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Rows of unit length, at right angles, determinant +1: what the engine accepts as a rotation.
bool is_rotation(const tessark::Mat3f &m) {
    const Vec3f r[3] = {{m.m[0][0], m.m[0][1], m.m[0][2]}, {m.m[1][0], m.m[1][1], m.m[1][2]},
                        {m.m[2][0], m.m[2][1], m.m[2][2]}};
    auto dot = [](const Vec3f &a, const Vec3f &b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    // The cross product of the first two rows equals the third row in a rotation and its opposite
    // in a mirror image.
    const Vec3f cross{r[0].y * r[1].z - r[0].z * r[1].y, r[0].z * r[1].x - r[0].x * r[1].z,
                      r[0].x * r[1].y - r[0].y * r[1].x};
    // Unit rows at right angles also fit a mirror, so the last term is what demands determinant +1
    // rather than -1. A NaN anywhere makes a comparison false and the matrix is rejected.
    return std::fabs(dot(r[0], r[0]) - 1) < 1e-4f && std::fabs(dot(r[1], r[1]) - 1) < 1e-4f &&
           std::fabs(dot(r[2], r[2]) - 1) < 1e-4f && std::fabs(dot(r[0], r[1])) < 1e-4f &&
           std::fabs(dot(r[0], r[2])) < 1e-4f && std::fabs(dot(r[1], r[2])) < 1e-4f &&
           std::fabs(dot(cross, r[2]) - 1) < 1e-4f;
}

TEST(BoneMath, FrameValuesThatAreNotFiniteReadAsZero) {
    tessark::ParsedAnimFrame sound;
    sound.bone_pos = {4, -5, 6};
    sound.bone_rot = {0.3f, -1.2f, 2.5f};
    for (const float bad : {NOT_A_NUMBER, INFINITE, -INFINITE}) {
        // Slots 0 to 2 pick a position value and 3 to 5 a rotation value, so slot 4 spoils
        // bone_rot[1].
        for (size_t slot = 0; slot < 6; ++slot) {
            tessark::ParsedAnimFrame spoiled = sound;
            tessark::ParsedAnimFrame zeroed = sound;
            std::vector<float> &spoiled_values = slot < 3 ? spoiled.bone_pos : spoiled.bone_rot;
            std::vector<float> &zeroed_values = slot < 3 ? zeroed.bone_pos : zeroed.bone_rot;
            spoiled_values[slot % 3] = bad;
            zeroed_values[slot % 3] = 0.0f;
            const Xform3f local = tessark::bone_local_transform(spoiled, 0, 0.025f);
            // Only the spoiled value may be lost: with slot 4 bad, the result must match the
            // angles (0.3, 0, 2.5), not a bone without any rotation.
            EXPECT_TRUE(same_bits(local, tessark::bone_local_transform(zeroed, 0, 0.025f))) << bad << " in " << slot;
            EXPECT_TRUE(is_rotation(local.basis)) << bad << " in " << slot;
        }
    }
}

TEST(BoneMath, OriginsThatTheScaleOrTheParentsOverflowAreZero) {
    tessark::ParsedAnimFrame frame;
    // 3e38 is just under the largest float, about 3.4e38, so a scale of 10 pushes the y value past
    // the range while x and z stay small.
    frame.bone_pos = {1, 3e38f, -2};
    frame.bone_rot = {0, 0, 0};
    // A scale that is not finite, or one that takes a stored value past the float range.
    for (const float scale : {NOT_A_NUMBER, INFINITE, 10.0f}) {
        const Xform3f local = tessark::bone_local_transform(frame, 0, scale);
        EXPECT_TRUE(finite(local.origin)) << scale;
        EXPECT_EQ(local.origin.z, 0.0f) << scale; // engine z from model y
        EXPECT_TRUE(is_rotation(local.basis)) << scale;
    }
    // The overflow in y leaves its neighbour alone: x is still 1 * 10.
    EXPECT_EQ(tessark::bone_local_transform(frame, 0, 10.0f).origin.x, 10.0f);

    // Each bone is far but finite; their sum along the chain is not.
    std::vector<ParsedBone> chain;
    for (int i = 0; i < 4; ++i) {
        // Bone 0 gets parent -1 and each later bone hangs from the one before. Two links already
        // add up to 6e38 in x, beyond the float range.
        chain.push_back(bone("b" + std::to_string(i), i - 1, {3e38f, 0, 1}));
    }
    const std::vector<Xform3f> world = tessark::bone_world_transforms(chain, tessark::rest_frame(chain), 1.0f);
    EXPECT_EQ(world[0].origin.x, 3e38f);
    for (size_t i = 1; i < world.size(); ++i) {
        EXPECT_TRUE(finite(world[i].origin)) << i;
        EXPECT_TRUE(is_rotation(world[i].basis)) << i;
    }
    // Model z feeds engine y, so four offsets of 1 still add up to 4 although x overflowed on the
    // way down the chain.
    EXPECT_EQ(world[3].origin.y, 4.0f);
}

TEST(SkeletonNames, RefusedAndRepeatedNamesBecomeUniqueFallbacks) {
    std::vector<ParsedBone> bones = {
        bone("", -1),         bone("Bip01 Spine", 0), bone("bone_3", 0),   bone("a:b", 0), bone("Bip01 Spine", 0),
        bone("bone_5", 0),    bone("bone_5", 0),      bone("x/y", 0),      bone("w\xE9ird.name", 0),
    };
    // The fallback is "bone_" and the bone's index. Bone 3 is refused for its colon, but bone 2
    // already holds "bone_3", so a suffix makes it "bone_3_2". Bone 6 repeats "bone_5" and falls
    // back to "bone_6". A byte outside ASCII is no reason to refuse a name.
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
    // The word may sit inside a longer one, as in "forehead_l". The last name is split into two
    // literals because a hex escape swallows the hex digits after it, and both a and d are hex
    // digits.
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
        // For the off-centre case the model midpoint (2, 4, 3.5) becomes (2, 3.5, -4), and the
        // extents (2, 4, 1) become (2, 1, 4). Sizes swap axes but take no minus sign, so a
        // negative scale moves the centre and leaves the size positive.
        const tessark::HitboxBox box = tessark::hitbox_box(hitbox, c.scale);
        expect_near(box.centre, c.centre, c.what);
        expect_near(box.size, c.size, c.what);
    }
}

TEST(HitboxBoxes, CornersThatAreNotFiniteReadAsZeroAndOverflowsAreZero) {
    for (const float bad : {NOT_A_NUMBER, INFINITE, -INFINITE}) {
        for (int corner = 0; corner < 6; ++corner) {
            tessark::ParsedHitbox spoiled{};
            tessark::ParsedHitbox zeroed{};
            for (int k = 0; k < 3; ++k) {
                // The box runs from (-1, -2, -3) to (2, 3, 4), with different values on each axis
                // so that a mixed-up axis shows.
                spoiled.bbmin[k] = zeroed.bbmin[k] = -1.0f - static_cast<float>(k);
                spoiled.bbmax[k] = zeroed.bbmax[k] = 2.0f + static_cast<float>(k);
            }
            // Corners 0 to 2 address bbmin and 3 to 5 bbmax. With corner 3 bad, x must span -1 to
            // 0, which at scale 0.5 is a width of 0.5.
            float &spoiled_value = corner < 3 ? spoiled.bbmin[corner] : spoiled.bbmax[corner - 3];
            float &zeroed_value = corner < 3 ? zeroed.bbmin[corner] : zeroed.bbmax[corner - 3];
            spoiled_value = bad;
            zeroed_value = 0.0f;
            const tessark::HitboxBox box = tessark::hitbox_box(spoiled, 0.5f);
            const tessark::HitboxBox expected = tessark::hitbox_box(zeroed, 0.5f);
            expect_near(box.centre, expected.centre, "centre");
            expect_near(box.size, expected.size, "size");
        }
    }
    tessark::ParsedHitbox far{};
    // Each corner is finite, but their distance of 6e38 is not, so the x size overflows even
    // before the scale is applied.
    far.bbmin[0] = -3e38f;
    far.bbmax[0] = 3e38f;
    far.bbmax[1] = 2.0f;
    for (const float scale : {NOT_A_NUMBER, 2.0f}) {
        const tessark::HitboxBox box = tessark::hitbox_box(far, scale);
        EXPECT_TRUE(finite(box.centre) && finite(box.size)) << scale;
        EXPECT_EQ(box.size.x, 0.0f) << scale;
    }
    // Engine z comes from model y, where the extent 2 times scale 2 is unharmed by the overflow in
    // x.
    EXPECT_EQ(tessark::hitbox_box(far, 2.0f).size.z, 4.0f);
}

TEST(HitboxBoxes, GroupZeroOnAHeadBoneBecomesOne) {
    tessark::ParsedHitbox hitbox{};
    hitbox.group = 0;
    EXPECT_EQ(tessark::hitbox_group(hitbox, "Bip01 HEAD"), 1);
    EXPECT_EQ(tessark::hitbox_group(hitbox, "Bip01 Neck"), 0);
    // Only group 0 is replaced on a head bone; a group that is already set stays as it is.
    hitbox.group = 3;
    EXPECT_EQ(tessark::hitbox_group(hitbox, "Bip01 Head"), 3);
}

} // namespace
