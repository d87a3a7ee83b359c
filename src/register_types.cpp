#include "register_types.h"

#include <gdextension_interface.h>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/godot.hpp>

#include "nodes/animator_scripts.h"
#include "nodes/tessark_bsp.h"
#include "nodes/tessark_mdl.h"
#include "nodes/tessark_spr.h"
#include "nodes/tessark_wad.h"
#include "nodes/visibility_manager.h"

using namespace godot;

void initialize_tessark_module(ModuleInitializationLevel p_level) {
    // The engine calls this for every level it passes through, editor included.
    if (p_level != MODULE_INITIALIZATION_LEVEL_SCENE) {
        // Going on at another level would try to register the same classes again.
        return;
    }
    ClassDB::register_class<TessarkWAD>();
    ClassDB::register_class<TessarkSPR>();
    ClassDB::register_class<TessarkBSP>();
    ClassDB::register_class<TessarkMDL>();
    ClassDB::register_class<VisibilityManager>();
}

void uninitialize_tessark_module(ModuleInitializationLevel p_level) {
    // The binding layer unregisters the classes itself. The animator scripts that builds
    // share go here, at the level they were made for, so that the engine frees them
    // before it checks for leaked instances.
    if (p_level == MODULE_INITIALIZATION_LEVEL_SCENE) {
        tessark::release_animator_scripts();
    }
}

extern "C" {

// The engine finds this function by its symbol name, so it needs C linkage and must keep the name
// given in the extension's configuration.
GDExtensionBool GDE_EXPORT tessark_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                                GDExtensionClassLibraryPtr p_library,
                                                GDExtensionInitialization *r_initialization) {
    GDExtensionBinding::InitObject init_obj(p_get_proc_address, p_library, r_initialization);
    init_obj.register_initializer(initialize_tessark_module);
    init_obj.register_terminator(uninitialize_tessark_module);
    init_obj.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SCENE);
    return init_obj.init();
}

} // extern "C"
