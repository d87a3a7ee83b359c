/*
 * Holds a collision node's shape by shared reference, so a later change to the shape shows through
 * the node, and keeps a box size that is checked before it is stored.
 */
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/core/engine_message.hpp>

namespace godot {

void CollisionShape3D::_bind_methods() {}

CollisionShape3D::CollisionShape3D() = default;
CollisionShape3D::~CollisionShape3D() = default;

void CollisionShape3D::set_shape(const Ref<Shape3D> &p_shape) { _shape = p_shape; }
Ref<Shape3D> CollisionShape3D::get_shape() const { return _shape; }

void BoxShape3D::_bind_methods() {}

// Zero components are accepted; a negative one refuses the whole size.
void BoxShape3D::set_size(const Vector3 &p_size) {
	// A refusal keeps the previous size: (1, -1, 1) after (2, 2, 2) still reads back as (2, 2, 2).
	if (p_size.x < 0 || p_size.y < 0 || p_size.z < 0) {
		internal::record_engine_message("BoxShape3D size cannot be negative.");
		return;
	}
	_size = p_size;
}

Vector3 BoxShape3D::get_size() const { return _size; }

} // namespace godot
