/*
 * Fixes the names that the module registers with the engine, which scripts use to call it. Each
 * test starts from an empty class registry, runs the module's real initialization and compares the
 * recorded classes with lists written out here. Methods are compared by position, so a new binding
 * has to be entered at the same place in its list as in the registration code. Properties are
 * checked apart from methods, down to their accessors and editor flags.
 */
#include <gtest/gtest.h>

#include <godot_cpp/variant/variant.hpp>
#include <standin/inspect.hpp>

#include <string>
#include <vector>

#include "register_types.h"

namespace {

// One expected binding. The argument names count as well as their number, so renaming a bound
// parameter fails the test; default values and types are not compared.
struct Method {
    std::string name;
    std::vector<std::string> args;
    bool is_static;
};

// Compares a class's recorded methods with the expected list, entry by entry. A failed ASSERT
// leaves only this function, not the test that called it.
void expect_methods(const std::string &class_name, const std::vector<Method> &expected) {
    const standin::ClassRecord *c = standin::find_class(class_name);
    ASSERT_NE(c, nullptr) << class_name;
    // Equal sizes are needed before the loop indexes both lists, and they also make a newly bound
    // method fail until it is listed.
    ASSERT_EQ(c->methods.size(), expected.size()) << class_name;
    for (size_t i = 0; i < expected.size(); ++i) {
        // The index is part of the message because one method inserted early shifts all those
        // after it; the first mismatch reported is the place to look.
        EXPECT_EQ(c->methods[i].name, expected[i].name) << class_name << " method " << i;
        EXPECT_EQ(c->methods[i].args, expected[i].args) << class_name << "." << expected[i].name;
        EXPECT_EQ(c->methods[i].is_static, expected[i].is_static) << class_name << "." << expected[i].name;
        // Checked apart from the names: a method bound with fewer names than it has parameters
        // could match on names and still differ here.
        EXPECT_EQ(c->methods[i].param_count, static_cast<int>(expected[i].args.size()))
            << class_name << "." << expected[i].name;
    }
}

// Registers the module afresh for each test, so no test depends on the order in which they run.
class BoundApi : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what earlier code in the same process may have registered, so the lists hold only
        // what the next call adds.
        standin::reset_class_db();
        // The classes are expected at the scene level; if their registration moved to another
        // level, find_class would return null and the tests would fail.
        initialize_tessark_module(godot::MODULE_INITIALIZATION_LEVEL_SCENE);
    }
    void TearDown() override { standin::reset_class_db(); }
};

} // namespace

// Only get_pipeline_id is static, so a script can call it without a map node. The accessors listed
// here, such as set_scale_factor, are also the ones the property test names.
TEST_F(BoundApi, MapNodeMethodsInDeclarationOrder) {
    expect_methods("TessarkBSP", {
                                     {"get_pipeline_id", {}, true},
                                     {"load_bsp", {"path"}, false},
                                     {"load_bsp_from_data", {"data"}, false},
                                     {"get_bsp_blob", {}, false},
                                     {"get_pvs_blob", {}, false},
                                     {"set_wad", {"wad"}, false},
                                     {"add_wad", {"wad"}, false},
                                     {"get_entities", {}, false},
                                     {"build_mesh", {}, false},
                                     {"set_scale_factor", {"scale"}, false},
                                     {"get_scale_factor", {}, false},
                                     {"set_lightstyle", {"index", "brightness"}, false},
                                     {"get_lightstyle", {"index"}, false},
                                     {"get_lightstyle_image", {}, false},
                                     {"get_lightstyle_texture", {}, false},
                                     {"point_contents", {"position"}, false},
                                     {"get_hull_mesh", {"model_index", "hull_index"}, false},
                                     {"point_to_leaf", {"position"}, false},
                                     {"get_leaf_count", {}, false},
                                     {"get_leaf_pvs", {"leaf_index"}, false},
                                     {"get_leaves_in_aabb", {"aabb"}, false},
                                     {"get_texture", {"name"}, false},
                                     {"get_face_axes", {"position", "normal"}, false},
                                     {"set_shader_lightstyles", {"enabled"}, false},
                                     {"get_shader_lightstyles", {}, false},
                                     {"bake_light_grid", {"cell_size"}, false},
                                 });
}

