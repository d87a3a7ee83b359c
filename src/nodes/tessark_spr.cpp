/*
 * Turns a sprite file into engine textures and a ready Sprite3D. load_spr reads and parses the
 * file, then sizes the frame cache to match; the accessors give empty answers while no parser is
 * held. get_frame_texture fills the cache one frame at a time under the mutex, and build_scene
 * goes through it for each frame, pairs the textures with their origins, sets up the material and
 * adds an animator child when there is more than one frame to show.
 */
#include "nodes/tessark_spr.h"

#include <algorithm>
#include <cstring>

#include <godot_cpp/classes/base_material3d.hpp>
#include <godot_cpp/classes/gd_script.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/sprite3d.hpp>
#include <godot_cpp/classes/standard_material3d.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "nodes/animator_scripts.h"
#include "nodes/file_bytes.h"

namespace godot {

namespace {

// Upright types turn only about the vertical axis, so they stay standing when the camera looks
// from above; an oriented sprite keeps its node's own rotation.
BaseMaterial3D::BillboardMode billboard_for_type(int type) {
    switch (type) {
    case tessark::SPR_VP_PARALLEL_UPRIGHT:
    case tessark::SPR_FACING_UPRIGHT:
        return BaseMaterial3D::BILLBOARD_FIXED_Y;
    case tessark::SPR_ORIENTED:
        return BaseMaterial3D::BILLBOARD_DISABLED;
    default:
        // Parallel types, and values no known tool writes, face the camera fully.
        return BaseMaterial3D::BILLBOARD_ENABLED;
    }
}

// Additive frames need the alpha mode as well as the blend mode, since alpha scales what is added.
// Alpha scissor draws or drops each pixel whole, without blending. Other formats get plain alpha
// blending.
void apply_transparency(const Ref<StandardMaterial3D> &material, int texture_format) {
    switch (texture_format) {
    case tessark::SPR_ADDITIVE:
        material->set_transparency(BaseMaterial3D::TRANSPARENCY_ALPHA);
        material->set_blend_mode(BaseMaterial3D::BLEND_MODE_ADD);
        break;
    case tessark::SPR_ALPHATEST:
        material->set_transparency(BaseMaterial3D::TRANSPARENCY_ALPHA_SCISSOR);
        break;
    default:
        material->set_transparency(BaseMaterial3D::TRANSPARENCY_ALPHA);
        break;
    }
}

// The animator child plays the frames once the sprite is in a tree; a script that does not
// compile leaves the sprite showing its first frame. All sprites share one compiled script.
void attach_animator(Sprite3D *sprite) {
    const Ref<GDScript> script = tessark::sprite_animator_script();
    if (script.is_null()) {
        UtilityFunctions::printerr("[Tessark] Failed to compile sprite animator script");
        return;
    }
    Node *animator = memnew(Node);
    animator->set_name("SpriteAnimationPlayer");
    animator->set_script(script);
    sprite->add_child(animator);
    // The owner must already be an ancestor, so this has to follow add_child. With the sprite as
    // owner, the animator is kept when the sprite is packed into a scene.
    animator->set_owner(sprite);
}

} // namespace

} // namespace godot

namespace tessark {

void collect_sprite_frames(const std::vector<godot::Ref<godot::ImageTexture>> &textures,
                           const std::vector<SPRFrame> &frames, godot::Array &out_frames, godot::Array &out_origins) {
    // The shorter list sets the range, so neither is read past its end.
    const size_t count = std::min(textures.size(), frames.size());
    for (size_t i = 0; i < count; ++i) {
        // Textures {A, null, C} give the frames {A, C} with the origins of frames 0 and 2.
        if (textures[i].is_null()) {
            continue;
        }
        out_frames.push_back(textures[i]);
        out_origins.push_back(godot::Array::make(frames[i].origin_x, frames[i].origin_y));
    }
}

} // namespace tessark

