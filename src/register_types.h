/*
 * Declares the start and stop callbacks that the entry point registers.
 */
#pragma once

#include <godot_cpp/godot.hpp>

void initialize_tessark_module(godot::ModuleInitializationLevel p_level);
void uninitialize_tessark_module(godot::ModuleInitializationLevel p_level);
