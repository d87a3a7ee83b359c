/*
 * Stores a resource's name as given, without checks on its content or uniqueness.
 */
#include <godot_cpp/classes/resource.hpp>

namespace godot {

void Resource::_bind_methods() {}

void Resource::set_name(const String &p_name) { _name = p_name; }

String Resource::get_name() const { return _name; }

} // namespace godot
