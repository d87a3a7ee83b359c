/*
 * Chooses and fills the material of each mesh of a build. build_shared_materials runs first and
 * makes the programs, the fallback textures and the lightstyle texture; set_surface_material then
 * picks a kind for a surface, fills in its parameters and caches the result in the model.
 * liquid_depth_material supplies the extra depth pass for liquids, shared by models that stay
 * still and made anew for those with waves.
 */
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/standard_material3d.hpp>
#include <godot_cpp/variant/color.hpp>

#include "map/surface_planes.h"
#include "nodes/map_programs.h"
#include "nodes/tessark_bsp.h"

// Materials of a map build. Every surface gets one per (texture, page) and model: sky
// surfaces a sky program, liquids the liquid program, everything else either the lightstyle
// programs (shader mode) or an unshaded standard material that multiplies the texture by
// the baked page (CPU mode).

namespace godot {

namespace {

// Godot sorts lower priorities first, so where priority decides the order, sky (-3) comes before
// liquid depth (-1), and both come before materials left at the default 0.
constexpr int32_t RENDER_PRIORITY_SKY = -3;
constexpr int32_t RENDER_PRIORITY_LIQUID_DEPTH = -1;

// The numbers are passed to the liquid program as liquid_type, so they must not change here alone.
enum LiquidKind {
    LIQUID_WATER = 0,
    LIQUID_SLIME = 1,
    LIQUID_LAVA = 2,
};

// Only -5 and -4 are told apart. Any other value, such as an entity skin of 0, gives water.
LiquidKind liquid_kind_for_contents(int32_t contents) {
    if (contents == -5) {
        return LIQUID_LAVA;
    }
    if (contents == -4) {
        return LIQUID_SLIME;
    }
    return LIQUID_WATER;
}

Ref<Shader> shader_from(const char *code) {
    Ref<Shader> shader;
    shader.instantiate();
    shader->set_code(String(code));
    return shader;
}

Ref<ShaderMaterial> material_with(const Ref<Shader> &shader) {
    Ref<ShaderMaterial> material;
    material.instantiate();
    material->set_shader(shader);
    return material;
}

} // namespace

// Shader mode needs a loaded map here, because the lighting is looked up without a check. In CPU
// mode the lightstyle programs and fallback textures stay null, and set_surface_material does not
// touch them in that mode.
TessarkBSP::SharedMaterials TessarkBSP::build_shared_materials() {
    SharedMaterials shared;
    shared.sky_shader = shader_from(SKY_SURFACE_SHADER_CODE);
    shared.water_shader = shader_from(WATER_SHADER_CODE);
    shared.water_depth_material = material_with(shader_from(WATER_DEPTH_SHADER_CODE));
    shared.water_depth_material->set_render_priority(RENDER_PRIORITY_LIQUID_DEPTH);
    if (!shader_lightstyles) {
        return shared;
    }
    // This has to come before any surface gets its material, since set_surface_material binds
    // lightstyle_texture.
    build_lightstyle_image();
    shared.opaque_shader = shader_from(LIGHTSTYLE_SHADER_CODE);
    shared.alpha_shader = shader_from(LIGHTSTYLE_SHADER_ALPHA_CODE);
    Ref<Image> black = Image::create(1, 1, false, Image::FORMAT_RGB8);
    black->set_pixel(0, 0, Color(0, 0, 0, 1));
    shared.black_1x1 = ImageTexture::create_from_image(black);
    if (parser->get_data().lighting.empty()) {
        // A map compiled without light is drawn fully bright, its textures as they are (as
        // in CPU mode): the first layer reads the level that the programs' doubling turns
        // into full light, a white one would show every texture twice as bright.
        Ref<Image> full = Image::create(1, 1, false, Image::FORMAT_RGB8);
        full->set_pixel(0, 0, Color(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1));
        shared.full_bright_1x1 = ImageTexture::create_from_image(full);
    }
    return shared;
}

// The material goes on surface 0, so each mesh is expected to carry a single texture and page
// group. The cache belongs to the model, which lets the liquid kind, wave height and pages differ
// between models for the same key.
void TessarkBSP::set_surface_material(const SharedMaterials &shared, ModelSurfaces &model,
                                      const std::string &texture_name, int32_t page, const Ref<ArrayMesh> &mesh,
                                      const std::vector<int32_t> &faces) {
    const Ref<ImageTexture> texture = find_texture(texture_name);
    const std::pair<std::string, int32_t> key(texture_name, page);
    const auto cached = model.material_cache.find(key);
    if (cached != model.material_cache.end()) {
        mesh->surface_set_material(0, cached->second);
        return;
    }

    // The order decides overlaps: sky wins over liquid, and liquid over alpha testing. A texture
    // starting with '{' on a liquid entity is therefore drawn as liquid, not cut out.
    const bool sky = tessark::is_sky_texture(texture_name);
    const bool liquid = !sky && (model.ent_is_liquid || tessark::is_liquid_texture(texture_name));
    const bool alpha_tested = !sky && !liquid && !texture_name.empty() && texture_name[0] == '{';
    // Stays null for a model without lightmaps, a page out of range or a page without light. The
    // later lookups by page in blended and layer_textures depend on this check, and on both lists
    // being as long as pages.
    const tessark::AtlasPagePlan *lit_page = nullptr;
    if (model.lightmaps != nullptr && page >= 0 && static_cast<size_t>(page) < model.lightmaps->pages.size() &&
        model.lightmaps->pages[static_cast<size_t>(page)].has_lightmap) {
        lit_page = &model.lightmaps->pages[static_cast<size_t>(page)];
    }

    Ref<Material> material;
    if (sky) {
        Ref<ShaderMaterial> sky_material = material_with(shared.sky_shader);
        sky_material->set_render_priority(RENDER_PRIORITY_SKY);
        material = sky_material;
    } else if (liquid) {
        // Water is the fallback when no face of a world surface carries a liquid value. Entity
        // models take the kind from their skin instead, so a skin of -4 gives slime.
        int32_t contents = -3;
        if (model.model_index >= 1) {
            contents = model.ent_skin;
        } else {
            // The first surface to make the material decides for every group of the world.
            const std::vector<tessark::ParsedFace> &all = parser->get_data().faces;
            for (const int32_t index : faces) {
                if (all[static_cast<size_t>(index)].liquid_contents != 0) {
                    contents = all[static_cast<size_t>(index)].liquid_contents;
                    break;
                }
            }
        }
        Ref<ShaderMaterial> water = material_with(shared.water_shader);
        water->set_shader_parameter("liquid_type", static_cast<int64_t>(liquid_kind_for_contents(contents)));
        water->set_shader_parameter("wave_height", scale_factor * model.ent_wave);
        if (texture.is_valid()) {
            water->set_shader_parameter("albedo_texture", texture);
        }
        material = water;
    } else if (!shader_lightstyles) {
        Ref<StandardMaterial3D> standard;
        standard.instantiate();
        standard->set_shading_mode(BaseMaterial3D::SHADING_MODE_UNSHADED);
        if (texture.is_valid()) {
            standard->set_texture(BaseMaterial3D::TEXTURE_ALBEDO, texture);
            standard->set_texture_filter(BaseMaterial3D::TEXTURE_FILTER_LINEAR_WITH_MIPMAPS);
        } else {
            standard->set_albedo(Color(0.5f, 0.5f, 0.5f, 1.0f));
        }
        if (alpha_tested) {
            standard->set_transparency(BaseMaterial3D::TRANSPARENCY_ALPHA_SCISSOR);
        }
        // The baked page is multiplied over the albedo as a detail texture, read through the
        // second UV set.
        if (lit_page != nullptr && model.lightmaps->blended[static_cast<size_t>(page)].is_valid()) {
            standard->set_feature(BaseMaterial3D::FEATURE_DETAIL, true);
            standard->set_texture(BaseMaterial3D::TEXTURE_DETAIL_ALBEDO,
                                  model.lightmaps->blended[static_cast<size_t>(page)]);
            standard->set_detail_blend_mode(BaseMaterial3D::BLEND_MODE_MUL);
            standard->set_detail_uv(BaseMaterial3D::DETAIL_UV_2);
        } else if (!parser->get_data().lighting.empty()) {
            // A face that a lit map gives no light stays dark, as in shader mode; only a
            // map without any lighting is drawn fully bright.
            standard->set_albedo(Color(0.0f, 0.0f, 0.0f, 1.0f));
        }
        material = standard;
    } else {
        Ref<ShaderMaterial> lit = material_with(alpha_tested ? shared.alpha_shader : shared.opaque_shader);
        if (texture.is_valid()) {
            lit->set_shader_parameter("albedo_texture", texture);
        }
        static const char *const LAYER_NAMES[4] = {"lm_layer0", "lm_layer1", "lm_layer2", "lm_layer3"};
        for (size_t slot = 0; slot < 4; ++slot) {
            // Each layer gets a texture even when the page has none of its own. On a map without
            // lighting slot 0 falls back to full bright and slots 1 to 3 to black; on a lit map
            // all four fall back to black, so an unlit face stays dark.
            Ref<ImageTexture> layer =
                slot == 0 && shared.full_bright_1x1.is_valid() ? shared.full_bright_1x1 : shared.black_1x1;
            if (lit_page != nullptr) {
                const Ref<ImageTexture> &own = model.lightmaps->layer_textures[static_cast<size_t>(page)][slot];
                if (own.is_valid()) {
                    layer = own;
                }
            }
            lit->set_shader_parameter(LAYER_NAMES[slot], layer);
        }
        // All lit materials share this one texture, so set_lightstyle can change a texel without
        // visiting them.
        lit->set_shader_parameter("lightstyle_tex", lightstyle_texture);
        // The full-bright fallback of 128/255 counts on this factor: doubled it gives about 1.0.
        // Change the two together.
        lit->set_shader_parameter("overbright", 2.0f);
        material = lit;
    }
    mesh->surface_set_material(0, material);
    model.material_cache[key] = material;
}

Ref<Material> TessarkBSP::liquid_depth_material(const SharedMaterials &shared, const ModelSurfaces &model) const {
    if (!model.waves) {
        return shared.water_depth_material;
    }
    // A swelling surface needs a depth pass that swells with it.
    Ref<ShaderMaterial> depth = material_with(shared.water_depth_material->get_shader());
    // The priority belongs to the material, not to the shader taken from the shared one, so it
    // must be set again.
    depth->set_render_priority(RENDER_PRIORITY_LIQUID_DEPTH);
    // Same product as in set_surface_material, so that surface and depth pass get equal wave
    // heights.
    depth->set_shader_parameter("wave_height", scale_factor * model.ent_wave);
    return depth;
}

} // namespace godot
