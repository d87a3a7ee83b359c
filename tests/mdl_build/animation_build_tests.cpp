/*
 * Checks the animations a model build leaves in the scene: track layout, key times, lengths, loop
 * modes, names and which sequences get no animation. Each test fills an MDLWriter, passes its
 * bytes to load_and_build, then reads the result through the fixture's node, so lookups on node
 * and printed() come after that call. The path to an animation runs from the AnimationPlayer child
 * through its default library to a name. The helpers at the top shorten the model setup and turn
 * engine strings and paths into std::string for comparison.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/quaternion.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include "build_test_helpers.h"

namespace mdl_build_tests {
namespace {

using godot::Animation;
using godot::AnimationLibrary;
using godot::AnimationPlayer;
using godot::Ref;

// A parent of -1 makes a root; any other parent is the index of a bone in the same list. Fields
// not set here keep the MDLTestBone defaults.
MDLTestBone plain_bone(const std::string &name, int32_t parent) {
    MDLTestBone bone;
    bone.name = name;
    bone.parent = parent;
    return bone;
}

// Sets only the header values: frames is the stored count, and no stream is filled, so each bone
// holds its rest pose until a test adds streams. Bit 1 of flags asks for looping.
MDLTestSequence sequence(const std::string &name, float fps, int32_t frames, int32_t flags = 0) {
    MDLTestSequence seq;
    seq.name = name;
    seq.fps = fps;
    seq.numframes = frames;
    seq.flags = flags;
    return seq;
}

// Gives a null Ref when the player or its default library is absent, so callers assert is_valid()
// before they use the result.
Ref<AnimationLibrary> default_library(const godot::Node *model) {
    auto *player = typed_child<AnimationPlayer>(model, "AnimationPlayer");
    if (player == nullptr || !player->has_animation_library(godot::StringName())) {
        return Ref<AnimationLibrary>();
    }
    return player->get_animation_library(godot::StringName());
}

// The library must be valid, since it is dereferenced unchecked. Names come back in the library's
// own order, which the expectations below show as alphabetical rather than sequence order.
std::vector<std::string> animation_names(const Ref<AnimationLibrary> &library) {
    std::vector<std::string> names;
    const godot::TypedArray<godot::StringName> list = library->get_animation_list();
    for (int64_t i = 0; i < list.size(); ++i) {
        names.push_back(utf8(godot::String(godot::StringName(list[i]))));
    }
    return names;
}

// As text, a track path reads as the skeleton's node name, a colon, then the bone name.
std::string path_text(const godot::NodePath &path) { return utf8(godot::String(path)); }

TEST_F(ModelBuildTest, SequencesBecomeAnimationsKeyedAtEveryFrame) {
    MDLWriter writer;
    writer.bones = {plain_bone("root", -1), plain_bone("", 0)};
    // The first three values are the position. Model z is up and becomes y in the scene, so 4
    // units at the 0.025 scale give the 0.1 expected below.
    writer.bones[1].value = {{0, 0, 4, 0, 0, 0}};
    MDLTestSequence idle = sequence("Idle 1", 30.0f, 31, 1);
    // Bone 1 moves along model x by one unit a frame; everything else rests.
    idle.streams.resize(2);
    MDLTestStream &x = idle.streams[1][0];
    // The header says that 31 stored values cover 31 frames, so the run must be followed by
    // exactly 31 values.
    x.push_back(run_header(31, 31));
    for (int16_t f = 0; f < 31; ++f) {
        x.push_back(anim_value(f));
    }
    writer.sequences = {idle};
    load_and_build(writer.build(), "build_idle.mdl");
    EXPECT_EQ(printed(), (std::vector<std::string>{"[Tessark] Built 1 animations"}));
    // The skeleton comes before the player; the rebuild test picks children by index and relies on
    // this order.
    EXPECT_EQ(child_names(node), (std::vector<std::string>{"Skeleton3D", "AnimationPlayer"}));
    auto *player = typed_child<AnimationPlayer>(node, "AnimationPlayer");
    ASSERT_NE(player, nullptr);
    // The root is the player's parent, the model node, which is why track paths can start at the
    // skeleton's name.
    EXPECT_EQ(path_text(player->get_root_node()), "..");

    const Ref<AnimationLibrary> library = default_library(node);
    ASSERT_TRUE(library.is_valid());
    EXPECT_EQ(animation_names(library), (std::vector<std::string>{"idle_1"}));
    const Ref<Animation> animation = library->get_animation("idle_1");
    ASSERT_TRUE(animation.is_valid());
    // It loops: its last key, at 30/30 seconds, is its end.
    EXPECT_FLOAT_EQ(animation->get_length(), 1.0f);
    EXPECT_EQ(animation->get_loop_mode(), Animation::LOOP_LINEAR);
    // Two bones with a position and a rotation track each, laid out bone by bone: bone b owns
    // tracks 2b and 2b + 1.
    ASSERT_EQ(animation->get_track_count(), 4);
    const std::vector<Animation::TrackType> types = {Animation::TYPE_POSITION_3D, Animation::TYPE_ROTATION_3D,
                                                     Animation::TYPE_POSITION_3D, Animation::TYPE_ROTATION_3D};
    const std::vector<std::string> paths = {"Skeleton3D:root", "Skeleton3D:root", "Skeleton3D:bone_1",
                                            "Skeleton3D:bone_1"};
    for (int32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(animation->track_get_type(t), types[static_cast<size_t>(t)]) << t;
        EXPECT_EQ(path_text(animation->track_get_path(t)), paths[static_cast<size_t>(t)]) << t;
        ASSERT_EQ(animation->track_get_key_count(t), 31) << t;
        for (int32_t k = 0; k < 31; ++k) {
            // The expected time is divided in single precision and only then widened. Dividing in
            // double would give a slightly different value for frames such as 1/30 and fail the
            // comparison.
            EXPECT_DOUBLE_EQ(animation->track_get_key_time(t, k), static_cast<double>(static_cast<float>(k) / 30.0f));
        }
    }
    EXPECT_DOUBLE_EQ(animation->track_get_key_time(2, 30), static_cast<double>(1.0f));
    EXPECT_DOUBLE_EQ(animation->track_get_key_time(2, 30), animation->get_length());
    // Key values: bone 1's local position (frame units along model x, 4 up), scaled.
    for (int32_t k : {0, 7, 30}) {
        const godot::Vector3 position = animation->track_get_key_value(2, k);
        EXPECT_NEAR(position.x, 0.025f * static_cast<float>(k), 1e-6f) << k;
        EXPECT_NEAR(position.y, 0.1f, 1e-6f) << k;
        EXPECT_NEAR(position.z, 0.0f, 1e-6f) << k;
        const godot::Quaternion rotation = animation->track_get_key_value(3, k);
        // A quaternion and its negation are the same rotation, so only the size of w is compared;
        // 1 means no rotation.
        EXPECT_NEAR(std::fabs(rotation.w), 1.0f, 1e-6f) << k;
    }
}

TEST_F(ModelBuildTest, AnimationNamesLengthsAndLoopModes) {
    MDLWriter writer;
    writer.bones = {plain_bone("root", -1)};
    // The order matters: the index of a sequence ends up in generated names, as with the second
    // "idle", which sits at index 8 and becomes idle_8 because "Idle" has already taken the
    // lowercased name.
    writer.sequences = {
        sequence("run/fast", 10.0f, 5, 0),    sequence("Walk", 10.0f, 5, 2),     sequence("remote", 10.0f, 5, 1),
        sequence("still", 0.0f, 5, 1),        sequence("", 12.0f, 3, 1),         sequence("bad:name,x[1]", 10.0f, 2),
        sequence("back", -3.0f, 2),           sequence("Idle", 10.0f, 2),        sequence("idle", 10.0f, 3),
        sequence("huge rate", 1e30f, 2),       sequence("tiny rate", 1e-44f, 2),
        sequence("nan rate", std::numeric_limits<float>::quiet_NaN(), 2),
        sequence("endless rate", std::numeric_limits<float>::infinity(), 2),
    };
    writer.sequences[2].seqgroup = 1; // lives in another file: no frames
    load_and_build(writer.build(), "build_names.mdl");
    // The message counts sequences, not animations made: 13 are reported although the library
    // holds 7.
    EXPECT_EQ(printed(), (std::vector<std::string>{"[Tessark] Built 13 animations"}));
    // The stored frame count is still reported for the sequence without decoded frames, even
    // though it gets no animation.
    EXPECT_EQ(node->get_sequence_num_frames(2), 5);

    const Ref<AnimationLibrary> library = default_library(node);
    ASSERT_TRUE(library.is_valid());
    EXPECT_EQ(animation_names(library), (std::vector<std::string>{"bad_name_x_1]", "huge_rate", "idle", "idle_8",
                                                                  "run_fast", "sequence_4", "walk"}));
    struct Expected {
        const char *name;
        float length;
        Animation::LoopMode loop;
        int keys;
    };
    // Without looping the length is frames over rate, so run_fast lasts 5 / 10 = 0.5. A looping
    // one ends on its last key, so 3 frames at 12 last 2 / 12. Flag 2 on walk does not loop.
    const std::vector<Expected> cases = {
        {"run_fast", 0.5f, Animation::LOOP_NONE, 5},
        {"walk", 0.5f, Animation::LOOP_NONE, 5},
        {"sequence_4", 2.0f / 12.0f, Animation::LOOP_LINEAR, 3},
        {"bad_name_x_1]", 0.2f, Animation::LOOP_NONE, 2},
        {"idle", 0.2f, Animation::LOOP_NONE, 2},
        {"idle_8", 0.3f, Animation::LOOP_NONE, 3},
    };
    for (const Expected &c : cases) {
        const Ref<Animation> animation = library->get_animation(c.name);
        ASSERT_TRUE(animation.is_valid()) << c.name;
        EXPECT_FLOAT_EQ(animation->get_length(), c.length) << c.name;
        EXPECT_EQ(animation->get_loop_mode(), c.loop) << c.name;
        ASSERT_EQ(animation->get_track_count(), 2) << c.name;
        EXPECT_EQ(animation->track_get_key_count(0), c.keys) << c.name;
        EXPECT_EQ(animation->track_get_key_count(1), c.keys) << c.name;
        for (int32_t k = 0; k < c.keys; ++k) {
            EXPECT_TRUE(std::isfinite(animation->track_get_key_time(0, k))) << c.name;
        }
    }
    // A huge rate puts both frames at about time 0, where they share one key; a rate that
    // is not a number or infinite, or so small that the length overflows, gave no animation.
    const Ref<Animation> huge = library->get_animation("huge_rate");
    ASSERT_TRUE(huge.is_valid());
    EXPECT_TRUE(std::isfinite(huge->get_length()));
    EXPECT_EQ(huge->track_get_key_count(0), 1);
}

TEST_F(ModelBuildTest, TenBonesAndThreeSequencesGiveTwentyTracksEach) {
    MDLWriter writer;
    for (int i = 0; i < 10; ++i) {
        // Each bone hangs from the one before it, and i - 1 makes the first a root. A colon
        // separates node and bone in a track path, so "arm:l" cannot be used as it is and bone 3
        // appears as bone_3.
        writer.bones.push_back(plain_bone(i == 3 ? "arm:l" : "b" + std::to_string(i), i - 1));
    }
    writer.sequences = {sequence("a", 24.0f, 4), sequence("b", 24.0f, 1), sequence("c", 24.0f, 2)};
    load_and_build(writer.build(), "build_ten_bones.mdl");
    EXPECT_EQ(printed().back(), "[Tessark] Built 3 animations");
    const Ref<AnimationLibrary> library = default_library(node);
    ASSERT_TRUE(library.is_valid());
    for (const char *name : {"a", "b", "c"}) {
        const Ref<Animation> animation = library->get_animation(name);
        ASSERT_TRUE(animation.is_valid()) << name;
        EXPECT_EQ(animation->get_track_count(), 20) << name;
        // Tracks 6 and 7 are the position and rotation of bone 3.
        EXPECT_EQ(path_text(animation->track_get_path(6)), "Skeleton3D:bone_3") << name;
        EXPECT_EQ(path_text(animation->track_get_path(7)), "Skeleton3D:bone_3") << name;
    }
    // One frame: its length is one frame long.
    EXPECT_FLOAT_EQ(library->get_animation("b")->get_length(), 1.0f / 24.0f);
}

// A frame count of zero or below gives no animation, yet the player and its library are still
// created, so the lookup stays valid.
TEST_F(ModelBuildTest, EverySequenceSkippedLeavesAnEmptyDefaultLibrary) {
    MDLWriter writer;
    writer.bones = {plain_bone("root", -1)};
    writer.sequences = {sequence("none", 30.0f, 0), sequence("negative", 30.0f, -4)};
    load_and_build(writer.build(), "build_skipped.mdl");
    EXPECT_EQ(printed(), (std::vector<std::string>{"[Tessark] Built 2 animations"}));
    const Ref<AnimationLibrary> library = default_library(node);
    ASSERT_TRUE(library.is_valid());
    EXPECT_TRUE(animation_names(library).empty());
}

TEST_F(ModelBuildTest, ARebuildAnimatesItsOwnSkeleton) {
    MDLWriter writer;
    writer.bones = {plain_bone("root", -1)};
    writer.sequences = {sequence("idle", 30.0f, 2)};
    const Bytes bytes = writer.build();
    load_and_build(bytes, "build_rebuild.mdl");
    load_and_build(bytes, "build_rebuild.mdl");
    // A second build on the same node adds its own skeleton and player after the first pair, at
    // indices 2 and 3. The assert keeps those lookups in range.
    ASSERT_EQ(node->get_child_count(), 4);
    auto *second_skeleton = godot::Object::cast_to<godot::Skeleton3D>(node->get_child(2));
    auto *second_player = godot::Object::cast_to<AnimationPlayer>(node->get_child(3));
    ASSERT_NE(second_skeleton, nullptr);
    ASSERT_NE(second_player, nullptr);
    const std::string second_name = name_of(second_skeleton);
    // Siblings cannot share a name, so the engine renames the second skeleton. The tracks must use
    // that actual name, or the second player would drive the first skeleton.
    EXPECT_NE(second_name, "Skeleton3D");
    const Ref<Animation> animation = second_player->get_animation_library(godot::StringName())->get_animation("idle");
    ASSERT_TRUE(animation.is_valid());
    EXPECT_EQ(path_text(animation->track_get_path(0)), second_name + ":root");
    // The first build's tracks still address the first skeleton.
    const Ref<Animation> first = default_library(node)->get_animation("idle");
    EXPECT_EQ(path_text(first->track_get_path(0)), "Skeleton3D:root");
}

} // namespace
TEST_F(ModelBuildTest, AnglesThatAreNotNumbersGiveRotationlessKeysWithoutEngineErrors) {
    MDLWriter writer;
    writer.bones = {plain_bone("root", -1)};
    // Index 3 is the first of the three angles. With no streams, this rest value feeds all 40
    // frames as well as the skeleton's rest pose.
    writer.bones[0].value = {{0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0}};
    writer.sequences = {sequence("spin", 30.0f, 40, 0)};
    // Cleared just before the build, so the final check sees only messages that this build causes.
    standin::clear_engine_messages();
    load_and_build(writer.build(), "build_nan_angles.mdl");
    const Ref<AnimationLibrary> library = default_library(node);
    ASSERT_TRUE(library.is_valid());
    const Ref<Animation> animation = library->get_animation("spin");
    ASSERT_TRUE(animation.is_valid());
    ASSERT_EQ(animation->get_track_count(), 2);
    ASSERT_EQ(animation->track_get_key_count(1), 40);
    const godot::Quaternion rotation = animation->track_get_key_value(1, 17);
    EXPECT_EQ(rotation, godot::Quaternion());
    // The angle reads as 0 everywhere: neither the keys nor the skeleton's rest poses give
    // the engine a basis it must refuse.
    EXPECT_TRUE(standin::engine_messages().empty()) << standin::engine_messages().front();
}

} // namespace mdl_build_tests

