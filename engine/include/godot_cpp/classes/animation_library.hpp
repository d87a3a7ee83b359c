/*
 * Stores animations under names as a resource, using a vector of pairs searched by name instead of
 * a map.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <utility>
#include <vector>

namespace godot {

class Animation;

class AnimationLibrary : public Resource {
	GDCLASS(AnimationLibrary, Resource)

	// In the order added; the list is sorted when asked for.
	std::vector<std::pair<StringName, Ref<Animation>>> _animations;

	// The pointer leads to a stored entry, so don't keep it across add_animation(), which may
	// reallocate the vector.
	const Ref<Animation> *find(const StringName &p_name) const;

protected:
	static void _bind_methods();

public:
	// Animation is only forward-declared here, so these are defined where the full type is known
	// and Ref can release it.
	AnimationLibrary();
	~AnimationLibrary() override;

	Error add_animation(const StringName &p_name, const Ref<Animation> &p_animation);
	bool has_animation(const StringName &p_name) const;
	Ref<Animation> get_animation(const StringName &p_name) const;
	TypedArray<StringName> get_animation_list() const;
};

} // namespace godot
