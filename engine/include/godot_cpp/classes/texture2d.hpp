#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/texture.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <cstdint>

namespace godot {

class Image;

class Texture2D : public Texture {
	GDCLASS(Texture2D, Texture)

protected:
	static void _bind_methods();

public:
	// Virtual here so that ImageTexture answers through a Ref<Texture2D>, as the engine's own classes do.
	virtual int32_t get_width() const;
	virtual int32_t get_height() const;
	virtual Ref<Image> get_image() const;
};

} // namespace godot
