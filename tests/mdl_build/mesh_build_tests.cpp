/*
 * Builds model nodes from model files written in memory and checks the Godot objects that come
 * out: mesh surfaces and their arrays, materials, node names and skin switching. A test describes
 * a model with a writer, turns it into bytes and hands these to load_and_build, after which the
 * fixture's node holds the children to inspect. Skins are switched by calling set_skin on that
 * same node, so the build has to come first. Some tests build twice on one node, and what the
 * earlier build made stays beneath it. Expected positions use the mapping model (x, y, z) to
 * engine (x, z, -y) and a scale of 0.025 unless a test sets another.
 */
#include <string>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/base_material3d.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/classes/standard_material3d.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "build_test_helpers.h"

namespace mdl_build_tests {
namespace {

using godot::ArrayMesh;
using godot::Material;
using godot::Mesh;
using godot::MeshInstance3D;
using godot::Ref;
using godot::StandardMaterial3D;

std::vector<int32_t> ints(const godot::PackedInt32Array &a) { return std::vector<int32_t>(a.ptr(), a.ptr() + a.size()); }

// get_mesh returns the base class, and the conversion to Ref<ArrayMesh> is a checked cast: a mesh
// of another class would give a null reference.
Ref<ArrayMesh> mesh_of(MeshInstance3D *instance) { return instance->get_mesh(); }

// Two textures (the second chrome and additive), one bone, and one body part whose first
// sub-model has two meshes.
MDLWriter textured_model() {
    MDLWriter writer;
    MDLTestBone root;
    root.name = "root";
    // The third value lifts the bone by 8 along model z. At the usual scale this is the height of
    // 8 * 0.025 = 0.2 that later tests look for.
    root.value = {{0, 0, 8, 0, 0, 0}};
    writer.bones = {root};
    writer.textures = {small_texture("plain.bmp"), small_texture("shiny.bmp", 0x02 | 0x20)};
    MDLTestSubModel model = strip_submodel("body", 4);
    // The strip of four corners gives two triangles, the strip of three below gives one. Here s
    // and t are in texels, so 2 on a texture 2 wide ends up as 1.
    model.meshes = {strip_mesh(0, {at(0, 0, 0), at(1, 2, 0), at(2, 0, 2), at(3, 2, 2)}),
                    strip_mesh(1, {at(0), at(1), at(2)})};
    writer.bodyparts = {MDLTestBodyPart{"studio", {model}}};
    return writer;
}

TEST_F(ModelBuildTest, TexturesBecomeMaterialsInTextureOrder) {
    load_and_build(textured_model().build(), "build_materials.mdl");
    auto *skeleton = typed_child<godot::Skeleton3D>(node, "Skeleton3D");
    ASSERT_NE(skeleton, nullptr);
    auto *instance = typed_child<MeshInstance3D>(skeleton, "studio");
    ASSERT_NE(instance, nullptr);
    const Ref<ArrayMesh> mesh = mesh_of(instance);
    ASSERT_EQ(mesh->get_surface_count(), 2);

    const Ref<StandardMaterial3D> plain = mesh->surface_get_material(0);
    const Ref<StandardMaterial3D> shiny = mesh->surface_get_material(1);
    ASSERT_TRUE(plain.is_valid());
    ASSERT_TRUE(shiny.is_valid());
    // These checks hold for both materials: the second texture's flags may change only what is
    // compared after the loop. Even the additive material keeps transparency disabled.
    for (const Ref<StandardMaterial3D> &material : {plain, shiny}) {
        EXPECT_EQ(material->get_texture_filter(), godot::BaseMaterial3D::TEXTURE_FILTER_NEAREST);
        EXPECT_EQ(material->get_shading_mode(), godot::BaseMaterial3D::SHADING_MODE_PER_PIXEL);
        EXPECT_EQ(material->get_transparency(), godot::BaseMaterial3D::TRANSPARENCY_DISABLED);
        const Ref<godot::ImageTexture> texture = material->get_texture(godot::BaseMaterial3D::TEXTURE_ALBEDO);
        ASSERT_TRUE(texture.is_valid());
        const Ref<godot::Image> image = texture->get_image();
        ASSERT_TRUE(image.is_valid());
        EXPECT_EQ(image->get_width(), 2);
        EXPECT_EQ(image->get_height(), 2);
        EXPECT_EQ(image->get_format(), godot::Image::FORMAT_RGBA8);
        EXPECT_TRUE(image->has_mipmaps());
        // Pixel 3 is palette index 255: opaque, with its palette colour.
        const godot::Color last = image->get_pixel(1, 1);
        EXPECT_FLOAT_EQ(last.r, 1.0f);
        EXPECT_FLOAT_EQ(last.g, 0.0f);
        EXPECT_FLOAT_EQ(last.a, 1.0f);
    }
    EXPECT_EQ(plain->get_metallic(), 0.0f);
    EXPECT_EQ(plain->get_blend_mode(), godot::BaseMaterial3D::BLEND_MODE_MIX);
    EXPECT_FLOAT_EQ(shiny->get_metallic(), 0.8f);
    EXPECT_FLOAT_EQ(shiny->get_specular(), 0.8f);
    EXPECT_EQ(shiny->get_blend_mode(), godot::BaseMaterial3D::BLEND_MODE_ADD);
}

TEST_F(ModelBuildTest, SkinnedSurfacesCarryWeldedArraysInBindPose) {
    load_and_build(textured_model().build(), "build_arrays.mdl");
    auto *skeleton = typed_child<godot::Skeleton3D>(node, "Skeleton3D");
    ASSERT_NE(skeleton, nullptr);
    auto *instance = typed_child<MeshInstance3D>(skeleton, "studio");
    ASSERT_NE(instance, nullptr);
    // The instance is a direct child of the skeleton it follows, so the relative path is simply
    // its parent.
    EXPECT_EQ(utf8(godot::String(instance->get_skeleton_path())), "..");
    EXPECT_TRUE(instance->is_visible());
    const Ref<ArrayMesh> mesh = mesh_of(instance);
    ASSERT_EQ(mesh->get_surface_count(), 2);
    EXPECT_EQ(mesh->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);

    const godot::Array arrays = mesh->surface_get_arrays(0);
    ASSERT_EQ(arrays.size(), Mesh::ARRAY_MAX);
    const godot::PackedVector3Array positions = arrays[Mesh::ARRAY_VERTEX];
    const godot::PackedVector3Array normals = arrays[Mesh::ARRAY_NORMAL];
    const godot::PackedVector2Array uvs = arrays[Mesh::ARRAY_TEX_UV];
    const godot::PackedInt32Array indices = arrays[Mesh::ARRAY_INDEX];
    const godot::PackedInt32Array bones = arrays[Mesh::ARRAY_BONES];
    const godot::PackedFloat32Array weights = arrays[Mesh::ARRAY_WEIGHTS];
    // A strip of four corners: two triangles over four distinct corners.
    ASSERT_EQ(positions.size(), 4);
    // Every second triangle of a strip swaps two corners to keep the winding the same: corners 0
    // to 3 give 0, 1, 2 and then 2, 1, 3 instead of 1, 2, 3.
    EXPECT_EQ(ints(indices), (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));
    // Vertex 3 at model (3, 1, 0) plus the root's rest offset of 8 up, scaled by 0.025.
    EXPECT_NEAR(positions[3].x, 0.075f, 1e-6f);
    // The bone's offset is scaled together with the vertex: (0 + 8) * 0.025 = 0.2. Model y of 1
    // becomes engine z, -1 * 0.025 = -0.025.
    EXPECT_NEAR(positions[3].y, 0.2f, 1e-6f);
    EXPECT_NEAR(positions[3].z, -0.025f, 1e-6f);
    EXPECT_NEAR(normals[3].y, 1.0f, 1e-6f);
    // s and t were divided by the 2 x 2 texture's size by the reader.
    EXPECT_EQ(uvs[3].x, 1.0f);
    EXPECT_EQ(uvs[3].y, 1.0f);
    // Four vertices with four slots each. A vertex follows a single bone, so its first weight is 1
    // and the next is 0.
    EXPECT_EQ(bones.size(), 16);
    EXPECT_EQ(weights.size(), 16);
    EXPECT_EQ(weights[0], 1.0f);
    EXPECT_EQ(weights[1], 0.0f);
    // The engine makes tangents for surfaces that give normals without them.
    EXPECT_EQ(godot::PackedFloat32Array(arrays[Mesh::ARRAY_TANGENT]).size(), 16);
    // Slots the build does not fill have to stay nil, not hold empty arrays.
    for (int slot : {Mesh::ARRAY_COLOR, Mesh::ARRAY_TEX_UV2, Mesh::ARRAY_CUSTOM0}) {
        EXPECT_EQ(arrays[slot].get_type(), godot::Variant::NIL) << slot;
    }
}

TEST_F(ModelBuildTest, InstancesAreNamedAfterTheirBodyPartAndOnlyTheFirstSubModelShows) {
    MDLWriter writer;
    auto drawn = [](const std::string &name) {
        MDLTestSubModel model = strip_submodel(name, 3);
        model.meshes = {strip_mesh(0, {at(0), at(1), at(2)})};
        return model;
    };
    // This one sits at index 2 to leave a gap: the sub-model after it is still numbered 3, giving
    // bodypart2_3. In the same way the body part without sub-models uses up index 1, so the
    // nameless part after it is bodypart2.
    MDLTestSubModel undrawn = strip_submodel("blank", 3); // no meshes: no node
    writer.bodyparts = {
        MDLTestBodyPart{"head.top:left", {drawn("a"), drawn("b")}},
        MDLTestBodyPart{"empty", {}},
        MDLTestBodyPart{"", {drawn("c"), drawn("d"), undrawn, drawn("e")}},
    };
    // Godot does not accept '.' or ':' in node names, so both turn into underscores. Sub-models
    // after the first add their index as a suffix.
    load_and_build(writer.build(), "build_instance_names.mdl");
    // Without bones the instances sit directly under the model node.
    EXPECT_EQ(child_names(node), (std::vector<std::string>{"head_top_left", "head_top_left_1", "bodypart2",
                                                           "bodypart2_1", "bodypart2_3"}));
    // One entry for each expected child, in file order: true for sub-model 0 of a body part, false
    // for the others.
    const std::vector<bool> visible = {true, false, true, false, false};
    for (int32_t i = 0; i < node->get_child_count(); ++i) {
        auto *instance = godot::Object::cast_to<MeshInstance3D>(node->get_child(i));
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->is_visible(), visible[static_cast<size_t>(i)]) << i;
        EXPECT_TRUE(instance->get_skeleton_path().is_empty()) << i;
        // No textures: no material.
        EXPECT_TRUE(mesh_of(instance)->surface_get_material(0).is_null()) << i;
        const godot::Array arrays = mesh_of(instance)->surface_get_arrays(0);
        EXPECT_EQ(arrays[Mesh::ARRAY_BONES].get_type(), godot::Variant::NIL) << i;
        EXPECT_EQ(arrays[Mesh::ARRAY_WEIGHTS].get_type(), godot::Variant::NIL) << i;
    }
}

// Six textures, a skin table of two families of two references, and one sub-model whose
// meshes use skin references 0, 1 (all triangles dropped), 5 and 1.
MDLWriter skinned_model() {
    MDLWriter writer;
    for (int i = 0; i < 6; ++i) {
        writer.textures.push_back(small_texture("tex" + std::to_string(i)));
    }
    writer.num_skin_ref = 2;
    writer.num_skin_families = 2;
    // Families follow one another, so the entry for family f and reference r is at f * 2 + r.
    // Family 0 is {2, 3} and family 1 is {4, 1}; reference 1 in family 1 is entry 3, texture 1.
    // Reference 5 lies past the table but still names one of the six textures.
    writer.skin_table = {2, 3, 4, 1};
    MDLTestSubModel model = strip_submodel("body", 3);
    MDLTestSubModel second = strip_submodel("other", 3);
    // The second mesh loses its only triangle to vertex -1 and makes no surface, so the fourth
    // mesh lands on surface 2. Skin switching therefore has to go by the surface a mesh really
    // got, not by the mesh's index.
    model.meshes = {strip_mesh(0, {at(0), at(1), at(2)}),
                    strip_mesh(1, {at(0), at(1), MDLTestCorner{-1, 0, 0, 0}}), strip_mesh(5, {at(0), at(1), at(2)}),
                    strip_mesh(1, {at(2), at(1), at(0)})};
    second.meshes = {strip_mesh(1, {at(0), at(1), at(2)})};
    writer.bodyparts = {MDLTestBodyPart{"body", {model}}, MDLTestBodyPart{"gun", {second}}};
    return writer;
}

// The active material is the surface's override if it has one and the mesh's own material
// otherwise. The list tells what is shown, not where it comes from, so tests that care about the
// source read the override as well.
std::vector<Ref<Material>> materials_shown(MeshInstance3D *instance) {
    std::vector<Ref<Material>> out;
    for (int32_t s = 0; s < mesh_of(instance)->get_surface_count(); ++s) {
        out.push_back(instance->get_active_material(s));
    }
    return out;
}

TEST_F(ModelBuildTest, SurfacesTakeFamilyZeroMaterialsAndSkinsSwitchThem) {
    load_and_build(skinned_model().build(), "build_skins.mdl");
    auto *body = typed_child<MeshInstance3D>(node, "body");
    auto *gun = typed_child<MeshInstance3D>(node, "gun");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(gun, nullptr);
    const Ref<ArrayMesh> mesh = mesh_of(body);
    // The mesh whose triangles were all dropped takes no surface index.
    ASSERT_EQ(mesh->get_surface_count(), 3);

    // Material of each texture, as the build's family 0 gave them out.
    const Ref<Material> tex2 = mesh->surface_get_material(0); // skin ref 0 -> table 2
    const Ref<Material> tex5 = mesh->surface_get_material(1); // skin ref 5: past the table -> texture 5
    const Ref<Material> tex3 = mesh->surface_get_material(2); // skin ref 1 -> table 3
    ASSERT_TRUE(tex2.is_valid() && tex5.is_valid() && tex3.is_valid());
    EXPECT_FALSE(tex2 == tex5);
    EXPECT_FALSE(tex2 == tex3);

    // Family 1: skin ref 0 -> 4, skin ref 1 -> 1, skin ref 5 -> index 7 past the table -> texture 5.
    node->set_skin(1);
    const std::vector<Ref<Material>> body_family1 = materials_shown(body);
    ASSERT_EQ(body_family1.size(), 3u);
    // Read from the overrides, because the active material would fall back to the mesh's own one
    // if set_skin had done nothing.
    const Ref<Material> tex4 = body->get_surface_override_material(0);
    const Ref<Material> tex1 = body->get_surface_override_material(2);
    ASSERT_TRUE(tex4.is_valid() && tex1.is_valid());
    EXPECT_TRUE(body->get_surface_override_material(1) == tex5);
    // Comparing two Refs compares the objects they point to, so this also shows that both
    // instances share one material for a texture.
    EXPECT_TRUE(gun->get_surface_override_material(0) == tex1);
    EXPECT_FALSE(tex4 == tex2);
    EXPECT_FALSE(tex1 == tex3);

    // Family 0 again shows the build's own materials, now as overrides.
    node->set_skin(0);
    EXPECT_EQ(materials_shown(body), (std::vector<Ref<Material>>{tex2, tex5, tex3}));
    EXPECT_TRUE(body->get_surface_override_material(0) == tex2);
    EXPECT_TRUE(gun->get_surface_override_material(0) == tex3);

    // Families outside the header's count change nothing.
    node->set_skin(2);
    // With two families the valid numbers are 0 and 1. Family 0 is showing, so a 2 that was
    // clamped to the last family would be noticed here.
    node->set_skin(-1);
    EXPECT_EQ(materials_shown(body), (std::vector<Ref<Material>>{tex2, tex5, tex3}));
}

TEST_F(ModelBuildTest, SkinSwitchingSkipsInstancesTheHostFreed) {
    load_and_build(skinned_model().build(), "build_freed.mdl");
    auto *body = typed_child<MeshInstance3D>(node, "body");
    auto *gun = typed_child<MeshInstance3D>(node, "gun");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(gun, nullptr);
    const Ref<Material> family0_gun = mesh_of(gun)->surface_get_material(0);
    // The node built this instance and is not told that it is gone. Switching has to pass over it
    // and still reach the other one, which goes from texture 3 to texture 1.
    memdelete(body);
    node->set_skin(1);
    EXPECT_FALSE(gun->get_surface_override_material(0) == family0_gun);
    EXPECT_TRUE(gun->get_surface_override_material(0).is_valid());
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(standin::engine_messages().empty()) << standin::engine_messages().front();
}

TEST_F(ModelBuildTest, SkinsFallBackToTheSkinReferenceWithoutATable) {
    MDLWriter writer = skinned_model();
    writer.num_skin_families = 3;
    Bytes bytes = writer.build();
    // Point the table past the end of the file: the reader keeps the counts, not the table.
    const int32_t past_end = static_cast<int32_t>(bytes.size());
    testsupport::put(bytes, 200, past_end);
    load_and_build(bytes, "build_no_table.mdl");
    auto *body = typed_child<MeshInstance3D>(node, "body");
    ASSERT_NE(body, nullptr);
    const Ref<ArrayMesh> mesh = mesh_of(body);
    ASSERT_EQ(mesh->get_surface_count(), 3);
    node->set_skin(1);
    // Every surface shows the material of its own skin reference: 0, 5 and 1.
    for (int32_t s = 0; s < 3; ++s) {
        // Family 0 fell back to the plain reference during the build and family 1 does so now, so
        // both give the same material. The override must still be set, as a null one would not
        // match.
        EXPECT_TRUE(body->get_surface_override_material(s) == mesh->surface_get_material(s)) << s;
    }
    // Without this the loop would prove little: if all surfaces shared one material, it would pass
    // whichever reference was used.
    EXPECT_FALSE(mesh->surface_get_material(0) == mesh->surface_get_material(2));
}

TEST_F(ModelBuildTest, SurfacesPastTheEngineLimitAreNotRecorded) {
    MDLWriter writer;
    writer.textures = {small_texture("a"), small_texture("b")};
    writer.num_skin_ref = 2;
    writer.num_skin_families = 2;
    // Family 1 swaps the two textures of family 0, so a switch is visible on every surface.
    writer.skin_table = {0, 1, 1, 0};
    MDLTestSubModel model = strip_submodel("many", 3);
    for (int i = 0; i < 300; ++i) {
        model.meshes.push_back(strip_mesh(i % 2, {at(0), at(1), at(2)}));
    }
    writer.bodyparts = {MDLTestBodyPart{"many", {model}}};
    load_and_build(writer.build(), "build_many_surfaces.mdl");
    // The build stops at the engine's limit instead of having each surplus surface refused.
    EXPECT_TRUE(standin::engine_messages().empty()) << standin::engine_messages().size() << " engine messages, first "
                                                    << standin::engine_messages().front();
    auto *instance = typed_child<MeshInstance3D>(node, "many");
    ASSERT_NE(instance, nullptr);
    const int32_t surfaces = mesh_of(instance)->get_surface_count();
    // Godot allows 256 surfaces in a mesh, so the last 44 of the 300 meshes are left out.
    EXPECT_EQ(surfaces, 256);
    // Cleared so that the next check sees only what set_skin causes.
    standin::clear_engine_messages();
    node->set_skin(1);
    // Only existing surfaces get overrides: no out-of-range surface index reaches the instance.
    EXPECT_TRUE(standin::engine_messages().empty()) << standin::engine_messages().front();
    // Surface 255 has reference 1, which family 1 maps to texture 0. Surface 254 has reference 0
    // and got the same texture from family 0.
    EXPECT_TRUE(instance->get_surface_override_material(255) == mesh_of(instance)->surface_get_material(254));
}

TEST_F(ModelBuildTest, ABonelessModelAfterARiggedOneBuildsPlainMeshes) {
    load_and_build(textured_model().build(), "build_rigged_first.mdl");
    MDLWriter boneless = textured_model();
    boneless.bones.clear();
    // A name of its own tells the new instance from the "studio" one that the first build leaves
    // behind. The single skin family set below makes set_skin(0) a valid call later.
    boneless.bodyparts[0].name = "plain";
    boneless.num_skin_ref = 2;
    boneless.num_skin_families = 1;
    boneless.skin_table = {0, 1};
    load_and_build(boneless.build(), "build_boneless_second.mdl");
    EXPECT_TRUE(printed().empty()); // no hitbox or animation line
    EXPECT_EQ(child_names(node), (std::vector<std::string>{"Skeleton3D", "plain"}));
    auto *instance = typed_child<MeshInstance3D>(node, "plain");
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->get_skeleton_path().is_empty());
    const godot::Array arrays = mesh_of(instance)->surface_get_arrays(0);
    EXPECT_EQ(arrays[Mesh::ARRAY_BONES].get_type(), godot::Variant::NIL);
    // Without the earlier bone's rest offset: vertex 3 is only converted and scaled.
    const godot::PackedVector3Array positions = arrays[Mesh::ARRAY_VERTEX];
    // The rigged build had 0.2 here, so rest transforms left over from it would show up as height.
    EXPECT_NEAR(positions[3].y, 0.0f, 1e-6f);
    EXPECT_NEAR(positions[3].z, -0.025f, 1e-6f);
    // Skins now switch the new surfaces only; the old instance keeps what it showed.
    auto *old_instance = typed_child<MeshInstance3D>(typed_child<godot::Skeleton3D>(node, "Skeleton3D"), "studio");
    ASSERT_NE(old_instance, nullptr);
    node->set_skin(0);
    // No skin was set before the second build, so an override on the old instance could only come
    // from the call above, through records kept from the first build.
    EXPECT_TRUE(old_instance->get_surface_override_material(0).is_null());
    EXPECT_TRUE(instance->get_surface_override_material(0).is_valid());
}

