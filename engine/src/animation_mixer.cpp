/*
 * Attaches animation libraries to a mixer under names and resolves animations across them.
 * Libraries are held by Ref rather than copied, so the mixer and other holders see the same one.
 * has_animation() splits a full name into library and animation, and get_animation_list() builds
 * such full names. Failed calls to add or get a library record an engine message.
 */
#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/classes/animation_mixer.hpp>
#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/core/engine_message.hpp>
#include <standin/inspect.hpp>

#include <algorithm>

namespace godot {

void AnimationMixer::_bind_methods() {}
void AnimationPlayer::_bind_methods() {}

AnimationMixer::AnimationMixer() = default;
AnimationMixer::~AnimationMixer() = default;

const Ref<AnimationLibrary> *AnimationMixer::find_library(const StringName &p_name) const {
	for (const auto &entry : _libraries) {
		if (entry.first == p_name) {
			return &entry.second;
		}
	}
	return nullptr;
}

Error AnimationMixer::add_animation_library(const StringName &p_name, const Ref<AnimationLibrary> &p_library) {
	// has_animation() and get_animation_list() dereference stored libraries without a test, so a
	// null one must be stopped here.
	if (p_library.is_null()) {
		internal::record_engine_message("Condition \"p_animation_library.is_null()\" is true. Returning: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}
	const String name = p_name;
	// An empty name passes, as the loop does not run; it denotes the library whose animations go
	// by bare names.
	for (int64_t i = 0; i < name.length(); i++) {
		const char32_t c = name[i];
		// A library called "a/b" could not be reached by has_animation(), which would look for a
		// library "a".
		if (c == '/' || c == ':' || c == ',' || c == '[') {
			internal::record_engine_message("Invalid animation name: " + standin::to_utf8(name) + ".");
			return ERR_INVALID_PARAMETER;
		}
	}
	for (const auto &entry : _libraries) {
		if (entry.first == p_name) {
			internal::record_engine_message("Can't add animation library twice with name: " + standin::to_utf8(name));
			return ERR_ALREADY_EXISTS;
		}
		// The same library under a second name is refused too, so an animation is not listed twice
		// under different prefixes.
		if (entry.second == p_library) {
			internal::record_engine_message("Can't add animation library twice (adding as '" + standin::to_utf8(name) + "', exists as '" + standin::to_utf8(String(entry.first)) + "'.");
			return ERR_ALREADY_EXISTS;
		}
	}
	_libraries.emplace_back(p_name, p_library);
	return OK;
}

Ref<AnimationLibrary> AnimationMixer::get_animation_library(const StringName &p_name) const {
	const Ref<AnimationLibrary> *found = find_library(p_name);
	if (found == nullptr) {
		internal::record_engine_message("Method/function failed. Returning: Ref<AnimationLibrary>()");
		return Ref<AnimationLibrary>();
	}
	return *found;
}

bool AnimationMixer::has_animation_library(const StringName &p_name) const { return find_library(p_name) != nullptr; }

// "name" looks in the library of the empty name, "library/name" in that library.
bool AnimationMixer::has_animation(const StringName &p_name) const {
	const String full = p_name;
	// -1 means no slash. A slash at 0 is a valid split: "/walk" looks for "walk" in the library of
	// the empty name.
	int64_t slash = -1;
	for (int64_t i = 0; i < full.length(); i++) {
		if (full[i] == '/') {
			slash = i;
			break;
		}
	}
	String library_name;
	String animation_name = full;
	// For "moves/run" slash is 5, so characters 0 to 4 form the library name and 6 to 8 the
	// animation name. Later slashes stay in the animation part: "a/b/c" asks library "a" for
	// "b/c", a name add_animation() does not accept.
	if (slash >= 0) {
		library_name = String();
		animation_name = String();
		for (int64_t i = 0; i < full.length(); i++) {
			if (i < slash) {
				library_name += full[i];
			} else if (i > slash) {
				animation_name += full[i];
			}
		}
	}
	const Ref<AnimationLibrary> *library = find_library(StringName(library_name));
	// The null test must come first, since an unknown library leaves nothing to dereference; the
	// answer is then false without a message.
	return library != nullptr && (*library)->has_animation(StringName(animation_name));
}

// Animations of the library of the empty name by their bare names, the others as
// "library/name", all sorted; animations added to an attached library show at once.
PackedStringArray AnimationMixer::get_animation_list() const {
	std::vector<String> names;
	for (const auto &entry : _libraries) {
		const String prefix = String(entry.first);
		const TypedArray<StringName> animations = entry.second->get_animation_list();
		for (int64_t i = 0; i < animations.size(); i++) {
			const String name = String(StringName(animations[i]));
			names.push_back(prefix.is_empty() ? name : prefix + String("/") + name);
		}
	}
	// Each library's list arrives sorted, but the joined list needs its own sort because bare and
	// prefixed names interleave: "idle", "moves/run", "walk".
	std::sort(names.begin(), names.end());
	PackedStringArray list;
	for (const String &name : names) {
		list.push_back(name);
	}
	return list;
}

NodePath AnimationMixer::get_root_node() const { return _root_node; }

} // namespace godot
