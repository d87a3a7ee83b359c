/*
 * Declares Godot's AnimationPlayer, which takes its library handling from AnimationMixer and adds
 * only a binding hook.
 */
#pragma once

#include <godot_cpp/classes/animation_mixer.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class AnimationPlayer : public AnimationMixer {
	GDCLASS(AnimationPlayer, AnimationMixer)

protected:
	static void _bind_methods();
};

} // namespace godot