TEST_F(ModelBuildTest, ScaleFactorActsOnTheNextBuildOnly) {
    const Bytes bytes = textured_model().build();
    load_and_build(bytes, "build_scale.mdl");
    node->set_scale_factor(1.0f);
    auto *first = typed_child<MeshInstance3D>(typed_child<godot::Skeleton3D>(node, "Skeleton3D"), "studio");
    ASSERT_NE(first, nullptr);
    const godot::PackedVector3Array before = mesh_of(first)->surface_get_arrays(0)[Mesh::ARRAY_VERTEX];
    EXPECT_NEAR(before[3].y, 0.2f, 1e-6f);
    // Only a new load makes the node build again; the changed scale alone does not.
    node->build_model(); // built already: nothing happens
    EXPECT_EQ(node->get_child_count(), 1);

    load_and_build(bytes, "build_scale.mdl");
    ASSERT_EQ(node->get_child_count(), 2); // the earlier skeleton stays beside the new one
    // Taken by position, because Godot does not let siblings share a name and renames the second
    // skeleton.
    auto *second_skeleton = godot::Object::cast_to<godot::Skeleton3D>(node->get_child(1));
    ASSERT_NE(second_skeleton, nullptr);
    auto *second = typed_child<MeshInstance3D>(second_skeleton, "studio");
    ASSERT_NE(second, nullptr);
    const godot::PackedVector3Array after = mesh_of(second)->surface_get_arrays(0)[Mesh::ARRAY_VERTEX];
    // The rest offset of 8 at scale 1, where the first build had 8 * 0.025 = 0.2.
    EXPECT_NEAR(after[3].y, 8.0f, 1e-5f);
    const godot::PackedVector3Array first_again = mesh_of(first)->surface_get_arrays(0)[Mesh::ARRAY_VERTEX];
    EXPECT_NEAR(first_again[3].y, 0.2f, 1e-6f);
}

} // namespace
} // namespace mdl_build_tests
