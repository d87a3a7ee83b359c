/*
 * Declares an object, reached through a static accessor, that reports ticks as an unsigned 64-bit
 * count.
 */
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <cstdint>

namespace godot {

class Time : public Object {
	GDCLASS(Time, Object)

protected:
	static void _bind_methods();

public:
	static Time *get_singleton();
	uint64_t get_ticks_msec() const;
};

} // namespace godot
