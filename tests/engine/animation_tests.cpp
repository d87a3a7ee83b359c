/*
 * Checks how animations, animation libraries, animation players, areas, box shapes and bone
 * attachments behave when driven through godot-cpp. The tests build their objects directly, call
 * them in a fixed order, and compare return codes, stored state and the text of logged errors.
 * Later steps in a test depend on the tracks, libraries or bones set up by earlier ones, so lines
 * cannot be reordered freely. Resources are held in Ref and free themselves, while nodes made with
 * memnew must be deleted by the test.
 */
#include "standin_test.hpp"

#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/bone_attachment3d.hpp>
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/quaternion.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <string>
#include <vector>

using namespace godot;

namespace {

using AnimationTests = StandinTest;
using CollisionTests = StandinTest;

std::string text(const String &p_text) { return standin::to_utf8(p_text); }

TEST_F(AnimationTests, KeysStayInTimeOrderAndEqualTimesReplace) {
	Ref<Animation> animation;
	animation.instantiate();
	EXPECT_FLOAT_EQ(animation->get_length(), 1.0f);
	EXPECT_EQ(animation->get_loop_mode(), Animation::LOOP_NONE);

	// These two indices go stale below: inserting the scale track at 0 moves position to 1 and
	// rotation to 2, which is why the rest of the test uses the literals 1 and 2.
	const int32_t position = animation->add_track(Animation::TYPE_POSITION_3D);
	const int32_t rotation = animation->add_track(Animation::TYPE_ROTATION_3D);
	EXPECT_EQ(position, 0);
	EXPECT_EQ(rotation, 1);
	// Inserting at a position shifts the later tracks.
	EXPECT_EQ(animation->add_track(Animation::TYPE_SCALE_3D, 0), 0);
	EXPECT_EQ(animation->track_get_type(1), Animation::TYPE_POSITION_3D);
	animation->track_set_path(1, NodePath("Skeleton3D:bone1"));
	EXPECT_EQ(text(String(animation->track_get_path(1))), "Skeleton3D:bone1");

	// The return value is the index where the key landed. Time 0.5 enters an empty track at 0,
	// time 0.0 sorts in front of it and also gets 0, time 2.0 goes last at 2, and the second 0.5
	// finds the existing key at 1, so the count stays at three.
	EXPECT_EQ(animation->position_track_insert_key(1, 0.5, Vector3(1, 0, 0)), 0);
	EXPECT_EQ(animation->position_track_insert_key(1, 0.0, Vector3(2, 0, 0)), 0);
	EXPECT_EQ(animation->position_track_insert_key(1, 2.0, Vector3(3, 0, 0)), 2); // past the length: kept
	EXPECT_EQ(animation->position_track_insert_key(1, 0.5, Vector3(4, 0, 0)), 1); // same time: replaced
	EXPECT_EQ(animation->track_get_key_count(1), 3);
	EXPECT_DOUBLE_EQ(animation->track_get_key_time(1, 1), 0.5);
	EXPECT_EQ(Vector3(animation->track_get_key_value(1, 1)), Vector3(4, 0, 0));
	// A key at 2.0 neither stretches the animation beyond its length of 1.0 nor logs anything.
	EXPECT_FLOAT_EQ(animation->get_length(), 1.0f);
	EXPECT_TRUE(standin::engine_messages().empty());

	// Rotations are stored unnormalised; a key of the wrong kind or track is refused.
	EXPECT_EQ(animation->rotation_track_insert_key(2, 0.0, Quaternion(0, 0, 0, 2)), 0);
	EXPECT_EQ(Quaternion(animation->track_get_key_value(2, 0)), Quaternion(0, 0, 0, 2));
	// Track 1 holds positions and track 2 rotations, so each call offers a key of the other kind.
	// Refusal is signalled by -1, which cannot be confused with a key index.
	EXPECT_EQ(animation->rotation_track_insert_key(1, 0.0, Quaternion()), -1);
	EXPECT_TRUE(logged("Condition \"t->type != TYPE_ROTATION_3D\" is true. Returning: -1"));
	EXPECT_EQ(animation->position_track_insert_key(2, 0.0, Vector3()), -1);
	EXPECT_TRUE(logged("Condition \"t->type != TYPE_POSITION_3D\" is true. Returning: -1"));
	standin::clear_engine_messages();
	EXPECT_EQ(animation->position_track_insert_key(7, 0.0, Vector3()), -1);
	EXPECT_TRUE(logged("Index p_track = 7 is out of bounds (tracks.size() = 3)."));
	// None of the refused inserts may have touched the three keys already stored.
	EXPECT_EQ(animation->track_get_key_count(1), 3);
}

TEST_F(AnimationTests, LibraryRefusesNamesItCannotAddressAndReplacesRepeats) {
	Ref<AnimationLibrary> library;
	library.instantiate();
	Ref<Animation> first;
	first.instantiate();
	Ref<Animation> second;
	second.instantiate();
	// A slash separates library from animation in a player, as in "x/idle" in the next test, so it
	// cannot be part of an animation name.
	for (const char *bad : { "", "a:b", "a,b", "a[b", "a/b" }) {
		standin::clear_engine_messages();
		EXPECT_EQ(library->add_animation(bad, first), ERR_INVALID_PARAMETER) << bad;
		EXPECT_TRUE(logged("Invalid animation name: '" + std::string(bad) + "'.")) << bad;
	}
	// A null animation gives the same error code as a bad name, even though "walk" is acceptable.
	EXPECT_EQ(library->add_animation("walk", Ref<Animation>()), ERR_INVALID_PARAMETER);
	for (const char *good : { "z.y", "run fast", "a]", "@x", "idle" }) {
		EXPECT_EQ(library->add_animation(good, first), OK) << good;
	}
	// A repeated name succeeds and swaps the animation, unlike a repeated library name on a
	// player, which is refused.
	EXPECT_EQ(library->add_animation("idle", second), OK);
	EXPECT_TRUE(library->get_animation("idle") == second);
	const TypedArray<StringName> list = library->get_animation_list();
	std::vector<std::string> names;
	for (int64_t i = 0; i < list.size(); ++i) {
		names.push_back(text(String(StringName(list[i]))));
	}
	// The list comes back sorted rather than in insertion order: "z.y" was added first but stands
	// last, and "idle" appears once despite being added twice.
	EXPECT_EQ(names, (std::vector<std::string>{ "@x", "a]", "idle", "run fast", "z.y" }));
	EXPECT_TRUE(library->get_animation("missing").is_null());
}

TEST_F(AnimationTests, PlayerTakesOneLibraryPerNameAndListsItsAnimations) {
	AnimationPlayer *player = memnew(AnimationPlayer);
	EXPECT_EQ(text(String(player->get_root_node())), "..");
	Ref<AnimationLibrary> main_library;
	main_library.instantiate();
	Ref<AnimationLibrary> extra;
	extra.instantiate();
	Ref<Animation> animation;
	animation.instantiate();
	EXPECT_EQ(player->add_animation_library("", main_library), OK);
	EXPECT_EQ(player->add_animation_library("", extra), ERR_ALREADY_EXISTS);
	EXPECT_TRUE(logged("Can't add animation library twice with name: "));
	// The same library may not be attached under a second name either.
	EXPECT_EQ(player->add_animation_library("other", main_library), ERR_ALREADY_EXISTS);
	EXPECT_EQ(player->add_animation_library("a/b", extra), ERR_INVALID_PARAMETER);
	// The two earlier refusals left this library unattached, so it can still be added here.
	EXPECT_EQ(player->add_animation_library("x", extra), OK);
	// Animations added to an attached library show at once.
	main_library->add_animation("walk", animation);
	extra->add_animation("idle", animation);
	// Animations of main_library are found by their bare name, those of extra only with the
	// library name and a slash in front.
	EXPECT_TRUE(player->has_animation("walk"));
	EXPECT_TRUE(player->has_animation("x/idle"));
	EXPECT_FALSE(player->has_animation("idle"));
	const PackedStringArray list = player->get_animation_list();
	ASSERT_EQ(list.size(), 2);
	EXPECT_EQ(text(list[0]), "walk");
	EXPECT_EQ(text(list[1]), "x/idle");
	memdelete(player);
}

TEST_F(CollisionTests, AreasBoxesAndAttachmentsStartAsTheEngineMakesThem) {
	Area3D *area = memnew(Area3D);
	EXPECT_EQ(area->get_collision_layer(), 1u);
	EXPECT_EQ(area->get_collision_mask(), 1u);
	EXPECT_TRUE(area->is_monitoring());
	EXPECT_TRUE(area->is_monitorable());
	memdelete(area);

	Ref<BoxShape3D> box;
	box.instantiate();
	EXPECT_EQ(box->get_size(), Vector3(1, 1, 1));
	// One negative component rejects the whole vector, so the old size stays in full. Zero
	// components, as in the next call, are accepted.
	box->set_size(Vector3(2, -1, 3));
	EXPECT_TRUE(logged("BoxShape3D size cannot be negative."));
	EXPECT_EQ(box->get_size(), Vector3(1, 1, 1));
	box->set_size(Vector3(0, 2, 0));
	EXPECT_EQ(box->get_size(), Vector3(0, 2, 0));
	CollisionShape3D *shape = memnew(CollisionShape3D);
	EXPECT_TRUE(shape->get_shape().is_null());
	shape->set_shape(box);
	EXPECT_TRUE(shape->get_shape() == Ref<Shape3D>(box));
	// This drops the node's reference; the box itself lives on through the local Ref.
	memdelete(shape);

	Skeleton3D *skeleton = memnew(Skeleton3D);
	skeleton->add_bone("a");
	skeleton->add_bone("b");
	BoneAttachment3D *attachment = memnew(BoneAttachment3D);
	EXPECT_EQ(attachment->get_skeleton(), nullptr);
	EXPECT_EQ(attachment->get_bone_idx(), -1);
	// The attachment finds its skeleton through its parent, so there is none before this call.
	skeleton->add_child(attachment);
	EXPECT_EQ(attachment->get_skeleton(), skeleton);
	attachment->set_bone_idx(1);
	EXPECT_EQ(attachment->get_bone_idx(), 1);
	// The skeleton has bones 0 and 1. An index past them resets the attachment to -1 instead of
	// keeping the previous bone.
	attachment->set_bone_idx(2);
	EXPECT_EQ(attachment->get_bone_idx(), -1);
	// Deleting the skeleton also frees the attachment, which is its child by now.
	memdelete(skeleton);
}

} // namespace
