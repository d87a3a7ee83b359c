#pragma once

#include <cstdint>
#include <string>

// Internal to the stand-in: where its classes report what the engine would print as an error or warning.
namespace godot::internal {

void record_engine_message(const std::string &p_message);
void record_index_error(int64_t p_index, int64_t p_size);
// Out-of-range element access through a reference crashes the real engine; stop just as loudly.
[[noreturn]] void fatal_index_error(int64_t p_index, int64_t p_size);

} // namespace godot::internal
