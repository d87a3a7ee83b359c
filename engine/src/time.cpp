#include <godot_cpp/classes/time.hpp>

#include <chrono>

namespace godot {

namespace {

const std::chrono::steady_clock::time_point engine_start = std::chrono::steady_clock::now();

} // namespace

void Time::_bind_methods() {}

Time *Time::get_singleton() {
	// Lives as long as the process, as the engine's singleton does.
	static Time *singleton = new Time;
	return singleton;
}

uint64_t Time::get_ticks_msec() const {
	return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - engine_start).count());
}

} // namespace godot
