#include <godot_cpp/classes/bone_attachment3d.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/engine_message.hpp>

namespace godot {

void BoneAttachment3D::_bind_methods() {}

// Under a skeleton the index is checked against its bones at once, in or out of a tree.
void BoneAttachment3D::set_bone_idx(int32_t p_bone_idx) {
	_bone_idx = p_bone_idx;
	Skeleton3D *skeleton = get_skeleton();
	if (skeleton != nullptr && (_bone_idx < 0 || _bone_idx >= skeleton->get_bone_count())) {
		internal::record_engine_message("Bone index out of range! Cannot connect BoneAttachment to node!");
		_bone_idx = -1;
	}
}

int32_t BoneAttachment3D::get_bone_idx() const { return _bone_idx; }

// Without an external skeleton the attachment follows its parent.
Skeleton3D *BoneAttachment3D::get_skeleton() { return Object::cast_to<Skeleton3D>(get_parent()); }

} // namespace godot
