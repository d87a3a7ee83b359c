/*
 * Runs an extension entry point the way the engine does and checks what ends up in the class
 * database. The entry point hands an initialiser to the binding layer, the test steps through the
 * initialisation levels, and the classes register themselves at the scene level. Their bindings
 * mix correct declarations with wrong ones, so the test can compare both the surviving records and
 * the exact messages. Stepping back down through the levels must leave the database empty.
 */
#include "standin_test.hpp"

#include <gdextension_interface.h>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/godot.hpp>

using namespace godot;

namespace {

// Test class whose bindings leave four methods and two properties registered. Changing a line in
// _bind_methods means changing the expected counts, indices and messages in the test below.
class Probe : public Node3D {
	GDCLASS(Probe, Node3D)

	float scale = 0.025f;

protected:
	static void _bind_methods() {
		ClassDB::bind_method(D_METHOD("set_scale", "scale"), &Probe::set_scale);
		ClassDB::bind_method(D_METHOD("get_scale"), &Probe::get_scale);
		// DEFVAL applies to the last argument, flags. The method still counts as taking two
		// arguments, which is what makes it unfit as a setter further down.
		ClassDB::bind_method(D_METHOD("load", "path", "flags"), &Probe::load, DEFVAL(0));
		ClassDB::bind_static_method("Probe", D_METHOD("build_id"), &Probe::build_id);
		ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "scale"), "set_scale", "get_scale");
		// Each of these is refused with a message and leaves the class unchanged.
		ClassDB::bind_method(D_METHOD("get_scale"), &Probe::get_scale);
		// Two argument names are given for a method that takes one, so set_other is not
		// registered.
		ClassDB::bind_method(D_METHOD("set_other", "a", "b"), &Probe::set_scale);
		ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "scale"), "set_scale", "get_scale");
		ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "unbound"), "set_missing", "get_scale");
		ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "wide"), "load", "get_scale");
		// set_scale is used as the getter here, and a getter may not take an argument.
		ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "taking"), "set_scale", "set_scale");
		ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "nogetter"), "set_scale", "");
		// This one is accepted and becomes the second property, and its hint text must be kept.
		ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "readonly", PROPERTY_HINT_RANGE, "0,1"), "", "get_scale");
	}

public:
	void set_scale(float p_scale) { scale = p_scale; }
	float get_scale() const { return scale; }
	Error load(const String &, int) { return OK; }
	static String build_id() { return "0123456789abcdef"; }
};

// Registered as abstract, to check that the flag reaches the class record.
class Archive : public Resource {
	GDCLASS(Archive, Resource)

protected:
	static void _bind_methods() {}
};

// Called once per level; levels other than the scene level must register nothing.
void initialize(ModuleInitializationLevel p_level) {
	if (p_level == MODULE_INITIALIZATION_LEVEL_SCENE) {
		GDREGISTER_CLASS(Probe);
		ClassDB::register_abstract_class<Archive>();
	}
}

// Does nothing, so the emptied class list at the end of the test is the work of the binding layer.
void terminate(ModuleInitializationLevel) {}

} // namespace

// C linkage keeps the symbol name unmangled, so a library loader can look it up. The result is
// that of init.init(), which also fills r_initialization with the callbacks the test calls later.
extern "C" GDExtensionBool GDE_EXPORT probe_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) {
	GDExtensionBinding::InitObject init(p_get_proc_address, p_library, r_initialization);
	init.register_initializer(initialize);
	init.register_terminator(terminate);
	init.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SCENE);
	return init.init();
}

namespace {

// Finds no function at all, yet is enough for initialisation to succeed, because the lookup
// pointer itself is not null.
GDExtensionInterfaceFunctionPtr no_functions(const char *) { return nullptr; }

using ClassDBTests = StandinTest;

} // namespace

TEST_F(ClassDBTests, AnEntryWithoutInitialiserIsRefusedFirst) {
	GDExtensionBinding::InitObject init(nullptr, nullptr, nullptr);
	EXPECT_FALSE(init.init());
	// The three pointers are null as well, but the missing callback is the one thing reported.
	EXPECT_EQ(standin::engine_messages(), std::vector<std::string>{ "Initialization callback must be defined." });
}

TEST_F(ClassDBTests, EntryPointRegistersAtTheSceneLevelAndChecksBindings) {
	standin::reset_class_db();
	int library = 0;
	GDExtensionInitialization init{};
	// A null lookup function and a null result structure each make the entry point fail, without
	// adding to the messages compared below.
	EXPECT_FALSE(probe_library_init(nullptr, &library, &init));
	EXPECT_FALSE(probe_library_init(no_functions, &library, nullptr));
	ASSERT_TRUE(probe_library_init(no_functions, &library, &init));
	EXPECT_EQ(init.minimum_initialization_level, GDEXTENSION_INITIALIZATION_SCENE);

	// Levels go upwards from core, and the maximum is a bound, not a level.
	for (int level = GDEXTENSION_INITIALIZATION_CORE; level < GDEXTENSION_MAX_INITIALIZATION_LEVEL; level++) {
		init.initialize(init.userdata, GDExtensionInitializationLevel(level));
	}
	ASSERT_EQ(standin::registered_classes().size(), 2u);
	const standin::ClassRecord *probe = standin::find_class("Probe");
	ASSERT_NE(probe, nullptr);
	EXPECT_EQ(probe->parent, "Node3D");
	EXPECT_EQ(probe->level, MODULE_INITIALIZATION_LEVEL_SCENE);
	EXPECT_FALSE(probe->is_virtual || probe->is_abstract || probe->is_runtime);
	EXPECT_TRUE(standin::find_class("Archive")->is_abstract);

	// Methods are kept in binding order: set_scale, get_scale, load, build_id. The duplicate
	// get_scale and the refused set_other take no slot.
	ASSERT_EQ(probe->methods.size(), 4u);
	EXPECT_EQ(probe->methods[0].args, std::vector<std::string>{ "scale" });
	EXPECT_EQ(probe->methods[2].param_count, 2);
	EXPECT_TRUE(probe->methods[3].is_static);
	EXPECT_EQ(probe->methods[3].name, "build_id");

	// Seven ADD_PROPERTY calls were made and five of them refused.
	ASSERT_EQ(probe->properties.size(), 2u);
	EXPECT_EQ(probe->properties[0].name, "scale");
	EXPECT_EQ(probe->properties[0].type, int(Variant::FLOAT));
	EXPECT_EQ(probe->properties[0].usage, uint32_t(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(probe->properties[1].name, "readonly");
	EXPECT_EQ(probe->properties[1].hint_string, "0,1");
	// The binding layer's own texts.
	EXPECT_EQ(standin::engine_messages(), (std::vector<std::string>{
			"Binding duplicate method: Probe::get_scale().",
			"Method 'Probe::set_other()' definition has more arguments than the actual method.",
			"Property 'scale' already exists in class 'Probe'.",
			"Setter method 'Probe::set_missing()' not found for property 'Probe::unbound'.",
			"Setter method 'Probe::load()' must take a single argument.",
			"Getter method 'Probe::set_scale()' must not take any argument.",
			"Getter method must be specified for 'Probe::nogetter'.",
	}));

	// Levels are taken down in the reverse order. The class records are gone afterwards, so probe
	// must not be read past this loop.
	for (int level = GDEXTENSION_INITIALIZATION_EDITOR; level >= GDEXTENSION_INITIALIZATION_CORE; level--) {
		init.deinitialize(init.userdata, GDExtensionInitializationLevel(level));
	}
	EXPECT_TRUE(standin::registered_classes().empty());
}
