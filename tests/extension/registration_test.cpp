#include <gtest/gtest.h>

#include <gdextension_interface.h>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/godot.hpp>
#include <standin/inspect.hpp>

#include <string>
#include <vector>

#include "nodes/animator_scripts.h"
#include "register_types.h"

// C linkage has to match the definition: with a C++ name here the call would not link.
extern "C" GDExtensionBool tessark_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                                GDExtensionClassLibraryPtr p_library,
                                                GDExtensionInitialization *r_initialization);

namespace {

// Finds no engine function, whatever the name. The pointer to it is still non-null, which is what
// separates this start from the refused one in ExtensionEntry.
GDExtensionInterfaceFunctionPtr no_interface(const char *) { return nullptr; }

// Keeps the order and any repeats of the records, so comparing with FIVE_CLASSES also catches a
// class registered twice or in another order.
std::vector<std::string> class_names() {
    std::vector<std::string> out;
    for (const standin::ClassRecord &c : standin::registered_classes()) {
        out.push_back(c.name);
    }
    return out;
}

// Starts the library the way the engine does: the entry symbol, then the initialiser
// for every level in turn.
class ExtensionStart : public ::testing::Test {
protected:
    void SetUp() override {
        standin::reset_class_db();
        int library_handle = 0;
        loaded = tessark_library_init(&no_interface, &library_handle, &init);
    }
    void TearDown() override { standin::reset_class_db(); }

    void initialize(GDExtensionInitializationLevel level) { init.initialize(init.userdata, level); }

    // Zeroed first, so a callback that the entry symbol leaves unset stays null and is caught by
    // the ASSERT_NE checks before it is called.
    GDExtensionInitialization init{};
    GDExtensionBool loaded = 0;
};

const std::vector<std::string> FIVE_CLASSES = {"TessarkWAD", "TessarkSPR", "TessarkBSP", "TessarkMDL",
                                               "VisibilityManager"};

} // namespace

TEST_F(ExtensionStart, RegistersTheFiveClassesAtTheSceneLevelOnly) {
    ASSERT_TRUE(loaded);
    EXPECT_EQ(init.minimum_initialization_level, GDEXTENSION_INITIALIZATION_SCENE);
    ASSERT_NE(init.initialize, nullptr);
    ASSERT_NE(init.deinitialize, nullptr);

    // Both levels lie below the minimum checked above. Calling them anyway shows that the
    // initialiser itself picks out the scene level and does not lean on the engine to skip the
    // others.
    initialize(GDEXTENSION_INITIALIZATION_CORE);
    initialize(GDEXTENSION_INITIALIZATION_SERVERS);
    EXPECT_TRUE(class_names().empty());
    initialize(GDEXTENSION_INITIALIZATION_SCENE);
    EXPECT_EQ(class_names(), FIVE_CLASSES);
    // Drops what earlier levels logged, so the empty log below speaks for the editor level alone.
    standin::clear_log();
    initialize(GDEXTENSION_INITIALIZATION_EDITOR);
    EXPECT_EQ(class_names(), FIVE_CLASSES);
    EXPECT_TRUE(standin::log_lines().empty());
}

TEST_F(ExtensionStart, ClassesAreOrdinaryExposedClassesOfTheirEngineBases) {
    initialize(GDEXTENSION_INITIALIZATION_SCENE);
    const std::vector<std::pair<std::string, std::string>> bases = {{"TessarkWAD", "Resource"},
                                                                    {"TessarkSPR", "Resource"},
                                                                    {"TessarkBSP", "Node3D"},
                                                                    {"TessarkMDL", "Node3D"},
                                                                    {"VisibilityManager", "Node"}};
    for (const auto &[name, parent] : bases) {
        const standin::ClassRecord *c = standin::find_class(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->parent, parent) << name;
        EXPECT_FALSE(c->is_virtual) << name;
        EXPECT_FALSE(c->is_abstract) << name;
        EXPECT_TRUE(c->is_exposed) << name;
        EXPECT_FALSE(c->is_runtime) << name;
    }
}

// The terminator lets go of the animator scripts that builds share, at the scene level, so
// that the engine frees them before it looks for leaked instances; nothing else changes.
TEST_F(ExtensionStart, TerminatorLetsGoOfTheSharedScriptsAtTheSceneLevel) {
    initialize(GDEXTENSION_INITIALIZATION_SCENE);
    // Only the ids are kept. A Ref held here would keep the script alive through the terminator,
    // and the lookups below would still find it.
    const uint64_t sprite_script = tessark::sprite_animator_script()->get_instance_id();
    const uint64_t texture_script = tessark::texture_animator_script()->get_instance_id();
    standin::clear_log();
    // Levels go down as at engine shutdown: editor (3), scene (2), servers (1), core (0). Both
    // scripts must still be found after 3 and be gone after 2, 1 and 0, which also shows that
    // repeated calls after the release do no harm.
    for (int level = godot::MODULE_INITIALIZATION_LEVEL_MAX - 1; level >= godot::MODULE_INITIALIZATION_LEVEL_CORE;
         --level) {
        const bool released = level <= godot::MODULE_INITIALIZATION_LEVEL_SCENE;
        uninitialize_tessark_module(static_cast<godot::ModuleInitializationLevel>(level));
        EXPECT_EQ(godot::ObjectDB::get_instance(sprite_script) == nullptr, released) << level;
        EXPECT_EQ(godot::ObjectDB::get_instance(texture_script) == nullptr, released) << level;
    }
    EXPECT_EQ(class_names(), FIVE_CLASSES);
    EXPECT_TRUE(standin::log_lines().empty());
    // A later build compiles afresh.
    EXPECT_TRUE(tessark::sprite_animator_script().is_valid());
    // The check above made a new shared script, and TearDown resets only the class records, so it
    // is let go here.
    tessark::release_animator_scripts();
}

// A null lookup function makes the binding layer refuse to start, and the entry symbol has to
// return that result instead of reporting success.
TEST(ExtensionEntry, PassesTheBindingLayersRefusalOn) {
    GDExtensionInitialization init{};
    int library_handle = 0;
    EXPECT_FALSE(tessark_library_init(nullptr, &library_handle, &init));
}
