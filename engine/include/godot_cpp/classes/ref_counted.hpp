#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <atomic>
#include <cstdint>

namespace godot {

class RefCounted : public Object {
	GDCLASS(RefCounted, Object)

	// References are taken and dropped on worker threads too, as in the engine.
	std::atomic<int32_t> _refcount{ 0 };

protected:
	static void _bind_methods();

public:
	bool reference();
	// True when the last reference went and the object should be freed.
	bool unreference();
	int32_t get_reference_count() const;
};

} // namespace godot
