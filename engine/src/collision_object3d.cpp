/*
 * Plain stored state for collision objects and areas: the layer and mask are kept as whole 32-bit
 * words and the two monitoring switches as separate flags, with no checks and no effect on other
 * state when one changes.
 */
#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/collision_object3d.hpp>

namespace godot {

void CollisionObject3D::_bind_methods() {}

void CollisionObject3D::set_collision_layer(uint32_t p_layer) { _collision_layer = p_layer; }
uint32_t CollisionObject3D::get_collision_layer() const { return _collision_layer; }
void CollisionObject3D::set_collision_mask(uint32_t p_mask) { _collision_mask = p_mask; }
uint32_t CollisionObject3D::get_collision_mask() const { return _collision_mask; }

void Area3D::_bind_methods() {}

// Both switches work outside a tree too.
void Area3D::set_monitoring(bool p_enable) { _monitoring = p_enable; }
bool Area3D::is_monitoring() const { return _monitoring; }
void Area3D::set_monitorable(bool p_enable) { _monitorable = p_enable; }
bool Area3D::is_monitorable() const { return _monitorable; }

} // namespace godot
