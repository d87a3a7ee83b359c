#pragma once

#include <godot_cpp/classes/time.hpp>
#include <standin/inspect.hpp>

// Start-up of the targets that drive engine classes: a quiet console, and the engine's
// clock made up front. The clock is a singleton that lives as long as the process; made
// here, it is not counted as an object left behind by the first input that reads it.
inline void prepare_engine_for_fuzzing() {
    standin::set_echo(false);
    godot::Time::get_singleton();
}
