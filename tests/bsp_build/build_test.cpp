/*
 * Builds small maps described in code and checks what build_mesh leaves behind: child nodes and
 * their names, metadata, log lines and the lightstyle texture. A FaceMap is turned into bytes,
 * loaded into a TessarkBSP node and built; child_names, texts and stage then reduce the outcome to
 * lists that are compared whole. Order matters throughout, since build_mesh needs a load before it
 * and each load serves one build. Most expected names, counts and positions follow from built_map,
 * so a change there reaches several tests.
 */
#include <gtest/gtest.h>

#include <godot_cpp/classes/animatable_body3d.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include <string>
#include <thread>
#include <vector>

#include "bsp_build/built_surfaces.h"
#include "nodes/tessark_bsp.h"
#include "support/engine_log.h"
#include "support/face_map.h"
#include "support/node_helpers.h"
#include "support/threads.h"

using godot::AnimatableBody3D;
using godot::Node;
using godot::Node3D;
using godot::TessarkBSP;
using namespace tessark;
using testsupport::packed;

namespace {

// A world of two faces split into groups, two brush models with one face each, a brush
// model without faces, and entities of every kind the build tells apart.
facemap::FaceMap built_map() {
    facemap::FaceMap m;
    m.textures = {{"wall", 16, 16, {}, {}, 0}};
    m.texinfos = {facemap::texinfo(0)};
    m.planes = {facemap::plane(0, 0, 1, 0), facemap::plane(1, 0, 0, 0)};
    // Models and nodes refer to faces by their place in this order, so a polygon inserted here
    // shifts the face ranges set below.
    m.add_polygon(facemap::square_z(0, 0, 32, 0), 0, 0, 0, 0);   // world face 0, lit
    m.add_polygon(facemap::square_z(64, 0, 32, 0), 0, 0);         // world face 1
    m.add_polygon(facemap::square_z(0, 64, 16, 0), 0, 0);         // model 1
    m.add_polygon(facemap::square_z(0, 128, 16, 0), 0, 0);        // model 2
    // A 32 unit side at 16 units per luxel gives 32 / 16 + 1 = 3 luxels, so face 0 needs 3 x 3
    // luxels of 3 bytes, 27 in all.
    m.lighting.assign(3 * 3 * 3, 90);
    // Root (depth 0) holds face 1; a chain down to depth 4 splits into an empty depth-5
    // node and one holding face 0.
    m.nodes.resize(7);
    for (int i = 0; i < 4; ++i) {
        m.nodes[static_cast<size_t>(i)] = facemap::node(1, static_cast<int16_t>(i + 1), facemap::leaf_child(1));
    }
    // Set after the loop, which assigns whole nodes and would overwrite these two fields.
    m.nodes[0].firstface = 1;
    m.nodes[0].numfaces = 1;
    m.nodes[4] = facemap::node(1, 5, 6);
    m.nodes[5] = facemap::node(0, facemap::leaf_child(1), facemap::leaf_child(0));
    m.nodes[6] = facemap::node(0, facemap::leaf_child(2), facemap::leaf_child(0));
    // Nodes 5 and 6 are the two at depth 5. Only node 6 holds a face, so it alone gives a group
    // there, and the leaves under it, 2 and then 0, are the ones the group's pvs_leaves must list.
    m.nodes[6].firstface = 0;
    m.nodes[6].numfaces = 1;
    m.leafs = {facemap::leaf(CONTENTS_SOLID), facemap::leaf(CONTENTS_EMPTY), facemap::leaf(CONTENTS_EMPTY)};
    // The last two arguments are the first face and the face count: the world has faces 0 and 1,
    // model 1 has face 2, model 2 has face 3. Model 3 has none; it counts among the 4 models but
    // gets no node.
    m.models = {facemap::model(0, 0, 2), facemap::model(-1, 2, 1), facemap::model(-1, 3, 1), facemap::model(-1, 4, 0)};
    // No entity refers to model 2, so its position can come only from this origin: -16 * 0.025 =
    // -0.4 on the engine's x axis.
    m.models[2].origin[0] = 16;
    // Two entities claim model 1, and the later one, the door, gives the body its name and
    // metadata. The light, the player start and the misc_model become the 3 point entities; a
    // model value that is not a "*" number does not make a brush entity. An empty targetname adds
    // nothing to the node name, and the byte E9 must come out as the letter U+00E9. The block
    // without a classname and the second worldspawn yield no node.
    m.entity_text =
        "{\"classname\" \"worldspawn\"}\n"
        "{\"classname\" \"func_wall\" \"model\" \"*1\"}\n"
        "{\"classname\" \"func_door\" \"model\" \"*1\" \"targetname\" \"door1\" \"origin\" \"8 0 0\"}\n"
        "{\"classname\" \"light\" \"origin\" \"0 0 0\"}\n"
        "{\"classname\" \"info_player_start\" \"targetname\" \"\"}\n"
        "{\"classname\" \"misc_model\" \"model\" \"progs/x.mdl\" \"targetname\" \"caf\xE9\"}\n"
        "{\"model\" \"nothing\"}\n"
        "{\"classname\" \"worldspawn\"}\n";
    return m;
}

std::vector<std::string> child_names(Node *node) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < node->get_child_count(); ++i) {
        // Names are compared as UTF-8, which is why the expected lists can hold a letter outside
        // ASCII.
        out.push_back(standin::to_utf8(godot::String(node->get_child(i)->get_name())));
    }
    return out;
}

