// Model build, first stages: bone transforms, the skeleton with its rest poses, and the hitbox areas.
#include "nodes/tessark_mdl.h"

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/bone_attachment3d.hpp>
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "model/bone_transforms.h"
#include "model/hitbox_box.h"
#include "model/skeleton_names.h"
#include "nodes/tessark_mdl_values.h"

namespace godot {

using tessark::file_text;
using tessark::in_range;
using tessark::numbered;
using tessark::to_transform;
using tessark::to_vector;

// A negative index means no bone and gives the identity transform. Any other index is passed on as
// it is, so the caller keeps it within the bone list.
Transform3D TessarkMDL::compute_bone_transform(int bone_idx, const tessark::ParsedAnimFrame &frame) const {
    if (bone_idx < 0) {
        return Transform3D();
    }
    return to_transform(tessark::bone_local_transform(frame, static_cast<size_t>(bone_idx), scale_factor));
}

// Gives an empty list when no model is loaded. Otherwise the whole chain is solved in plain
// records first and only the results are converted, in the order they come back.
std::vector<Transform3D> TessarkMDL::compute_bone_world_transforms(const tessark::ParsedAnimFrame &frame) const {
    std::vector<Transform3D> out;
    if (!parser) {
        return out;
    }
    const std::vector<tessark::Xform3f> world =
        tessark::bone_world_transforms(parser->get_data().bones, frame, scale_factor);
    out.reserve(world.size());
    for (const tessark::Xform3f &xform : world) {
        out.push_back(to_transform(xform));
    }
    return out;
}

// Uses parser without a null check, so it must run after a model has been loaded. It must also run
// before build_hitboxes, which hangs its nodes on the skeleton made here.
void TessarkMDL::build_skeleton() {
    const std::vector<tessark::ParsedBone> &bones = parser->get_data().bones;
    if (bones.empty()) {
        return;
    }
    skeleton = memnew(Skeleton3D);
    skeleton->set_name("Skeleton3D");
    add_child(skeleton);

    // Names are valid and unique, so bone i gets index i.
    const std::vector<std::string> names = tessark::skeleton_bone_names(bones);
    for (size_t i = 0; i < bones.size(); ++i) {
        const int32_t index = skeleton->add_bone(file_text(names[i]));
        // A negative parent marks a root, and such a bone simply keeps the unparented state that
        // add_bone gives it.
        const int parent = tessark::effective_parent(bones, i);
        if (parent >= 0) {
            skeleton->set_bone_parent(index, parent);
        }
    }
    const tessark::ParsedAnimFrame rest = tessark::rest_frame(bones);
    for (size_t i = 0; i < bones.size(); ++i) {
        skeleton->set_bone_rest(static_cast<int32_t>(i), compute_bone_transform(static_cast<int>(i), rest));
    }
    // Setting a rest does not move a bone's current pose, so the poses are reset to the rests once
    // all of them are in place.
    skeleton->reset_bone_poses();
    rest_bone_world = compute_bone_world_transforms(rest);
}

void TessarkMDL::build_hitboxes() {
    const tessark::MDLData &data = parser->get_data();
    if (data.hitboxes.empty() || skeleton == nullptr) {
        return;
    }
    for (size_t i = 0; i < data.hitboxes.size(); ++i) {
        const tessark::ParsedHitbox &hitbox = data.hitboxes[i];
        // With three records of which the second names a bad bone, the nodes are Hitbox_0 and
        // Hitbox_2, and the message at the end still says 3.
        if (!in_range(data.bones, hitbox.bone)) {
            continue; // still counted, and later names keep their record index
        }
        BoneAttachment3D *attachment = memnew(BoneAttachment3D);
        attachment->set_name(numbered("Hitbox_", static_cast<int64_t>(i)));
        skeleton->add_child(attachment);
        // Set after add_child, so the attachment already has the skeleton as its parent when the
        // index is matched to a bone.
        attachment->set_bone_idx(hitbox.bone);

        Area3D *area = memnew(Area3D);
        area->set_name("Area");
        // The area looks for nothing itself (mask 0, no monitoring), yet stays detectable to
        // whatever scans HITBOX_LAYER.
        area->set_collision_layer(HITBOX_LAYER);
        area->set_collision_mask(0);
        area->set_monitoring(false);
        area->set_monitorable(true);
        const int group = tessark::hitbox_group(hitbox, data.bones[static_cast<size_t>(hitbox.bone)].name);
        area->set_meta("hitbox_group", group);
        attachment->add_child(area);

        const tessark::HitboxBox box = tessark::hitbox_box(hitbox, scale_factor);
        Ref<BoxShape3D> shape;
        shape.instantiate();
        shape->set_size(to_vector(box.size));
        CollisionShape3D *shape_node = memnew(CollisionShape3D);
        shape_node->set_name("Shape");
        shape_node->set_shape(shape);
        // A BoxShape3D is centred on its own origin, so the node's transform carries the offset.
        // The identity basis keeps the box aligned with the bone's axes.
        shape_node->set_transform(Transform3D(Basis(), to_vector(box.centre)));
        area->add_child(shape_node);
    }
    UtilityFunctions::print("[Tessark] Built ", static_cast<int64_t>(data.hitboxes.size()), " hitboxes");
}

} // namespace godot