TEST_F(BoundApi, TextureArchiveMethodsInDeclarationOrder) {
    expect_methods("TessarkWAD", {
                                     {"load_wad", {"path"}, false},
                                     {"get_texture", {"name"}, false},
                                     {"get_texture_names", {}, false},
                                     {"has_texture", {"name"}, false},
                                     {"get_texture_count", {}, false},
                                 });
    // Nothing here is exposed as a property, so get_texture_count is reached as a method call.
    EXPECT_TRUE(standin::find_class("TessarkWAD")->properties.empty());
}

// Argument names tell handles apart where two kinds meet: a method that takes one handle calls it
// "handle", while a visibility query on an entity or leaf set spells out "entity_handle" or
// "set_handle" beside "observer_handle".
TEST_F(BoundApi, VisibilityManagerMethodsInDeclarationOrder) {
    expect_methods("VisibilityManager", {
                                            {"setup", {"bsp_path", "scale_factor"}, false},
                                            {"setup_from_data", {"pvs_blob", "scale_factor"}, false},
                                            {"teardown", {}, false},
                                            {"is_ready", {}, false},
                                            {"get_leaf_count", {}, false},
                                            {"add_observer", {"peer_id", "pos"}, false},
                                            {"remove_observer", {"handle"}, false},
                                            {"update_observer_position", {"handle", "pos"}, false},
                                            {"get_observer_leaf", {"handle"}, false},
                                            {"is_leaf_visible_to_observer", {"leaf", "observer_handle"}, false},
                                            {"is_position_visible_to_observer", {"pos", "observer_handle"}, false},
                                            {"register_entity", {"aabb"}, false},
                                            {"unregister_entity", {"handle"}, false},
                                            {"update_entity_aabb", {"handle", "aabb"}, false},
                                            {"is_entity_visible_to_observer", {"entity_handle", "observer_handle"},
                                             false},
                                            {"register_leaf_set", {"leaves"}, false},
                                            {"unregister_leaf_set", {"handle"}, false},
                                            {"is_leaf_set_visible_to_observer", {"set_handle", "observer_handle"},
                                             false},
                                        });
    EXPECT_TRUE(standin::find_class("VisibilityManager")->properties.empty());
}

TEST_F(BoundApi, MapNodeProperties) {
    const standin::ClassRecord *c = standin::find_class("TessarkBSP");
    ASSERT_NE(c, nullptr);
    // The checks below index both entries, so the test stops here if one is missing. Order counts
    // here too: the scale comes first.
    ASSERT_EQ(c->properties.size(), 2u);
    const standin::PropertyRecord &scale = c->properties[0];
    EXPECT_EQ(scale.name, "scale_factor");
    EXPECT_EQ(scale.type, godot::Variant::FLOAT);
    // Accessors are recorded by name, so renaming a bound method means changing its property as
    // well as the method list above.
    EXPECT_EQ(scale.setter, "set_scale_factor");
    EXPECT_EQ(scale.getter, "get_scale_factor");
    const standin::PropertyRecord &styles = c->properties[1];
    EXPECT_EQ(styles.name, "shader_lightstyles");
    EXPECT_EQ(styles.type, godot::Variant::BOOL);
    EXPECT_EQ(styles.setter, "set_shader_lightstyles");
    EXPECT_EQ(styles.getter, "get_shader_lightstyles");
    for (const standin::PropertyRecord &p : c->properties) {
        // Hint 0 with an empty hint string means that the property carries no range or list of
        // choices for the editor.
        EXPECT_EQ(p.hint, 0u) << p.name;
        EXPECT_EQ(p.hint_string, "") << p.name;
        EXPECT_EQ(p.usage, 6u) << p.name; // stored and shown in the editor
    }
}
