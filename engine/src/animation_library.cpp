/*
 * Keeps animations under unique names in a list that is searched linearly. add_animation() checks
 * its input and then replaces or appends, and rejected input records an engine message and leaves
 * the list as it was. find() is the lookup shared by has_animation() and get_animation().
 */
#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/core/engine_message.hpp>
#include <standin/inspect.hpp>

#include <algorithm>

namespace godot {

namespace {

// p_chars must end with a NUL, which stops the inner loop. An empty text gives false, so the
// caller has to test for that itself.
bool holds_any(const String &p_text, const char32_t *p_chars) {
	for (int64_t i = 0; i < p_text.length(); i++) {
		for (const char32_t *c = p_chars; *c; c++) {
			if (p_text[i] == *c) {
				return true;
			}
		}
	}
	return false;
}

} // namespace

void AnimationLibrary::_bind_methods() {}

AnimationLibrary::AnimationLibrary() = default;
AnimationLibrary::~AnimationLibrary() = default;

// Returns a pointer to the stored entry, or null for an unknown name; get_animation() copies the
// Ref out of it.
const Ref<Animation> *AnimationLibrary::find(const StringName &p_name) const {
	for (const auto &entry : _animations) {
		if (entry.first == p_name) {
			return &entry.second;
		}
	}
	return nullptr;
}

// An existing name is replaced silently.
Error AnimationLibrary::add_animation(const StringName &p_name, const Ref<Animation> &p_animation) {
	const String name = p_name;
	// The slash has to be refused because AnimationMixer splits "library/name" at the first one.
	if (name.is_empty() || holds_any(name, U"/:,[")) {
		internal::record_engine_message("Invalid animation name: '" + standin::to_utf8(name) + "'.");
		return ERR_INVALID_PARAMETER;
	}
	if (p_animation.is_null()) {
		internal::record_engine_message("Condition \"p_animation.is_null()\" is true. Returning: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}
	// Replacing in place keeps names unique, which find() relies on as it stops at the first
	// match.
	for (auto &entry : _animations) {
		if (entry.first == p_name) {
			entry.second = p_animation;
			return OK;
		}
	}
	_animations.emplace_back(p_name, p_animation);
	return OK;
}

bool AnimationLibrary::has_animation(const StringName &p_name) const { return find(p_name) != nullptr; }

Ref<Animation> AnimationLibrary::get_animation(const StringName &p_name) const {
	const Ref<Animation> *found = find(p_name);
	// A miss records a message here, whereas has_animation() stays silent.
	if (found == nullptr) {
		internal::record_engine_message("Animation not found: \"" + standin::to_utf8(String(p_name)) + "\".");
		return Ref<Animation>();
	}
	return *found;
}

TypedArray<StringName> AnimationLibrary::get_animation_list() const {
	std::vector<String> names;
	for (const auto &entry : _animations) {
		names.push_back(String(entry.first));
	}
	// Sorts a copy by String's operator<, so the order of _animations itself does not change.
	std::sort(names.begin(), names.end());
	TypedArray<StringName> list;
	for (const String &name : names) {
		list.push_back(StringName(name));
	}
	return list;
}

} // namespace godot
