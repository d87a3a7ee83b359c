/*
 * Gives 3D collision nodes two 32-bit masks, each starting with only the first layer set.
 */
#pragma once

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <cstdint>

namespace godot {

class CollisionObject3D : public Node3D {
	GDCLASS(CollisionObject3D, Node3D)

	uint32_t _collision_layer = 1;
	// The layers this object looks for; _collision_layer says which ones it is on.
	uint32_t _collision_mask = 1;

protected:
	static void _bind_methods();

public:
	void set_collision_layer(uint32_t p_layer);
	uint32_t get_collision_layer() const;
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const;
};

} // namespace godot
