// Model build, last stage: an animation player with one animation per sequence that has frames.
#include "nodes/tessark_mdl.h"

#include <string>
#include <utility>
#include <vector>

#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "model/animation_plan.h"
#include "model/skeleton_names.h"
#include "nodes/tessark_mdl_values.h"

namespace godot {

using tessark::file_text;
using tessark::numbered;

namespace {

// The animation name of a sequence: spaces and the characters an animation library
// refuses in a name become "_", then the name is lower-cased.
String animation_name(const std::string &sequence_name) {
    String name = file_text(sequence_name);
    for (const char *refused : {" ", "/", ":", ",", "["}) {
        name = name.replace(refused, "_");
    }
    return name.to_lower();
}

} // namespace

void TessarkMDL::build_animations() {
    const tessark::MDLData &data = parser->get_data();
    if (data.sequences.empty() || skeleton == nullptr) {
        return;
    }
    AnimationPlayer *player = memnew(AnimationPlayer);
    player->set_name("AnimationPlayer");
    add_child(player);
    Ref<AnimationLibrary> library;
    library.instantiate();

    // Tracks address this build's skeleton by the name it holds among its siblings, which
    // differs from "Skeleton3D" when an earlier build's skeleton is still there.
    const String skeleton_prefix = String(skeleton->get_name()) + String(":");
    // The skeleton does not change while the animations are made, so each bone is looked
    // up once: (bone index, track path) of every bone it knows.
    const std::vector<std::string> bone_names = tessark::skeleton_bone_names(data.bones);
    std::vector<std::pair<int, NodePath>> animated_bones;
    for (size_t b = 0; b < bone_names.size(); ++b) {
        const String bone_name = file_text(bone_names[b]);
        if (skeleton->find_bone(bone_name) >= 0) {
            animated_bones.emplace_back(static_cast<int>(b), NodePath(skeleton_prefix + bone_name));
        }
    }
    const std::vector<bool> planned = tessark::plan_animations(data.sequences, 2 * animated_bones.size());

    for (size_t s = 0; s < data.sequences.size(); ++s) {
        if (!planned[s]) {
            continue;
        }
        const tessark::ParsedSequence &sequence = data.sequences[s];
        Ref<Animation> animation;
        animation.instantiate();
        animation->set_length(tessark::animation_length(sequence));
        animation->set_loop_mode((sequence.flags & 0x1) ? Animation::LOOP_LINEAR : Animation::LOOP_NONE);

        for (const std::pair<int, NodePath> &bone : animated_bones) {
            const int32_t position_track = animation->add_track(Animation::TYPE_POSITION_3D);
            animation->track_set_path(position_track, bone.second);
            const int32_t rotation_track = animation->add_track(Animation::TYPE_ROTATION_3D);
            animation->track_set_path(rotation_track, bone.second);
            for (size_t f = 0; f < sequence.frames.size(); ++f) {
                const double time = static_cast<double>(static_cast<float>(f) / sequence.fps);
                const Transform3D local = compute_bone_transform(bone.first, sequence.frames[f]);
                animation->position_track_insert_key(position_track, time, local.origin);
                // The bone math gives a rotation for any frame values, so the engine's
                // conversion never meets a basis it must refuse.
                animation->rotation_track_insert_key(rotation_track, time, local.basis.get_quaternion());
            }
        }

        String name = animation_name(sequence.name);
        if (name.is_empty()) {
            name = numbered("sequence_", static_cast<int64_t>(s));
        }
        // A library replaces an animation of the same name silently; a repeated name
        // takes the sequence index so that no sequence is lost.
        if (library->has_animation(name)) {
            const String base = name + numbered("_", static_cast<int64_t>(s));
            name = base;
            for (int64_t k = 2; library->has_animation(name); ++k) {
                name = base + numbered("_", k);
            }
        }
        library->add_animation(name, animation);
    }
    player->add_animation_library(StringName(), library);
    UtilityFunctions::print("[Tessark] Built ", static_cast<int64_t>(data.sequences.size()), " animations");
}

} // namespace godot
