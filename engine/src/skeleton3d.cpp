/*
 * Keeps a flat list of bones, each with a name, a parent index, a rest transform and a pose split
 * into position, rotation and scale. A bone's index is its place in the list, and new bones go at
 * the end. Bone index arguments pass through valid_bone, which records the message, so its callers
 * just return a fallback. Parent links are stored without an upper check and put right by
 * check_parents when a parent is next read.
 */
#include "text.hpp"

#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/engine_message.hpp>
#include <standin/inspect.hpp>

#include <cmath>
#include <string>

namespace godot {

namespace {

bool contains(const String &p_text, char32_t p_char) {
	for (int64_t i = 0; i < p_text.length(); i++) {
		if (p_text[i] == p_char) {
			return true;
		}
	}
	return false;
}

// Rotation times scale, as the engine rebuilds a pose.
Basis compose(const Quaternion &p_rotation, const Vector3 &p_scale) {
	return Basis(p_rotation) * Basis(p_scale.x, 0, 0, 0, p_scale.y, 0, 0, 0, p_scale.z);
}

} // namespace

void Skeleton3D::_bind_methods() {}

bool Skeleton3D::valid_bone(int32_t p_bone) const {
	if (p_bone < 0 || size_t(p_bone) >= _bones.size()) {
		internal::record_engine_message("Index p_bone = " + std::to_string(p_bone) + " is out of bounds (bone_size = " + std::to_string(_bones.size()) + ").");
		return false;
	}
	return true;
}

// The engine checks parents when it next orders the bones, and then forgets a parent that does not exist.
void Skeleton3D::check_parents() const {
	if (!_parents_dirty) {
		return;
	}
	_parents_dirty = false;
	// The repair runs from the const getter get_bone_parent, hence the cast.
	auto &bones = const_cast<std::vector<Bone> &>(_bones);
	for (size_t i = 0; i < bones.size(); i++) {
		// The size is cast to signed so that -1, meaning no parent, compares as smaller; as an
		// unsigned value it would look out of range.
		if (bones[i].parent >= int32_t(bones.size())) {
			internal::record_engine_message("Bone " + std::to_string(i) + " has invalid parent: " + std::to_string(bones[i].parent));
			bones[i].parent = -1;
		}
	}
}

int32_t Skeleton3D::add_bone(const String &p_name) {
	if (p_name.is_empty() || contains(p_name, ':') || contains(p_name, '/')) {
		// The engine's own message template takes an argument it is not given.
		internal::record_engine_message("Formatting error in string \"Bone name cannot be empty or contain ':' or '/'.\": not all arguments converted during string formatting.");
		internal::record_engine_message("Condition \"p_name.is_empty() || p_name.contains_char(':') || p_name.contains_char('/')\" is true. Returning: -1");
		return -1;
	}
	if (find_bone(p_name) >= 0) {
		internal::record_engine_message("Skeleton3D \"" + standin::detail::text_of(Variant(this)) + "\" already has a bone with name \"" + standin::to_utf8(p_name) + "\".");
		return -1;
	}
	Bone bone;
	bone.name = p_name;
	_bones.push_back(bone);
	_parents_dirty = true;
	return int32_t(_bones.size()) - 1;
}

int32_t Skeleton3D::find_bone(const String &p_name) const {
	for (size_t i = 0; i < _bones.size(); i++) {
		if (_bones[i].name == p_name) {
			return int32_t(i);
		}
	}
	return -1;
}

// Returns -1 both for a bad index and for a bone without a parent.
int32_t Skeleton3D::get_bone_parent(int32_t p_bone_idx) const {
	if (!valid_bone(p_bone_idx)) {
		return -1;
	}
	check_parents();
	return _bones[size_t(p_bone_idx)].parent;
}

// Longer cycles are not detected, as in the engine.
void Skeleton3D::set_bone_parent(int32_t p_bone_idx, int32_t p_parent_idx) {
	if (!valid_bone(p_bone_idx)) {
		return;
	}
	if (p_parent_idx != -1 && p_parent_idx < 0) {
		internal::record_engine_message("Condition \"p_parent != -1 && (p_parent < 0)\" is true.");
		return;
	}
	if (p_bone_idx == p_parent_idx) {
		internal::record_engine_message("Condition \"p_bone == p_parent\" is true.");
		return;
	}
	// A parent index past the end is accepted for now, so a parent may be added after its child if
	// that happens before the next get_bone_parent. With 2 bones, parent 5 is stored and then
	// reset to -1 on that read.
	_bones[size_t(p_bone_idx)].parent = p_parent_idx;
	_parents_dirty = true;
}

int32_t Skeleton3D::get_bone_count() const { return int32_t(_bones.size()); }

// Leaves the pose as it is; reset_bone_poses carries the rest over.
void Skeleton3D::set_bone_rest(int32_t p_bone_idx, const Transform3D &p_rest) {
	if (valid_bone(p_bone_idx)) {
		_bones[size_t(p_bone_idx)].rest = p_rest;
	}
}

Transform3D Skeleton3D::get_bone_rest(int32_t p_bone_idx) const {
	return valid_bone(p_bone_idx) ? _bones[size_t(p_bone_idx)].rest : Transform3D();
}

Transform3D Skeleton3D::get_bone_pose(int32_t p_bone_idx) const {
	if (!valid_bone(p_bone_idx)) {
		return Transform3D();
	}
	const Bone &b = _bones[size_t(p_bone_idx)];
	return Transform3D(compose(b.pose_rotation, b.pose_scale), b.pose_position);
}

void Skeleton3D::reset_bone_poses() {
	for (Bone &b : _bones) {
		const Basis &m = b.rest.basis;
		const real_t sign = m.determinant() < 0 ? -1 : 1;
		// The rows of the transpose are the columns of the rest basis, and their lengths are the
		// scale. A mirrored rest has a negative determinant, which puts the sign on all three: a
		// diagonal of (-2, 3, 4) gives the scale (-2, -3, -4).
		const Basis t = m.transposed();
		b.pose_position = b.rest.origin;
		b.pose_rotation = m.get_rotation_quaternion();
		b.pose_scale = Vector3(t.rows[0].length(), t.rows[1].length(), t.rows[2].length()) * sign;
	}
}

} // namespace godot
