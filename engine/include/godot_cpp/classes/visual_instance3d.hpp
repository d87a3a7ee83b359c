/*
 * Declares a 3D node with a 32-bit layer mask. It starts at 1, so just the lowest bit is set.
 */
#pragma once

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <cstdint>

namespace godot {

class VisualInstance3D : public Node3D {
	GDCLASS(VisualInstance3D, Node3D)

	uint32_t _layer_mask = 1;

protected:
	static void _bind_methods();

public:
	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const;
};

} // namespace godot
