/*
 * Builds sample .mdl files read from disk and compares the node tree they give with values known
 * for each file. A file goes through load_mdl and then build_model, and the tests walk from the
 * model node to its Skeleton3D, to the hitboxes and mesh instances below that, and to the
 * AnimationPlayer. The first test makes its own model for each file; the later ones use the
 * fixture's node, which build_fixture loads and builds. Where the samples are not on disk, the
 * tests are skipped.
 */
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
#include "built_model_check.h"

namespace mdl_build_tests {
namespace {

using godot::Ref;

// Compares the counts for each sample and leaves the values themselves to check_model, which also
// gathers the counts. The expected numbers are exact, so a bone, surface or animation that is
// dropped or built twice fails the file it came from.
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
    // A new model for each file keeps the nodes of one build out of the next file's counts.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        godot::TessarkMDL *model = memnew(godot::TessarkMDL);
        const std::string path = testsupport::fixture_path(std::string("models/") + c.file);
        ASSERT_EQ(model->load_mdl(godot::String::utf8(path.c_str())), godot::OK);
        model->build_model();
        // The last skin is selected before the check, so check_model sees the tree as it stands
        // after a skin change and not as first built.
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

// Base for the tests that build a named sample into the fixture's node. A skip raised in SetUp
// keeps the test body from running, so the bodies can take the samples as present.
class RealModelTest : public ModelBuildTest {
protected:
    void SetUp() override {
        ModelBuildTest::SetUp();
        if (!testsupport::fixtures_available()) {
            GTEST_SKIP() << "real sample files not found at " << testsupport::fixtures_dir();
        }
    }
    // Loads a sample into `node` and builds it. The log is cleared between the two steps, so that
    // printed() gives the lines of the build without those of the load.
    void build_fixture(const char *file) {
        const std::string path = testsupport::fixture_path(std::string("models/") + file);
        ASSERT_EQ(node->load_mdl(godot::String::utf8(path.c_str())), godot::OK);
        standin::clear_log();
        node->build_model();
    }
};

// The skeleton's children come in a fixed order: six hitboxes at 0 to 5, then four mesh instances
// at 6 to 9. The loops below rely on it when they turn an index into a child.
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
    // The studio mesh and the first of the three heads are shown; the other two heads are built
    // but hidden. Entry i belongs to child 6 + i, so entry 2 is heads_1.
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
        // Choosing a skin must not bring a material in either. get_active_material also takes
        // overrides on the instance into account, which the look at the mesh's own surfaces above
        // would miss.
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
    // Looping: 26 keys, the last of them at the end.
    EXPECT_FLOAT_EQ(walk->get_length(), 25.0f / 30.0f);
    // 26 keys have 25 steps between them, so at 30 a second the length is 25 / 30 and not 26 / 30.
    // Key 25 is the last and must fall on that length.
    EXPECT_EQ(walk->track_get_key_count(0), 26);
    EXPECT_DOUBLE_EQ(walk->track_get_key_time(0, 25), walk->get_length());
    // Bone i has its first track at 2 * i, so track 14 belongs to bone 7, the last of the eight.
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
    // A count of 0 would mean that the name was lost, and 2 that siblings share it. The names made
    // up for the other three children are not compared.
    for (const std::string &name : kept) {
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
    EXPECT_EQ(names[0], "Bodypart");
    EXPECT_EQ(names[3], "Bodypart1");
}

// The nine bones form a single chain, and their names differ in places by case alone: bone_2 is
// bone 2, while Bone_2 is bone 5. A lookup that ignored case would give the wrong index.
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
        // The track path must use the name the skeleton holds, or the player would not find the
        // bone. For i = 5 this reads track 10 and expects "Skeleton3D:Bone_2".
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
        // build_fixture works on `node`, so each file gets a new one; otherwise typed_child could
        // find the skeleton of the file before.
        memdelete(node);
        node = memnew(godot::TessarkMDL);
        build_fixture(c.file);
        auto *instance = typed_child<godot::MeshInstance3D>(typed_child<godot::Skeleton3D>(node, "Skeleton3D"), "studio");
        ASSERT_NE(instance, nullptr);
        const Ref<godot::ArrayMesh> mesh = instance->get_mesh();
        ASSERT_EQ(mesh->get_surface_count(), c.surfaces);
        for (int32_t s = 0; s < c.surfaces; ++s) {
            // The Ref becomes null when the surface has no material or one of another class, so
            // the assertion below covers both.
            const Ref<godot::StandardMaterial3D> material = mesh->surface_get_material(s);
            ASSERT_TRUE(material.is_valid());
            EXPECT_TRUE(material->get_texture(godot::BaseMaterial3D::TEXTURE_ALBEDO).is_valid());
            EXPECT_FLOAT_EQ(material->get_metallic(), c.metallic);
            EXPECT_EQ(material->get_blend_mode(), c.blend);
            // Transparency stays disabled for all three samples, including the alpha-tested and
            // the additive one; the additive one differs from the others by its blend mode.
            EXPECT_EQ(material->get_transparency(), godot::BaseMaterial3D::TRANSPARENCY_DISABLED);
        }
    }
}

} // namespace
} // namespace mdl_build_tests
