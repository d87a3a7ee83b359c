/*
 * Declares a resource that carries one integer render priority, zero until set, beside two
 * constants that span the range of a signed byte.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <cstdint>

namespace godot {

class Material : public Resource {
	GDCLASS(Material, Resource)

	int32_t _render_priority = 0;

protected:
	static void _bind_methods();

public:
	static const int RENDER_PRIORITY_MAX = 127;
	static const int RENDER_PRIORITY_MIN = -128;

	void set_render_priority(int32_t p_priority);
	int32_t get_render_priority() const;
};

} // namespace godot
