/*
 * Declares a 3D node tied to a skeleton's bone by index, starting at -1, which is not a valid bone
 * index.
 */
#pragma once

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <cstdint>

namespace godot {

class Skeleton3D;

class BoneAttachment3D : public Node3D {
	GDCLASS(BoneAttachment3D, Node3D)

	int32_t _bone_idx = -1;

protected:
	static void _bind_methods();

public:
	void set_bone_idx(int32_t p_bone_idx);
	int32_t get_bone_idx() const;
	Skeleton3D *get_skeleton();
};

} // namespace godot
