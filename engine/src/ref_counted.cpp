/*
 * Keeps a reference count; unreference returns true when the count drops to zero, which tells the
 * caller that the last reference is gone.
 */
#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

void RefCounted::_bind_methods() {}

bool RefCounted::reference() {
	_refcount++;
	return true;
}

bool RefCounted::unreference() { return --_refcount == 0; }

int32_t RefCounted::get_reference_count() const { return _refcount; }

} // namespace godot
