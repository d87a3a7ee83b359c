#pragma once

#include <godot_cpp/classes/object.hpp>

#include <cstdint>

// Only inside a GDCLASS's _bind_methods (it names that class).
#define ADD_PROPERTY(m_property, m_setter, m_getter) \
	::godot::ClassDB::add_property(get_class_static(), m_property, m_setter, m_getter)

namespace godot {

class ObjectDB {
public:
	static Object *get_instance(uint64_t p_object_id);
};

} // namespace godot
