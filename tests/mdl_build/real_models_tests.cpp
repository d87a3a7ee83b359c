#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
#include <godot_cpp/classes/standard_material3d.hpp>
#include <godot_cpp/classes/base_material3d.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/quaternion.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include "build_test_helpers.h"

namespace mdl_build_tests {
namespace {

using godot::Ref;

bool finite(const godot::Vector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool finite(const godot::Transform3D &t) {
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

void check_instance(godot::MeshInstance3D *instance, int bone_count, Summary &summary, const std::string &what) {
    ++summary.instances;
    const Ref<godot::ArrayMesh> mesh = instance->get_mesh();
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
        EXPECT_EQ(indices.size() % 3, 0) << what;
        for (int64_t i = 0; i < positions.size(); ++i) {
            ASSERT_TRUE(finite(positions[i]) && finite(normals[i])) << what << " vertex " << i;
            ASSERT_TRUE(std::isfinite(uvs[i].x) && std::isfinite(uvs[i].y)) << what << " vertex " << i;
        }
        for (int64_t i = 0; i < indices.size(); ++i) {
            ASSERT_TRUE(indices[i] >= 0 && indices[i] < positions.size()) << what << " index " << i;
        }
        if (bone_count > 0) {
            const godot::PackedInt32Array bones = arrays[godot::Mesh::ARRAY_BONES];
            ASSERT_EQ(bones.size(), 4 * positions.size()) << what;
            for (int64_t i = 0; i < bones.size(); ++i) {
                ASSERT_TRUE(bones[i] >= 0 && bones[i] < bone_count) << what << " bone " << i;
            }
        }
    }
}

Summary check_model(godot::Node *model, const std::string &what) {
    Summary summary;
    auto *skeleton = typed_child<godot::Skeleton3D>(model, "Skeleton3D");
    const godot::Node *mesh_parent = skeleton != nullptr ? static_cast<godot::Node *>(skeleton) : model;
    if (skeleton != nullptr) {
        summary.bones = skeleton->get_bone_count();
        for (int32_t b = 0; b < summary.bones; ++b) {
            EXPECT_TRUE(finite(skeleton->get_bone_rest(b))) << what << " bone " << b;
            const int32_t parent = skeleton->get_bone_parent(b);
            EXPECT_TRUE(parent >= -1 && parent < b) << what << " bone " << b;
        }
    }
    for (int32_t i = 0; i < mesh_parent->get_child_count(); ++i) {
        godot::Node *child = mesh_parent->get_child(i);
        if (auto *attachment = godot::Object::cast_to<godot::BoneAttachment3D>(child)) {
            ++summary.hitboxes;
            EXPECT_TRUE(attachment->get_bone_idx() >= 0 && attachment->get_bone_idx() < summary.bones) << what;
            auto *area = typed_child<godot::Area3D>(attachment, "Area");
            EXPECT_NE(area, nullptr) << what;
            auto *shape = area != nullptr ? typed_child<godot::CollisionShape3D>(area, "Shape") : nullptr;
            EXPECT_NE(shape, nullptr) << what;
            if (shape != nullptr) {
                const Ref<godot::BoxShape3D> box = shape->get_shape();
                EXPECT_TRUE(box.is_valid() && finite(box->get_size()) && finite(shape->get_transform())) << what;
            }
        } else if (auto *instance = godot::Object::cast_to<godot::MeshInstance3D>(child)) {
            check_instance(instance, summary.bones, summary, what + " " + name_of(child));
        }
    }
    if (auto *player = typed_child<godot::AnimationPlayer>(model, "AnimationPlayer")) {
        const Ref<godot::AnimationLibrary> library = player->get_animation_library(godot::StringName());
        const godot::TypedArray<godot::StringName> names = library->get_animation_list();
        for (int64_t i = 0; i < names.size(); ++i) {
            ++summary.animations;
            const Ref<godot::Animation> animation = library->get_animation(godot::StringName(names[i]));
            EXPECT_TRUE(std::isfinite(animation->get_length()) && animation->get_length() > 0.0f) << what;
            EXPECT_EQ(animation->get_track_count(), 2 * summary.bones) << what;
            summary.tracks += animation->get_track_count();
            for (int32_t t = 0; t < animation->get_track_count(); ++t) {
                for (int32_t k = 0; k < animation->track_get_key_count(t); ++k) {
                    const godot::Variant value = animation->track_get_key_value(t, k);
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

TEST_F(ModelBuildTest, EveryRealModelBuildsWithSoundValues) {
    SKIP_WITHOUT_FIXTURES();
    struct Case {
        const char *file;
        int bones, hitboxes, instances, surfaces, animations;
    };
    // man.mdl keeps its textures in manT.mdl: it builds its meshes without materials, and
    // manT.mdl, textures only, builds nothing but remembers its materials.
    const std::vector<Case> cases = {
        {"alpha_test.mdl", 1, 1, 1, 1, 1},      {"blend_additive.mdl", 1, 0, 1, 2, 1},
        {"chrome_sphere.mdl", 1, 1, 1, 1, 1},   {"duplicate_bodyparts.mdl", 1, 0, 9, 9, 1},
        {"man.mdl", 8, 6, 4, 5, 3},             {"manT.mdl", 0, 0, 0, 0, 0},
        {"multiple_roots.mdl", 19, 0, 1, 1, 1}, {"unnamed_bones.mdl", 9, 0, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        godot::TessarkMDL *model = memnew(godot::TessarkMDL);
        const std::string path = testsupport::fixture_path(std::string("models/") + c.file);
        ASSERT_EQ(model->load_mdl(godot::String::utf8(path.c_str())), godot::OK);
        model->build_model();
        model->set_skin(model->get_skin_count() - 1);
        const Summary summary = check_model(model, c.file);
        EXPECT_EQ(summary.bones, c.bones);
        EXPECT_EQ(summary.hitboxes, c.hitboxes);
        EXPECT_EQ(summary.instances, c.instances);
        EXPECT_EQ(summary.surfaces, c.surfaces);
        EXPECT_EQ(summary.animations, c.animations);
        memdelete(model);
    }
}

class RealModelTest : public ModelBuildTest {
protected:
    void SetUp() override {
        ModelBuildTest::SetUp();
        if (!testsupport::fixtures_available()) {
            GTEST_SKIP() << "real sample files not found at " << testsupport::fixtures_dir();
        }
    }
    void build_fixture(const char *file) {
        const std::string path = testsupport::fixture_path(std::string("models/") + file);
        ASSERT_EQ(node->load_mdl(godot::String::utf8(path.c_str())), godot::OK);
        standin::clear_log();
        node->build_model();
    }
};

TEST_F(RealModelTest, ManBuildsItsBodyAndHeadsWithoutMaterials) {
    build_fixture("man.mdl");
    EXPECT_EQ(printed(), (std::vector<std::string>{"[Tessark] Built 6 hitboxes", "[Tessark] Built 3 animations"}));
    auto *skeleton = typed_child<godot::Skeleton3D>(node, "Skeleton3D");
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(child_names(skeleton), (std::vector<std::string>{"Hitbox_0", "Hitbox_1", "Hitbox_2", "Hitbox_3",
                                                               "Hitbox_4", "Hitbox_5", "studio", "heads",
                                                               "heads_1", "heads_2"}));
    // The neck's hitbox is stored as group 1; no bone is named like a head.
    const std::vector<int64_t> groups = {4, 5, 2, 1, 6, 7};
    for (size_t i = 0; i < groups.size(); ++i) {
        auto *area = typed_child<godot::Area3D>(skeleton->get_child(static_cast<int32_t>(i)), "Area");
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(static_cast<int64_t>(area->get_meta("hitbox_group")), groups[i]) << i;
    }
    const std::vector<bool> visible = {true, true, false, false};
    for (size_t i = 0; i < visible.size(); ++i) {
        auto *instance = godot::Object::cast_to<godot::MeshInstance3D>(skeleton->get_child(static_cast<int32_t>(6 + i)));
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->is_visible(), visible[i]) << i;
        // Its textures live in manT.mdl: no material anywhere, and no skin family to apply.
        const Ref<godot::ArrayMesh> mesh = instance->get_mesh();
        for (int32_t s = 0; s < mesh->get_surface_count(); ++s) {
            EXPECT_TRUE(mesh->surface_get_material(s).is_null()) << i;
        }
        node->set_skin(0);
        EXPECT_TRUE(instance->get_active_material(0).is_null()) << i;
    }
    const Ref<godot::AnimationLibrary> library =
        typed_child<godot::AnimationPlayer>(node, "AnimationPlayer")->get_animation_library(godot::StringName());
    const godot::TypedArray<godot::StringName> names = library->get_animation_list();
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(utf8(godot::String(godot::StringName(names[0]))), "arms_up");
    EXPECT_EQ(utf8(godot::String(godot::StringName(names[1]))), "reference");
    EXPECT_EQ(utf8(godot::String(godot::StringName(names[2]))), "walk");
    const Ref<godot::Animation> walk = library->get_animation("walk");
    EXPECT_EQ(walk->get_loop_mode(), godot::Animation::LOOP_LINEAR);
    EXPECT_FLOAT_EQ(walk->get_length(), 26.0f / 30.0f);
    EXPECT_EQ(walk->track_get_key_count(0), 26);
    EXPECT_EQ(utf8(godot::String(walk->track_get_path(14))), "Skeleton3D:Neck");
}

TEST_F(RealModelTest, RepeatedBodyPartNamesKeepTheFirstHolder) {
    build_fixture("duplicate_bodyparts.mdl");
    auto *skeleton = typed_child<godot::Skeleton3D>(node, "Skeleton3D");
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->get_child_count(), 9);
    // Each name's first holder keeps it; the engine renames the later ones.
    const std::vector<std::string> names = child_names(skeleton);
    const std::vector<std::string> kept = {"Bodypart", "Bodypart_1", "Bodypart_2", "Bodypart1", "Bodypart2",
                                           "Bodypart_4"};
    for (const std::string &name : kept) {
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
    EXPECT_EQ(names[0], "Bodypart");
    EXPECT_EQ(names[3], "Bodypart1");
}

TEST_F(RealModelTest, UnnamedBonesAreAnimatedThroughTheirSkeletonNames) {
    build_fixture("unnamed_bones.mdl");
    auto *skeleton = typed_child<godot::Skeleton3D>(node, "Skeleton3D");
    ASSERT_NE(skeleton, nullptr);
    const std::vector<std::string> names = {"bone_0", "bone_1", "bone_2", "Bone_3", "bone_4",
                                            "Bone_2", "Bone_5", "bone_7", "bone_8"};
    const Ref<godot::Animation> idle = typed_child<godot::AnimationPlayer>(node, "AnimationPlayer")
                                           ->get_animation_library(godot::StringName())
                                           ->get_animation("idle");
    ASSERT_TRUE(idle.is_valid());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(skeleton->find_bone(godot::String(names[i].c_str())), static_cast<int32_t>(i)) << names[i];
        EXPECT_EQ(skeleton->get_bone_parent(static_cast<int32_t>(i)), static_cast<int32_t>(i) - 1) << names[i];
        EXPECT_EQ(utf8(godot::String(idle->track_get_path(static_cast<int32_t>(2 * i)))), "Skeleton3D:" + names[i]);
    }
}

TEST_F(RealModelTest, MaterialsFollowTheTextureFlags) {
    struct Case {
        const char *file;
        int surfaces;
        float metallic;
        godot::BaseMaterial3D::BlendMode blend;
    };
    const std::vector<Case> cases = {
        {"alpha_test.mdl", 1, 0.0f, godot::BaseMaterial3D::BLEND_MODE_MIX},
        {"chrome_sphere.mdl", 1, 0.8f, godot::BaseMaterial3D::BLEND_MODE_MIX},
        {"blend_additive.mdl", 2, 0.0f, godot::BaseMaterial3D::BLEND_MODE_ADD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        memdelete(node);
        node = memnew(godot::TessarkMDL);
        build_fixture(c.file);
        auto *instance = typed_child<godot::MeshInstance3D>(typed_child<godot::Skeleton3D>(node, "Skeleton3D"), "studio");
        ASSERT_NE(instance, nullptr);
        const Ref<godot::ArrayMesh> mesh = instance->get_mesh();
        ASSERT_EQ(mesh->get_surface_count(), c.surfaces);
        for (int32_t s = 0; s < c.surfaces; ++s) {
            const Ref<godot::StandardMaterial3D> material = mesh->surface_get_material(s);
            ASSERT_TRUE(material.is_valid());
            EXPECT_TRUE(material->get_texture(godot::BaseMaterial3D::TEXTURE_ALBEDO).is_valid());
            EXPECT_FLOAT_EQ(material->get_metallic(), c.metallic);
            EXPECT_EQ(material->get_blend_mode(), c.blend);
            EXPECT_EQ(material->get_transparency(), godot::BaseMaterial3D::TRANSPARENCY_DISABLED);
        }
    }
}

} // namespace
} // namespace mdl_build_tests
