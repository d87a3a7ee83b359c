#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

// Only the static test of the calling thread; the stand-in starts no threads of its own.
class Thread : public RefCounted {
	GDCLASS(Thread, RefCounted)

protected:
	static void _bind_methods();

public:
	// True on the thread that started the process (the engine's main thread); tests run a
	// call on a std::thread to be a worker.
	static bool is_main_thread();
};

} // namespace godot
