/*
 * Empty _bind_methods definitions for three physics body classes, which register nothing here.
 */
#include <godot_cpp/classes/animatable_body3d.hpp>
#include <godot_cpp/classes/physics_body3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>

namespace godot {

void PhysicsBody3D::_bind_methods() {}
void StaticBody3D::_bind_methods() {}
void AnimatableBody3D::_bind_methods() {}

} // namespace godot
