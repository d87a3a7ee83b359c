#include <map>
#include <vector>

#include "map/lightmap_atlas.h"
#include "nodes/tessark_bsp.h"

// Lightstyle brightness at run time: a shader-mode build reads the 64 values from a
// 64 x 1 texture, so a change rewrites one texel; a CPU-mode build baked them into its
// pages, so a change re-bakes the pages holding faces of that style.

namespace godot {

void TessarkBSP::set_lightstyle(int32_t index, float brightness) {
    if (index < 0 || index >= LIGHTSTYLE_COUNT) {
        return;
    }
    float &value = lightstyle_values[static_cast<size_t>(index)];
    if (value == brightness) {
        return;
    }
    value = brightness;
    // The mode of the build that made what is shown: the property acts on the next build.
    if (built_shader_lightstyles && lightstyle_image.is_valid()) {
        lightstyle_image->set_pixel(index, 0, Color(brightness, 0, 0, 1));
        lightstyle_texture->update(lightstyle_image);
        return;
    }
    rebake_lightstyle(index);
}

float TessarkBSP::get_lightstyle(int32_t index) const {
    return index >= 0 && index < LIGHTSTYLE_COUNT ? lightstyle_values[static_cast<size_t>(index)] : 0.0f;
}

Ref<Image> TessarkBSP::get_lightstyle_image() const { return lightstyle_image; }

Ref<ImageTexture> TessarkBSP::get_lightstyle_texture() const { return lightstyle_texture; }

void TessarkBSP::rebake_lightstyle(int32_t style_index) {
    if (!parser) {
        return;
    }
    // Faces that list the style before their first empty slot, filed by page.
    std::map<int32_t, std::vector<size_t>> faces_by_atlas;
    for (size_t i = 0; i < face_lm_info.size(); ++i) {
        const FaceLightmapInfo &info = face_lm_info[i];
        for (int s = 0; s < 4 && info.styles[s] != 255; ++s) {
            if (info.styles[s] == style_index) {
                faces_by_atlas[info.atlas_index].push_back(i);
                break;
            }
        }
    }
    const std::vector<uint8_t> &lighting = parser->get_data().lighting;
    for (const auto &[atlas_index, faces] : faces_by_atlas) {
        if (atlas_index < 0 || static_cast<size_t>(atlas_index) >= lm_atlases.size()) {
            continue;
        }
        LightmapAtlasState &atlas = lm_atlases[static_cast<size_t>(atlas_index)];
        PackedByteArray bytes = atlas.image->get_data();
        for (const size_t i : faces) {
            const FaceLightmapInfo &info = face_lm_info[i];
            tessark::bake_lightmap_pixels(info.styles, info.lightmap_offset, info.lm_width, info.lm_height,
                                          info.atlas_x, info.atlas_y, atlas.width, atlas.height, bytes.ptrw(),
                                          lighting, lightstyle_values.data());
        }
        atlas.image = Image::create_from_data(atlas.width, atlas.height, false, Image::FORMAT_RGB8, bytes);
        atlas.texture->update(atlas.image); // the same texture object, so materials need no change
    }
}

} // namespace godot
