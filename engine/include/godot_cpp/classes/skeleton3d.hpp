/*
 * Declares a node that keeps its bones in a vector and addresses them by index, each with a rest
 * transform and a separate pose. A bone's parent is an index too, with -1 as the starting value
 * for no parent.
 */
#pragma once

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/quaternion.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/transform3d.hpp>

#include <cstdint>
#include <vector>

namespace godot {

class Skeleton3D : public Node3D {
	GDCLASS(Skeleton3D, Node3D)

	struct Bone {
		String name;
		int32_t parent = -1;
		Transform3D rest;
		// The engine keeps a pose as position, rotation and scale.
		Vector3 pose_position;
		Quaternion pose_rotation;
		// A scale of one leaves sizes unchanged, so a new bone starts with a neutral scale.
		Vector3 pose_scale = Vector3(1, 1, 1);
	};
	std::vector<Bone> _bones;
	// Mutable so that the const check_parents can update it.
	mutable bool _parents_dirty = false;

	bool valid_bone(int32_t p_bone) const;
	void check_parents() const;

protected:
	static void _bind_methods();

public:
	int32_t add_bone(const String &p_name);
	int32_t find_bone(const String &p_name) const;
	int32_t get_bone_parent(int32_t p_bone_idx) const;
	void set_bone_parent(int32_t p_bone_idx, int32_t p_parent_idx);
	int32_t get_bone_count() const;
	void set_bone_rest(int32_t p_bone_idx, const Transform3D &p_rest);
	Transform3D get_bone_rest(int32_t p_bone_idx) const;
	Transform3D get_bone_pose(int32_t p_bone_idx) const;
	void reset_bone_poses();
};

} // namespace godot
