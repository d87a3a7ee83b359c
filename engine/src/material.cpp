/*
 * Stores a material's render priority. RENDER_PRIORITY_MIN and RENDER_PRIORITY_MAX themselves are
 * accepted; a value beyond them is reported and refused, not clamped, so the earlier priority
 * remains.
 */
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/core/engine_message.hpp>

namespace godot {

void Material::_bind_methods() {}

void Material::set_render_priority(int32_t p_priority) {
	if (p_priority < RENDER_PRIORITY_MIN) {
		internal::record_engine_message("Condition \"p_priority < RENDER_PRIORITY_MIN\" is true.");
		return;
	}
	if (p_priority > RENDER_PRIORITY_MAX) {
		internal::record_engine_message("Condition \"p_priority > RENDER_PRIORITY_MAX\" is true.");
		return;
	}
	_render_priority = p_priority;
}

int32_t Material::get_render_priority() const { return _render_priority; }

} // namespace godot
