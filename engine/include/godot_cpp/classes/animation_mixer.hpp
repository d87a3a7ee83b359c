/*
 * Keeps named animation libraries on a node and answers questions about the libraries and the
 * animations in them.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <utility>
#include <vector>

namespace godot {

class Animation;
class AnimationLibrary;

class AnimationMixer : public Node {
	GDCLASS(AnimationMixer, Node)

	// In the order added.
	std::vector<std::pair<StringName, Ref<AnimationLibrary>>> _libraries;
	// The path ".." is the parent node, so by default the root is the mixer's parent.
	NodePath _root_node = NodePath("..");

	// Points at a stored entry; adding a library may reallocate the vector and invalidate it.
	const Ref<AnimationLibrary> *find_library(const StringName &p_name) const;

protected:
	static void _bind_methods();

public:
	// Defined out of line because AnimationLibrary is incomplete here.
	AnimationMixer();
	~AnimationMixer() override;

	Error add_animation_library(const StringName &p_name, const Ref<AnimationLibrary> &p_library);
	Ref<AnimationLibrary> get_animation_library(const StringName &p_name) const;
	bool has_animation_library(const StringName &p_name) const;
	bool has_animation(const StringName &p_name) const;
	PackedStringArray get_animation_list() const;
	NodePath get_root_node() const;
};

} // namespace godot
