/*
 * Walks the node tree of one built model, reports each unsound value as a test failure and counts
 * what it met. check_model starts at the model, goes through skeleton, hitboxes and meshes, then
 * the animations, and hands each mesh instance to check_instance. Both add to the same Summary. A
 * missing skeleton or animation player is no failure and only leaves its counts at zero, so a
 * caller that expects one has to look at the counts.
 */
#pragma once

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/bone_attachment3d.hpp>
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/quaternion.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include "build_test_helpers.h"

namespace mdl_build_tests {

// Walks everything one build made beneath a model node, checking that every value the
// engine holds is sound: finite transforms, boxes, vertices and keys, indices in range.

inline bool finite(const godot::Vector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline bool finite(const godot::Transform3D &t) {
    return finite(t.basis.rows[0]) && finite(t.basis.rows[1]) && finite(t.basis.rows[2]) && finite(t.origin);
}

// What one built model holds, checked for sound values on the way.
struct Summary {
    int bones = 0;
    int hitboxes = 0;
    int instances = 0;
    int surfaces = 0;
    int animations = 0;
    int tracks = 0;
};

// Returns void because fatal ASSERT checks are only allowed in such functions; the counts go back
// through the reference. A failed ASSERT ends the check of this instance, and the caller carries
// on with the next child.
inline void check_instance(godot::MeshInstance3D *instance, int bone_count, Summary &summary, const std::string &what) {
    ++summary.instances;
    // The conversion yields an invalid reference if the mesh is of another class, so the next
    // check covers both a missing and a wrong mesh.
    const godot::Ref<godot::ArrayMesh> mesh = instance->get_mesh();
    ASSERT_TRUE(mesh.is_valid()) << what;
    ASSERT_GT(mesh->get_surface_count(), 0) << what;
    for (int32_t s = 0; s < mesh->get_surface_count(); ++s) {
        ++summary.surfaces;
        const godot::Array arrays = mesh->surface_get_arrays(s);
        const godot::PackedVector3Array positions = arrays[godot::Mesh::ARRAY_VERTEX];
        const godot::PackedVector3Array normals = arrays[godot::Mesh::ARRAY_NORMAL];
        const godot::PackedVector2Array uvs = arrays[godot::Mesh::ARRAY_TEX_UV];
        const godot::PackedInt32Array indices = arrays[godot::Mesh::ARRAY_INDEX];
        ASSERT_GT(positions.size(), 0) << what;
        EXPECT_EQ(normals.size(), positions.size()) << what;
        EXPECT_EQ(uvs.size(), positions.size()) << what;
        // The indices form a plain triangle list, three to a triangle.
        EXPECT_EQ(indices.size() % 3, 0) << what;
        for (int64_t i = 0; i < positions.size(); ++i) {
            ASSERT_TRUE(finite(positions[i]) && finite(normals[i])) << what << " vertex " << i;
            ASSERT_TRUE(std::isfinite(uvs[i].x) && std::isfinite(uvs[i].y)) << what << " vertex " << i;
        }
        for (int64_t i = 0; i < indices.size(); ++i) {
            ASSERT_TRUE(indices[i] >= 0 && indices[i] < positions.size()) << what << " index " << i;
        }
        // Without bones there is nothing for a vertex to refer to, so the bone array is left
        // unread.
        if (bone_count > 0) {
            const godot::PackedInt32Array bones = arrays[godot::Mesh::ARRAY_BONES];
            // Each vertex has four bone slots, so 3 vertices need 12 entries. Unused slots must
            // hold a valid bone index too, since the loop checks them all.
            ASSERT_EQ(bones.size(), 4 * positions.size()) << what;
            for (int64_t i = 0; i < bones.size(); ++i) {
                ASSERT_TRUE(bones[i] >= 0 && bones[i] < bone_count) << what << " bone " << i;
            }
        }
    }
}

inline Summary check_model(godot::Node *model, const std::string &what) {
    Summary summary;
    auto *skeleton = typed_child<godot::Skeleton3D>(model, "Skeleton3D");
    // Meshes and hitboxes hang beneath the skeleton when there is one, and meshes directly beneath
    // the model otherwise.
    const godot::Node *mesh_parent = skeleton != nullptr ? static_cast<godot::Node *>(skeleton) : model;
    if (skeleton != nullptr) {
        summary.bones = skeleton->get_bone_count();
        for (int32_t b = 0; b < summary.bones; ++b) {
            EXPECT_TRUE(finite(skeleton->get_bone_rest(b))) << what << " bone " << b;
            const int32_t parent = skeleton->get_bone_parent(b);
            // A parent must come before its child, with -1 marking a root. This also rules out
            // loops: bone 3 may hang from 0, 1 or 2, but not from itself or bone 4.
            EXPECT_TRUE(parent >= -1 && parent < b) << what << " bone " << b;
        }
    }
    for (int32_t i = 0; i < mesh_parent->get_child_count(); ++i) {
        godot::Node *child = mesh_parent->get_child(i);
        if (auto *attachment = godot::Object::cast_to<godot::BoneAttachment3D>(child)) {
            ++summary.hitboxes;
            // A model without a skeleton has a bone count of 0, so any attachment found there
            // fails this range.
            EXPECT_TRUE(attachment->get_bone_idx() >= 0 && attachment->get_bone_idx() < summary.bones) << what;
            auto *area = typed_child<godot::Area3D>(attachment, "Area");
            EXPECT_NE(area, nullptr) << what;
            // A missing area gives a null shape, so the walk records failures instead of following
            // a null pointer.
            auto *shape = area != nullptr ? typed_child<godot::CollisionShape3D>(area, "Shape") : nullptr;
            EXPECT_NE(shape, nullptr) << what;
            if (shape != nullptr) {
                const godot::Ref<godot::BoxShape3D> box = shape->get_shape();
                // The validity test has to come first, since the size is read through the
                // reference.
                EXPECT_TRUE(box.is_valid() && finite(box->get_size()) && finite(shape->get_transform())) << what;
            }
        } else if (auto *instance = godot::Object::cast_to<godot::MeshInstance3D>(child)) {
            check_instance(instance, summary.bones, summary, what + " " + name_of(child));
        }
    }
    if (auto *player = typed_child<godot::AnimationPlayer>(model, "AnimationPlayer")) {
        const godot::Ref<godot::AnimationLibrary> library = player->get_animation_library(godot::StringName());
        const godot::TypedArray<godot::StringName> names = library->get_animation_list();
        for (int64_t i = 0; i < names.size(); ++i) {
            ++summary.animations;
            const godot::Ref<godot::Animation> animation = library->get_animation(godot::StringName(names[i]));
            // A length of zero or less fails here, as do NaN and infinity.
            EXPECT_TRUE(std::isfinite(animation->get_length()) && animation->get_length() > 0.0f) << what;
            // Two tracks per bone, one holding vectors and one quaternions as the key check below
            // tells them apart: 4 bones give 8 tracks in each animation.
            EXPECT_EQ(animation->get_track_count(), 2 * summary.bones) << what;
            summary.tracks += animation->get_track_count();
            for (int32_t t = 0; t < animation->get_track_count(); ++t) {
                for (int32_t k = 0; k < animation->track_get_key_count(t); ++k) {
                    const godot::Variant value = animation->track_get_key_value(t, k);
                    // The stored type decides how a key is read; whatever is not a vector is taken
                    // as a quaternion.
                    if (value.get_type() == godot::Variant::VECTOR3) {
                        EXPECT_TRUE(finite(godot::Vector3(value))) << what;
                    } else {
                        const godot::Quaternion q = value;
                        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
                                    std::isfinite(q.w))
                            << what;
                    }
                }
            }
        }
    }
    return summary;
}

} // namespace mdl_build_tests
