#include "class_registry.hpp"

#include <godot_cpp/core/engine_message.hpp>
#include <godot_cpp/godot.hpp>

#include <list>

namespace godot {

struct GDExtensionBinding::InitData {
	Callback init_callback = nullptr;
	Callback terminate_callback = nullptr;
	ModuleInitializationLevel minimum_level = MODULE_INITIALIZATION_LEVEL_CORE;
};

namespace {

// The engine keeps the userdata pointer for the whole session, longer than the InitObject lives.
GDExtensionBinding::InitData *new_init_data() {
	static std::list<GDExtensionBinding::InitData> all;
	all.emplace_back();
	return &all.back();
}

void initialize_level(void *p_userdata, GDExtensionInitializationLevel p_level) {
	if (p_level >= GDEXTENSION_MAX_INITIALIZATION_LEVEL) {
		internal::record_engine_message("Condition \"p_level >= MODULE_INITIALIZATION_LEVEL_MAX\" is true.");
		return;
	}
	standin::detail::set_current_level(int(p_level));
	const auto *data = static_cast<GDExtensionBinding::InitData *>(p_userdata);
	if (data && data->init_callback) {
		data->init_callback(ModuleInitializationLevel(p_level));
	}
}

void deinitialize_level(void *p_userdata, GDExtensionInitializationLevel p_level) {
	if (p_level >= GDEXTENSION_MAX_INITIALIZATION_LEVEL) {
		internal::record_engine_message("Condition \"p_level >= MODULE_INITIALIZATION_LEVEL_MAX\" is true.");
		return;
	}
	standin::detail::set_current_level(int(p_level));
	const auto *data = static_cast<GDExtensionBinding::InitData *>(p_userdata);
	if (data && data->terminate_callback) {
		data->terminate_callback(ModuleInitializationLevel(p_level));
	}
	standin::detail::unregister_level(int(p_level));
}

} // namespace

GDExtensionBinding::InitObject::InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) :
		get_proc_address(p_get_proc_address), library(p_library), initialization(r_initialization), init_data(new_init_data()) {}

void GDExtensionBinding::InitObject::register_initializer(Callback p_init) const { init_data->init_callback = p_init; }

void GDExtensionBinding::InitObject::register_terminator(Callback p_init) const { init_data->terminate_callback = p_init; }

void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const {
	init_data->minimum_level = p_level;
}

// As in the binding layer, a missing initialiser is refused before anything else. The engine's
// interface table is not consulted (nothing here calls into an engine), so where the binding
// layer would call through a null lookup function or write a null record, this refuses.
GDExtensionBool GDExtensionBinding::InitObject::init() const {
	if (!init_data->init_callback) {
		internal::record_engine_message("Initialization callback must be defined.");
		return false;
	}
	if (!get_proc_address || !initialization) {
		return false;
	}
	initialization->minimum_initialization_level = GDExtensionInitializationLevel(init_data->minimum_level);
	initialization->userdata = init_data;
	initialization->initialize = initialize_level;
	initialization->deinitialize = deinitialize_level;
	return true;
}

} // namespace godot
