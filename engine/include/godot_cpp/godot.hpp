/*
 * Gives an extension library a C++ way to fill in the C initialization record. An InitObject is
 * made from the arguments of the C entry function, the callbacks and lowest level are registered
 * on it, and init comes last, its result being the one the engine expects.
 */
#pragma once

#include <gdextension_interface.h>

namespace godot {

enum ModuleInitializationLevel {
	MODULE_INITIALIZATION_LEVEL_CORE = GDEXTENSION_INITIALIZATION_CORE,
	MODULE_INITIALIZATION_LEVEL_SERVERS = GDEXTENSION_INITIALIZATION_SERVERS,
	MODULE_INITIALIZATION_LEVEL_SCENE = GDEXTENSION_INITIALIZATION_SCENE,
	MODULE_INITIALIZATION_LEVEL_EDITOR = GDEXTENSION_INITIALIZATION_EDITOR,
	// Follows the editor level, 3, and so equals 4.
	MODULE_INITIALIZATION_LEVEL_MAX,
};

class GDExtensionBinding {
public:
	using Callback = void (*)(ModuleInitializationLevel p_level);

	// Only declared here, so InitObject can hold no more than a pointer to it.
	struct InitData;

	class InitObject {
		GDExtensionInterfaceGetProcAddress get_proc_address;
		[[maybe_unused]] GDExtensionClassLibraryPtr library; // the engine's handle; nothing here needs it
		GDExtensionInitialization *initialization;
		InitData *init_data;

	public:
		InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization);

		void register_initializer(Callback p_init) const;
		void register_terminator(Callback p_init) const;
		void set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const;

		GDExtensionBool init() const;
	};
};

} // namespace godot
