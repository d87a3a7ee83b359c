/*
 * Declares a sprite node that holds a counted reference to its texture. Construction and
 * destruction are defined out of line because Texture2D is incomplete here.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/sprite_base3d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class Texture2D;

class Sprite3D : public SpriteBase3D {
	GDCLASS(Sprite3D, SpriteBase3D)

	Ref<Texture2D> _texture;

protected:
	static void _bind_methods();

public:
	Sprite3D();
	~Sprite3D() override;

	void set_texture(const Ref<Texture2D> &p_texture);
	Ref<Texture2D> get_texture() const;
};

} // namespace godot
