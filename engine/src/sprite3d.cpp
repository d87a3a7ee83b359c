/*
 * Holds a reference to the sprite's texture; the constructor and destructor are defined here,
 * where the Texture2D header is included.
 */
#include <godot_cpp/classes/sprite3d.hpp>
#include <godot_cpp/classes/texture2d.hpp>

namespace godot {

void Sprite3D::_bind_methods() {}

Sprite3D::Sprite3D() = default;
Sprite3D::~Sprite3D() = default;

void Sprite3D::set_texture(const Ref<Texture2D> &p_texture) { _texture = p_texture; }
Ref<Texture2D> Sprite3D::get_texture() const { return _texture; }

} // namespace godot
