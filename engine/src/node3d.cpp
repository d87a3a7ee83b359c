/*
 * Plain storage for a local transform and a visibility flag; the position is the transform's
 * origin, so set_position keeps the basis and set_transform replaces both.
 */
#include <godot_cpp/classes/node3d.hpp>

namespace godot {

void Node3D::_bind_methods() {}

void Node3D::set_position(const Vector3 &p_position) { _transform.origin = p_position; }
Vector3 Node3D::get_position() const { return _transform.origin; }
void Node3D::set_transform(const Transform3D &p_local) { _transform = p_local; }
Transform3D Node3D::get_transform() const { return _transform; }
void Node3D::set_visible(bool p_visible) { _visible = p_visible; }
bool Node3D::is_visible() const { return _visible; }

} // namespace godot
