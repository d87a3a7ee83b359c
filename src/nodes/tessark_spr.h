#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector2i.hpp>

#include "parsers/spr_parser.h"

namespace tessark {

// The frame lists a built sprite carries as metadata, index for index: `textures` holds
// one slot per frame of `frames`, and a frame whose texture could not be made (a null
// slot) is left out together with its origin, so that no later frame is paired with an
// earlier frame's origin. Each origin is a two-element array of integers.
void collect_sprite_frames(const std::vector<godot::Ref<godot::ImageTexture>> &textures,
                           const std::vector<SPRFrame> &frames, godot::Array &out_frames, godot::Array &out_origins);

} // namespace tessark

namespace godot {

class Sprite3D;

// One loaded sprite: its frames as engine textures (made on first request and kept until
// the next load) and a ready-made Sprite3D that plays them by itself. Frame requests and
// builds may run on several threads at once; a load must not overlap other calls.
class TessarkSPR : public Resource {
    GDCLASS(TessarkSPR, Resource)

public:
    Error load_spr(const String &path);
    int get_frame_count() const;
    Ref<ImageTexture> get_frame_texture(int index) const;
    Vector2i get_frame_origin(int index) const;
    int get_type() const;
    int get_texture_format() const;
    Sprite3D *build_scene() const;

protected:
    static void _bind_methods();

private:
    std::unique_ptr<tessark::SPRParser> parser;
    // One slot per frame, filled on first request; const accessors fill it too, under the lock.
    mutable std::vector<Ref<ImageTexture>> frame_cache;
    mutable std::mutex frame_cache_mutex;
};

} // namespace godot