std::vector<std::string> texts(const std::vector<standin::LogLine> &lines) {
    std::vector<std::string> out;
    for (const standin::LogLine &l : lines) {
        out.push_back(l.text);
    }
    return out;
}

// A progress line without its times.
std::string stage(const std::string &line) { return line.substr(0, line.find(": ")); }

class MapBuild : public ::testing::Test {
protected:
    void SetUp() override {
        bsp = memnew(TessarkBSP);
        standin::clear_log();
    }
    void TearDown() override { memdelete(bsp); }
    // A failed ASSERT_EQ returns from this helper only; the test that called it runs on.
    void load(const facemap::FaceMap &m) { ASSERT_EQ(bsp->load_bsp_from_data(packed(m.build())), godot::OK); }
    TessarkBSP *bsp = nullptr;
};

} // namespace

TEST_F(MapBuild, NodeTreeAndLines) {
    load(built_map());
    standin::clear_log();
    bsp->build_mesh();

    EXPECT_EQ(child_names(bsp), (std::vector<std::string>{"worldspawn", "func_door_door1_1", "worldspawn_2", "light_0",
                                                           "info_player_start_1", "misc_model_caf\u00e9_2"}));
    Node *world = bsp->get_child(0);
    // Group numbers keep their gaps: spatial_0 is what lies above the split depth, here face 1,
    // and spatial_1 would be the empty node 5.
    EXPECT_EQ(child_names(world), (std::vector<std::string>{"spatial_0", "spatial_2", "WorldCollision"}));
    const godot::PackedInt32Array leaves = world->get_child(1)->get_meta("pvs_leaves");
    EXPECT_EQ(testsupport::ints(leaves), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(godot::Dictionary(world->get_meta("entity"))["classname"], godot::Variant("worldspawn"));

    auto *door = godot::Object::cast_to<AnimatableBody3D>(bsp->get_child(1));
    ASSERT_NE(door, nullptr);
    // A mask of 0 means the body looks for no collisions itself; others can still hit it.
    EXPECT_EQ(door->get_collision_mask(), 0u);
    EXPECT_EQ(godot::Dictionary(door->get_meta("entity"))["targetname"], godot::Variant("door1"));
    EXPECT_EQ(door->get_position(), godot::Vector3(-8 * 0.025f, 0, 0));
    auto *unnamed = godot::Object::cast_to<AnimatableBody3D>(bsp->get_child(2));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_FALSE(unnamed->has_meta("entity"));
    EXPECT_EQ(unnamed->get_position(), godot::Vector3(-16 * 0.025f, 0, 0));
    EXPECT_EQ(testsupport::unpacked(bsp->get_meta("bsp_data")), testsupport::unpacked(bsp->get_bsp_blob()));

    const std::vector<std::string> lines = texts(testsupport::take_log());
    std::vector<std::string> stages;
    for (const std::string &line : lines) {
        // Cuts at the first colon followed by a space, so "[Tessark] Worldspawn spatial split: 2
        // groups from depth 5" leaves "[Tessark] Worldspawn spatial split". A line without one
        // stays whole.
        stages.push_back(stage(line));
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"[Tessark] shader setup", "[Tessark] Worldspawn spatial split",
                                                "[Tessark] Worldspawn", "[Tessark] worldspawn meshes",
                                                "[Tessark] Hull 0 collision", "[Tessark] hull 0 collision",
                                                "[Tessark] water volumes",
                                                "[Tessark] brush entity meshes + collision",
                                                "[Tessark] point entity nodes", "[Tessark] Built BSP"}));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], "[Tessark] Worldspawn spatial split: 2 groups from depth 5");
    // The unlit face of spatial_0 has no page; the lit one of spatial_2 has page 0.
    EXPECT_EQ(lines[2], "[Tessark] Worldspawn: 2 MeshInstance3D nodes across 2 spatial groups, 2 materials, "
                        "1 lightmap page(s)");
    EXPECT_EQ(lines.back(), "[Tessark] Built BSP: 4 models, 3 point entities, 4 faces, 1 lightmapped");
    // The times differ from run to run, so only the fixed text around them is compared.
    EXPECT_EQ(lines[0].rfind("[Tessark] shader setup: ", 0), 0u);
    EXPECT_NE(lines[0].find("ms (total "), std::string::npos);

    // A second build without a new load does nothing.
    bsp->build_mesh();
    // The log was drained by take_log above, so a line found here could come only from the second
    // call.
    EXPECT_TRUE(standin::log_lines().empty());
    EXPECT_EQ(bsp->get_child_count(), 6);
}

