/*
 * Gives the texture classes neutral results: a Texture2D reports zero width and height and a null
 * image reference.
 */
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/texture.hpp>
#include <godot_cpp/classes/texture2d.hpp>

namespace godot {

void Texture::_bind_methods() {}

void Texture2D::_bind_methods() {}

int32_t Texture2D::get_width() const { return 0; }
int32_t Texture2D::get_height() const { return 0; }
Ref<Image> Texture2D::get_image() const { return Ref<Image>(); }

} // namespace godot
