/*
 * Keeps a texture's pixels as its own copy of the image it was given. set_image accepts a
 * non-empty image of whatever size and format, while update needs an image already set and demands
 * the same size, format and mipmap state. Both store the result of copy_of, so later edits to the
 * caller's image do not reach the texture.
 */
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/core/engine_message.hpp>

namespace godot {

namespace {

// Rebuilds the image from its parts as a separate object; null or empty input gives null.
Ref<Image> copy_of(const Ref<Image> &p_image) {
	if (p_image.is_null() || p_image->is_empty()) {
		return Ref<Image>();
	}
	return Image::create_from_data(p_image->get_width(), p_image->get_height(), p_image->has_mipmaps(), p_image->get_format(), p_image->get_data());
}

} // namespace

void ImageTexture::_bind_methods() {}

Ref<ImageTexture> ImageTexture::create_from_image(const Ref<Image> &p_image) {
	if (p_image.is_null()) {
		internal::record_engine_message("Invalid image: null");
		return Ref<ImageTexture>();
	}
	if (p_image->is_empty()) {
		internal::record_engine_message("Invalid image: image is empty");
		return Ref<ImageTexture>();
	}
	Ref<ImageTexture> texture;
	texture.instantiate();
	texture->set_image(p_image);
	return texture;
}

void ImageTexture::set_image(const Ref<Image> &p_image) {
	if (p_image.is_null() || p_image->is_empty()) {
		internal::record_engine_message("Invalid image");
		return;
	}
	_image = copy_of(p_image);
}

void ImageTexture::update(const Ref<Image> &p_image) {
	if (p_image.is_null()) {
		internal::record_engine_message("Invalid image");
		return;
	}
	if (_image.is_null()) {
		internal::record_engine_message("Texture is not initialized.");
		return;
	}
	// A refusal leaves the held image in place: a 64x64 texture offered a 32x32 image keeps its
	// pixels.
	if (p_image->get_width() != _image->get_width() || p_image->get_height() != _image->get_height()) {
		internal::record_engine_message("The new image dimensions must match the texture size.");
		return;
	}
	if (p_image->get_format() != _image->get_format()) {
		internal::record_engine_message("The new image format must match the texture's image format.");
		return;
	}
	if (p_image->has_mipmaps() != _image->has_mipmaps()) {
		internal::record_engine_message("The new image mipmaps configuration must match the texture's image mipmaps configuration");
		return;
	}
	// Replaces the held object instead of writing into it, so an image fetched earlier with
	// get_image keeps the old pixels.
	_image = copy_of(p_image);
}

// Until an image is set, the getters report L8 and 0 by 0.
Image::Format ImageTexture::get_format() const { return _image.is_valid() ? _image->get_format() : Image::FORMAT_L8; }

int32_t ImageTexture::get_width() const { return _image.is_valid() ? _image->get_width() : 0; }

int32_t ImageTexture::get_height() const { return _image.is_valid() ? _image->get_height() : 0; }

// The engine hands out one held image until the next update or set_image replaces it, so
// changing the returned image changes what later calls return.
Ref<Image> ImageTexture::get_image() const { return _image; }

} // namespace godot
