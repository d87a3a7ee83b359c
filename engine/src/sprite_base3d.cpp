/*
 * Stores the sprite's 2D offset and hands it back unchanged.
 */
#include <godot_cpp/classes/sprite_base3d.hpp>

namespace godot {

void SpriteBase3D::_bind_methods() {}

void SpriteBase3D::set_offset(const Vector2 &p_offset) { _offset = p_offset; }
Vector2 SpriteBase3D::get_offset() const { return _offset; }

} // namespace godot
