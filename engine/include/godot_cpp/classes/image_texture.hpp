#pragma once

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <cstdint>

namespace godot {

class ImageTexture : public Texture2D {
	GDCLASS(ImageTexture, Texture2D)

	// The engine keeps the pixels on the rendering side; this copy stands for them.
	Ref<Image> _image;

protected:
	static void _bind_methods();

public:
	static Ref<ImageTexture> create_from_image(const Ref<Image> &p_image);
	void set_image(const Ref<Image> &p_image);
	void update(const Ref<Image> &p_image);
	Image::Format get_format() const;

	int32_t get_width() const override;
	int32_t get_height() const override;
	Ref<Image> get_image() const override;
};

} // namespace godot
