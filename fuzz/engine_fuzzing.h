#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <standin/inspect.hpp>

#include "fuzz_check.h"
#include "nodes/animator_scripts.h"

// Start-up of the targets that drive engine classes: a quiet console, and the engine's
// clock and the animator scripts made up front. The clock is a singleton that lives as
// long as the process, and the library keeps each animator script from the first build
// that needs it until it is unloaded; made here, neither is counted as an object left
// behind by the first input that builds.
inline void prepare_engine_for_fuzzing() {
    standin::set_echo(false);
    godot::Time::get_singleton();
    tessark::sprite_animator_script();
    tessark::texture_animator_script();
}

inline godot::PackedByteArray packed(const uint8_t *data, size_t size) {
    godot::PackedByteArray out;
    out.resize(static_cast<int64_t>(size));
    std::copy(data, data + size, out.ptrw());
    return out;
}

// The engine's own errors and warnings are lines on the host's console that name no
// input and point at a value the library should not have passed on; each one counts as
// a finding, printed before the stop so the log says what the engine refused.
inline void check_no_engine_messages() {
    const std::vector<std::string> &messages = standin::engine_messages();
    for (const std::string &message : messages) {
        std::fprintf(stderr, "engine message: %s\n", message.c_str());
    }
    FUZZ_CHECK(messages.empty());
}
