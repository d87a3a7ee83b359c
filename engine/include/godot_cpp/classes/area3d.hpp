/*
 * Adds two independent detection switches, both on by default, to a collision object.
 */
#pragma once

#include <godot_cpp/classes/collision_object3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class Area3D : public CollisionObject3D {
	GDCLASS(Area3D, CollisionObject3D)

	bool _monitoring = true;
	// Whether other areas can detect this one; _monitoring governs what this area itself detects.
	bool _monitorable = true;

protected:
	static void _bind_methods();

public:
	void set_monitoring(bool p_enable);
	bool is_monitoring() const;
	void set_monitorable(bool p_enable);
	bool is_monitorable() const;
};

} // namespace godot