TEST_F(MapBuild, GuardAndRebuildAfterANewLoad) {
    bsp->build_mesh(); // nothing loaded
    EXPECT_FALSE(bsp->has_meta("bsp_data"));
    EXPECT_EQ(bsp->get_child_count(), 0);
    EXPECT_TRUE(standin::log_lines().empty());

    load(built_map());
    bsp->build_mesh();
    // A new load allows another build but leaves the nodes of the first in place, hence 6 + 6 = 12
    // children below.
    load(built_map());
    standin::clear_log();
    bsp->build_mesh();
    // A complete second node set beside the first; the clashing names are the engine's to change.
    ASSERT_EQ(bsp->get_child_count(), 12);
    EXPECT_EQ(standin::to_utf8(godot::String(bsp->get_child(0)->get_name())), "worldspawn");
    EXPECT_NE(standin::to_utf8(godot::String(bsp->get_child(6)->get_name())), "worldspawn");
    EXPECT_FALSE(standin::log_lines().empty());
}

TEST_F(MapBuild, CpuModeWorldWithoutFacesAndWorldWithoutNodes) {
    facemap::FaceMap m = built_map();
    m.models[0].numfaces = 0; // faces 0 and 1 belong to no model now
    m.models[0].firstface = 0;
    load(m);
    bsp->set_shader_lightstyles(false);
    standin::clear_log();
    bsp->build_mesh();
    std::vector<std::string> stages;
    for (const standin::LogLine &l : testsupport::take_log()) {
        stages.push_back(stage(l.text));
    }
    // Three of the ten lines of a full build remain. There is no world body either, so the door
    // comes first among the children.
    EXPECT_EQ(stages, (std::vector<std::string>{"[Tessark] brush entity meshes + collision",
                                                "[Tessark] point entity nodes", "[Tessark] Built BSP"}));
    EXPECT_EQ(child_names(bsp).front(), "func_door_door1_1");
    EXPECT_TRUE(bsp->get_lightstyle_image().is_null());

    // Without nodes the world is one group: no split line, no group nodes.
    TessarkBSP *flat = memnew(TessarkBSP);
    facemap::FaceMap no_nodes = built_map();
    no_nodes.nodes.clear();
    ASSERT_EQ(flat->load_bsp_from_data(packed(no_nodes.build())), godot::OK);
    standin::clear_log();
    flat->build_mesh();
    // Both world faces use the texture "wall", so without groups to keep them apart they end in
    // one mesh, named after the texture and placed directly under the world.
    EXPECT_EQ(child_names(flat->get_child(0)), (std::vector<std::string>{"wall", "WorldCollision"}));
    for (const standin::LogLine &l : testsupport::take_log()) {
        EXPECT_EQ(l.text.find("spatial split"), std::string::npos) << l.text;
        // Compares the whole stage name, so the separate "worldspawn meshes" line may still
        // appear.
        EXPECT_NE(stage(l.text), "[Tessark] Worldspawn");
    }
    EXPECT_TRUE(testsupport::unpacked(flat->get_meta("bsp_data")).empty());
    memdelete(flat);
}