namespace godot {

void TessarkSPR::_bind_methods() {
    ClassDB::bind_method(D_METHOD("load_spr", "path"), &TessarkSPR::load_spr);
    ClassDB::bind_method(D_METHOD("get_frame_count"), &TessarkSPR::get_frame_count);
    ClassDB::bind_method(D_METHOD("get_frame_texture", "index"), &TessarkSPR::get_frame_texture);
    ClassDB::bind_method(D_METHOD("get_frame_origin", "index"), &TessarkSPR::get_frame_origin);
    ClassDB::bind_method(D_METHOD("get_type"), &TessarkSPR::get_type);
    ClassDB::bind_method(D_METHOD("get_texture_format"), &TessarkSPR::get_texture_format);
    ClassDB::bind_method(D_METHOD("build_scene"), &TessarkSPR::build_scene);
}

Error TessarkSPR::load_spr(const String &path) {
    PackedByteArray bytes;
    // Reading comes before any change to the object: a file that cannot be read leaves the earlier
    // sprite loaded and usable.
    if (!tessark::read_whole_file(path, bytes)) {
        UtilityFunctions::printerr("[Tessark] Cannot open SPR file: ", path);
        return ERR_FILE_NOT_FOUND;
    }
    // The earlier sprite is gone from here on, whatever the parse gives.
    parser = std::make_unique<tessark::SPRParser>();
    if (!parser->parse(bytes.ptr(), static_cast<size_t>(bytes.size()))) {
        UtilityFunctions::printerr("[Tessark] Failed to parse SPR file: ", path);
        // A null parser is how the other methods know that nothing is loaded.
        parser.reset();
        return ERR_PARSE_ERROR;
    }
    const size_t frame_count = parser->get_data().frames.size();
    {
        const std::lock_guard<std::mutex> lock(frame_cache_mutex);
        // Drops the earlier sprite's textures and leaves one null slot per new frame, so an index
        // that passes the check against the frame count is also valid in the cache.
        frame_cache.assign(frame_count, Ref<ImageTexture>());
    }
    UtilityFunctions::print("[Tessark] Loaded SPR: ", path, " (", static_cast<int64_t>(frame_count), " frames)");
    return OK;
}

int TessarkSPR::get_frame_count() const {
    return parser ? static_cast<int>(parser->get_data().frames.size()) : 0;
}

Ref<ImageTexture> TessarkSPR::get_frame_texture(int index) const {
    if (!parser || index < 0 || index >= get_frame_count()) {
        return Ref<ImageTexture>();
    }
    // Held while the texture is made: a second thread asking for the same frame waits and
    // gets the very texture the first one made.
    const std::lock_guard<std::mutex> lock(frame_cache_mutex);
    Ref<ImageTexture> &slot = frame_cache[static_cast<size_t>(index)];
    // A null slot means not made yet, so a frame whose texture could not be made is tried again on
    // the next request.
    if (slot.is_valid()) {
        return slot;
    }
    const tessark::SPRFrame &frame = parser->get_data().frames[static_cast<size_t>(index)];
    // RGBA8 takes four bytes per pixel: a 16 by 8 frame must bring exactly 512 bytes for the image
    // to be made.
    PackedByteArray bytes;
    bytes.resize(static_cast<int64_t>(frame.data.size()));
    std::memcpy(bytes.ptrw(), frame.data.data(), frame.data.size());
    // Sprite frames are drawn at their own size, so they get no mipmap chain.
    const Ref<Image> image = Image::create_from_data(static_cast<int32_t>(frame.width), static_cast<int32_t>(frame.height),
                                                     false, Image::FORMAT_RGBA8, bytes);
    slot = ImageTexture::create_from_image(image);
    return slot;
}

// A bad index gives (0, 0), which a real frame may also have, so callers should check the index
// against the frame count first.
Vector2i TessarkSPR::get_frame_origin(int index) const {
    if (!parser || index < 0 || index >= get_frame_count()) {
        return Vector2i();
    }
    const tessark::SPRFrame &frame = parser->get_data().frames[static_cast<size_t>(index)];
    return Vector2i(frame.origin_x, frame.origin_y);
}

int TessarkSPR::get_type() const {
    return parser ? static_cast<int>(parser->get_data().type) : 0;
}

int TessarkSPR::get_texture_format() const {
    return parser ? static_cast<int>(parser->get_data().texture_format) : 0;
}

// The returned sprite is in no tree and has no parent: the caller must add it to one or free it.
// Null when nothing is loaded.
Sprite3D *TessarkSPR::build_scene() const {
    if (!parser) {
        UtilityFunctions::printerr("[Tessark] build_scene: SPR not loaded");
        return nullptr;
    }
    Sprite3D *sprite = memnew(Sprite3D);
    const BaseMaterial3D::BillboardMode billboard = billboard_for_type(get_type());

    std::vector<Ref<ImageTexture>> textures;
    const int frame_count = get_frame_count();
    for (int i = 0; i < frame_count; ++i) {
        // Takes and releases the cache lock for each frame; the mutex is not recursive, so this
        // method must not hold it here.
        textures.push_back(get_frame_texture(i));
    }
    Array frames;
    Array origins;
    tessark::collect_sprite_frames(textures, parser->get_data().frames, frames, origins);

    Ref<StandardMaterial3D> material;
    material.instantiate();
    material->set_shading_mode(BaseMaterial3D::SHADING_MODE_UNSHADED);
    material->set_billboard_mode(billboard);
    apply_transparency(material, get_texture_format());

    if (!frames.is_empty()) {
        // Null textures were left out above, so this is the first usable frame, not necessarily
        // frame 0.
        const Ref<Texture2D> first = frames[0];
        if (first.is_valid()) {
            material->set_texture(BaseMaterial3D::TEXTURE_ALBEDO, first);
            // The sprite takes its quad size from its own texture, while the override material
            // draws the albedo texture, so both are set.
            sprite->set_texture(first);
        }
    }
    sprite->set_material_override(material);
    sprite->set_meta("tex_anim_frames", frames);
    sprite->set_meta("tex_anim_origins", origins);

    // A single frame has nothing to play and gets no animator.
    if (frames.size() > 1) {
        attach_animator(sprite);
    }
    return sprite;
}

} // namespace godot
