/*
 * Declares a node with a local transform and a visibility flag that starts true. Position has no
 * field of its own, so its accessors and the transform accessors work on the same state.
 */
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

class Node3D : public Node {
	GDCLASS(Node3D, Node)

	Transform3D _transform;
	bool _visible = true;

protected:
	static void _bind_methods();

public:
	void set_position(const Vector3 &p_position);
	Vector3 get_position() const;
	void set_transform(const Transform3D &p_local);
	Transform3D get_transform() const;
	void set_visible(bool p_visible);
	bool is_visible() const;
};

} // namespace godot