// The engine lets only the main thread change a node inside the tree: a worker's build of
// such a node is refused before it changes anything, while a node outside the tree may be
// built on any thread.
TEST(MapBuildThreads, AWorkerBuildsOnlyANodeOutsideTheTree) {
    for (const testsupport::WorkerBuildCase &c : testsupport::worker_build_cases()) {
        SCOPED_TRACE(c.what);
        Node *root = memnew(Node);
        TessarkBSP *bsp = memnew(TessarkBSP);
        root->add_child(bsp);
        // The node has the same parent in every case; whether that parent is the scene root
        // decides if the node counts as inside the tree.
        standin::set_scene_root(c.in_tree ? root : nullptr);
        ASSERT_EQ(bsp->load_bsp_from_data(packed(built_map().build())), godot::OK);
        standin::clear_log();
        if (c.on_worker) {
            // Joined at once, so the build is over before anything is checked and the two threads
            // never touch the node together.
            std::thread([bsp] { bsp->build_mesh(); }).join();
        } else {
            bsp->build_mesh();
        }
        if (c.refused) {
            const std::vector<standin::LogLine> lines = testsupport::take_log();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].error);
            EXPECT_EQ(lines[0].text, "[Tessark] build_mesh: refused on a worker thread, the node is inside the scene "
                                     "tree; build it on the main thread or before adding it to the tree");
            EXPECT_EQ(bsp->get_child_count(), 0);
            EXPECT_FALSE(bsp->has_meta("bsp_data"));
            // Nothing was marked built: the main thread's call builds.
            bsp->build_mesh();
        }
        EXPECT_EQ(child_names(bsp), (std::vector<std::string>{"worldspawn", "func_door_door1_1", "worldspawn_2",
                                                               "light_0", "info_player_start_1",
                                                               "misc_model_caf\u00e9_2"}));
        EXPECT_TRUE(bsp->has_meta("bsp_data"));
        // The scene root is reset before root is freed, so that it does not go on pointing at a
        // deleted node. Deleting root also frees bsp, its child.
        standin::set_scene_root(nullptr);
        memdelete(root);
    }
}

TEST_F(MapBuild, LightstylesInShaderMode) {
    EXPECT_FLOAT_EQ(bsp->get_lightstyle(3), 1.0f);
    // Styles run from 0 to 63, so 64 and -1 are the nearest values outside. Writing there stores
    // nothing, and reading there gives 0, not the default 1.
    bsp->set_lightstyle(64, 0.5f);
    bsp->set_lightstyle(-1, 0.5f);
    EXPECT_EQ(bsp->get_lightstyle(64), 0.0f);
    EXPECT_EQ(bsp->get_lightstyle(-1), 0.0f);
    bsp->set_lightstyle(5, 0.25f); // before any build: stored only
    EXPECT_FLOAT_EQ(bsp->get_lightstyle(5), 0.25f);
    EXPECT_TRUE(bsp->get_lightstyle_texture().is_null());

    load(built_map());
    bsp->build_mesh();
    godot::Ref<godot::Image> image = bsp->get_lightstyle_image();
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image->get_width(), 64);
    EXPECT_EQ(image->get_height(), 1);
    // One float per pixel with no upper limit at 1, which lets the 3.5 set further down come back
    // unchanged.
    EXPECT_EQ(image->get_format(), godot::Image::FORMAT_RF);
    EXPECT_FLOAT_EQ(image->get_pixel(5, 0).r, 0.25f);
    EXPECT_FLOAT_EQ(image->get_pixel(6, 0).r, 1.0f);
    // Kept to show that later changes update this same texture. A replacement would leave the
    // materials holding the old one.
    const uint64_t texture_id = bsp->get_lightstyle_texture()->get_instance_id();

    // What the surfaces draw with is the texture their materials hold.
    const std::vector<godot::MeshInstance3D *> surfaces = builtsurfaces::instances_under(bsp->get_child(0));
    ASSERT_FALSE(surfaces.empty());
    std::vector<godot::Ref<godot::Texture2D>> held;
    for (godot::MeshInstance3D *mi : surfaces) {
        const godot::Ref<godot::ShaderMaterial> material = builtsurfaces::material_of(mi);
        ASSERT_TRUE(material.is_valid());
        held.push_back(material->get_shader_parameter("lightstyle_tex"));
        ASSERT_TRUE(held.back().is_valid());
        EXPECT_EQ(held.back()->get_instance_id(), texture_id);
        EXPECT_FLOAT_EQ(held.back()->get_image()->get_pixel(5, 0).r, 0.25f);
    }

    bsp->set_lightstyle(6, 3.5f); // any value is stored, no clamping
    EXPECT_FLOAT_EQ(bsp->get_lightstyle_image()->get_pixel(6, 0).r, 3.5f);
    EXPECT_EQ(bsp->get_lightstyle_texture()->get_instance_id(), texture_id);
    // Reads through the references taken from the materials before the change, not through the
    // node. Styles 5 and 7 on either side of 6 must keep their values.
    for (const godot::Ref<godot::Texture2D> &texture : held) {
        const godot::Ref<godot::Image> shown = texture->get_image();
        EXPECT_FLOAT_EQ(shown->get_pixel(6, 0).r, 3.5f);
        EXPECT_FLOAT_EQ(shown->get_pixel(5, 0).r, 0.25f);
        EXPECT_FLOAT_EQ(shown->get_pixel(7, 0).r, 1.0f);
    }
}
