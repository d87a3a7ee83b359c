#include <gtest/gtest.h>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/standard_material3d.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "bsp_build/built_surfaces.h"
#include "nodes/tessark_bsp.h"
#include "support/engine_log.h"
#include "support/face_map.h"
#include "support/node_helpers.h"

using namespace godot;
using builtsurfaces::arrays_of;
using builtsurfaces::material_of;

namespace {

// Lit faces of known luxels on two models, each face with its own texture so that each
// is its own surface. Luxel p, channel c of style slot l holds base[l] + 3 p + c.
struct LitFace {
    std::string name;
    int32_t model;
    float x0, y0, size_x, size_y; // on the 16-unit luxel grid of the texture axes
    std::array<uint8_t, 4> styles;
    std::array<int, 4> base;
    int32_t atlas_x, atlas_y; // where the shelf packer puts it: faces in order, one luxel apart
    int32_t lm_w() const { return static_cast<int32_t>(size_x / 16) + 1; }
    int32_t lm_h() const { return static_cast<int32_t>(size_y / 16) + 1; }
    int32_t layers() const {
        int32_t n = 0;
        while (n < 4 && styles[static_cast<size_t>(n)] != 255) {
            ++n;
        }
        return n;
    }
    uint8_t raw(int layer, int32_t p, int c) const { return static_cast<uint8_t>(base[static_cast<size_t>(layer)] + 3 * p + c); }
};

const std::vector<LitFace> &lit_faces() {
    static const std::vector<LitFace> faces = {
        {"a", 0, 0, 0, 32, 32, {0, 5, 255, 255}, {10, 40, 0, 0}, 0, 0},     // 3 x 3, two layers
        {"b", 0, 64, 0, 48, 16, {5, 255, 255, 255}, {70, 0, 0, 0}, 4, 0},   // 4 x 2
        {"c", 0, 128, 0, 16, 16, {0, 255, 255, 255}, {100, 0, 0, 0}, 9, 0}, // 2 x 2
        {"d", 1, 0, 64, 32, 32, {2, 255, 255, 255}, {120, 0, 0, 0}, 0, 0},  // model 1: 3 x 3
        {"e", 1, 64, 64, 16, 16, {0, 255, 255, 255}, {150, 0, 0, 0}, 4, 0}, // 2 x 2
    };
    return faces;
}

// Pages start 512 wide; every face of a model fits on the first shelf, 4 luxels high with
// its padding.
constexpr int32_t PAGE_W = 512;
constexpr int32_t PAGE_H = 4;

facemap::FaceMap lit_map() {
    facemap::FaceMap m;
    m.planes = {facemap::plane(0, 0, 1, 0)};
    for (const LitFace &f : lit_faces()) {
        m.textures.push_back({f.name, 16, 16, {}, {}, 0});
        m.texinfos.push_back(facemap::texinfo(static_cast<int32_t>(m.texinfos.size())));
        const std::vector<facemap::Point> corners = {{f.x0, f.y0, 0},
                                                     {f.x0 + f.size_x, f.y0, 0},
                                                     {f.x0 + f.size_x, f.y0 + f.size_y, 0},
                                                     {f.x0, f.y0 + f.size_y, 0}};
        tessark::BSPFace &face = m.add_polygon(corners, static_cast<int16_t>(m.texinfos.size() - 1), 0, 0,
                                               static_cast<int32_t>(m.lighting.size()));
        std::copy(f.styles.begin(), f.styles.end(), face.styles);
        for (int l = 0; l < f.layers(); ++l) {
            for (int32_t p = 0; p < f.lm_w() * f.lm_h(); ++p) {
                for (int c = 0; c < 3; ++c) {
                    m.lighting.push_back(f.raw(l, p, c));
                }
            }
        }
    }
    m.models = {facemap::model(-1, 0, 3), facemap::model(-1, 3, 2)};
    m.entity_text = "{\"classname\" \"worldspawn\"}\n";
    return m;
}

using Page = std::vector<uint8_t>;

// Style slot `layer` of a model's page as the shader programs read it: each face's raw
// luxels at its place, black everywhere else.
Page expected_layer(int32_t model, int layer) {
    Page page(static_cast<size_t>(PAGE_W * PAGE_H * 3), 0);
    for (const LitFace &f : lit_faces()) {
        if (f.model != model || layer >= f.layers()) {
            continue;
        }
        for (int32_t p = 0; p < f.lm_w() * f.lm_h(); ++p) {
            const int32_t x = f.atlas_x + p % f.lm_w();
            const int32_t y = f.atlas_y + p / f.lm_w();
            for (int c = 0; c < 3; ++c) {
                page[static_cast<size_t>((y * PAGE_W + x) * 3 + c)] = f.raw(layer, p, c);
            }
        }
    }
    return page;
}

// A model's page as CPU mode bakes it: the brightness-weighted sum of each face's layers,
// held to a byte, white everywhere else.
Page expected_baked(int32_t model, const std::array<float, 64> &brightness) {
    Page page(static_cast<size_t>(PAGE_W * PAGE_H * 3), 255);
    for (const LitFace &f : lit_faces()) {
        if (f.model != model) {
            continue;
        }
        for (int32_t p = 0; p < f.lm_w() * f.lm_h(); ++p) {
            const int32_t x = f.atlas_x + p % f.lm_w();
            const int32_t y = f.atlas_y + p / f.lm_w();
            for (int c = 0; c < 3; ++c) {
                float sum = 0.0f;
                for (int l = 0; l < f.layers(); ++l) {
                    sum += f.raw(l, p, c) * brightness[f.styles[static_cast<size_t>(l)]];
                }
                page[static_cast<size_t>((y * PAGE_W + x) * 3 + c)] =
                    static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, sum)));
            }
        }
    }
    return page;
}

Page pixels_of(const Ref<Texture2D> &texture) {
    if (texture.is_null()) {
        return {};
    }
    const Ref<Image> image = texture->get_image();
    EXPECT_EQ(image->get_width(), PAGE_W);
    EXPECT_EQ(image->get_height(), PAGE_H);
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGB8);
    const PackedByteArray bytes = image->get_data();
    return Page(bytes.ptr(), bytes.ptr() + bytes.size());
}

// Where two pages differ, for a readable failure.
std::string first_difference(const Page &got, const Page &want) {
    if (got.size() != want.size()) {
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    }
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            const size_t luxel = i / 3;
            return "luxel (" + std::to_string(luxel % PAGE_W) + ", " + std::to_string(luxel / PAGE_W) + ") channel " +
                   std::to_string(i % 3) + ": " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
        }
    }
    return "";
}

#define EXPECT_PAGE(got, want) EXPECT_EQ(first_difference((got), (want)), "")

class LightmapPages : public ::testing::Test {
protected:
    void SetUp() override {
        standin::set_echo(false);
        bsp = memnew(TessarkBSP);
    }
    void TearDown() override {
        memdelete(bsp);
        standin::set_echo(true);
    }
    void build(bool shader_mode) {
        ASSERT_EQ(bsp->load_bsp_from_data(testsupport::packed(lit_map().build())), OK);
        bsp->set_shader_lightstyles(shader_mode);
        bsp->build_mesh();
        Node *bodies[2] = {bsp->get_child(0), bsp->get_child(1)};
        for (const LitFace &f : lit_faces()) {
            MeshInstance3D *found = nullptr;
            for (MeshInstance3D *mi : builtsurfaces::instances_under(bodies[f.model])) {
                if (standin::to_utf8(String(mi->get_name())) == f.name) {
                    found = mi;
                }
            }
            ASSERT_NE(found, nullptr) << f.name;
            surfaces.push_back(found);
        }
    }
    TessarkBSP *bsp = nullptr;
    std::vector<MeshInstance3D *> surfaces; // in the order of lit_faces()
};

// Each vertex's second coordinates are the centre of the luxel under it, on the face's
// place in the page, so the page texel they land on is that luxel.
void expect_second_coordinates_on_the_face(MeshInstance3D *mi, const LitFace &f, const Page &layer0) {
    SCOPED_TRACE(f.name);
    const Array arrays = arrays_of(mi);
    const PackedVector3Array pos = arrays[Mesh::ARRAY_VERTEX];
    const PackedVector2Array uv2 = arrays[Mesh::ARRAY_TEX_UV2];
    ASSERT_EQ(pos.size(), 6);
    ASSERT_EQ(uv2.size(), 6);
    for (int64_t i = 0; i < pos.size(); ++i) {
        // Back from engine space: x = -X / scale, y = Z / scale.
        const float lx = (-pos[i].x / 0.025f - f.x0) / 16.0f;
        const float ly = (pos[i].z / 0.025f - f.y0) / 16.0f;
        EXPECT_NEAR(uv2[i].x, (f.atlas_x + lx + 0.5f) / PAGE_W, 1e-5f) << i;
        EXPECT_NEAR(uv2[i].y, (f.atlas_y + ly + 0.5f) / PAGE_H, 1e-5f) << i;
        const int32_t px = static_cast<int32_t>(std::floor(uv2[i].x * PAGE_W));
        const int32_t py = static_cast<int32_t>(std::floor(uv2[i].y * PAGE_H));
        const int32_t p = static_cast<int32_t>(std::lround(ly)) * f.lm_w() + static_cast<int32_t>(std::lround(lx));
        if (!layer0.empty()) {
            EXPECT_EQ(layer0[static_cast<size_t>((py * PAGE_W + px) * 3)], f.raw(0, p, 0)) << i;
        }
    }
}

std::array<float, 64> all_ones() {
    std::array<float, 64> b;
    b.fill(1.0f);
    return b;
}

} // namespace

TEST_F(LightmapPages, ShaderModeLayersHoldEachFaceAtItsPlaceAndBlackAround) {
    build(true);
    const char *const slots[4] = {"lm_layer0", "lm_layer1", "lm_layer2", "lm_layer3"};
    std::array<Ref<Texture2D>, 2> layer0_of_model;
    for (size_t i = 0; i < lit_faces().size(); ++i) {
        const LitFace &f = lit_faces()[i];
        SCOPED_TRACE(f.name);
        const Ref<ShaderMaterial> material = material_of(surfaces[i]);
        ASSERT_TRUE(material.is_valid());
        // The world's page holds two layers, model 1's one; the slots above are black.
        const int page_layers = f.model == 0 ? 2 : 1;
        for (int l = 0; l < 4; ++l) {
            const Ref<Texture2D> layer = material->get_shader_parameter(slots[l]);
            ASSERT_TRUE(layer.is_valid()) << slots[l];
            if (l >= page_layers) {
                EXPECT_EQ(layer->get_width(), 1) << slots[l];
                EXPECT_EQ(layer->get_image()->get_pixel(0, 0), Color(0, 0, 0, 1)) << slots[l];
                continue;
            }
            EXPECT_PAGE(pixels_of(layer), expected_layer(f.model, l)) << slots[l];
        }
        const Ref<Texture2D> layer0 = material->get_shader_parameter("lm_layer0");
        if (layer0_of_model[static_cast<size_t>(f.model)].is_null()) {
            layer0_of_model[static_cast<size_t>(f.model)] = layer0;
        }
        EXPECT_TRUE(layer0 == layer0_of_model[static_cast<size_t>(f.model)]); // one page per model
        expect_second_coordinates_on_the_face(surfaces[i], f, pixels_of(layer0));
    }
    EXPECT_FALSE(layer0_of_model[0] == layer0_of_model[1]);
}

TEST_F(LightmapPages, CpuModePagesHoldTheBakedFacesAndWhiteAround) {
    build(false);
    for (size_t i = 0; i < lit_faces().size(); ++i) {
        const LitFace &f = lit_faces()[i];
        SCOPED_TRACE(f.name);
        const Ref<StandardMaterial3D> material = material_of(surfaces[i]);
        ASSERT_TRUE(material.is_valid());
        const Page page = pixels_of(material->get_texture(BaseMaterial3D::TEXTURE_DETAIL_ALBEDO));
        EXPECT_PAGE(page, expected_baked(f.model, all_ones()));
        // With every brightness 1 the first layer alone is what a one-style face shows.
        expect_second_coordinates_on_the_face(surfaces[i], f, f.layers() == 1 ? page : Page());
    }
}

TEST_F(LightmapPages, CpuModeStyleChangeRebakesItsFacesInTheTexturesTheMaterialsHold) {
    build(false);
    std::vector<Ref<Texture2D>> held;
    for (MeshInstance3D *mi : surfaces) {
        held.push_back(Ref<StandardMaterial3D>(material_of(mi))->get_texture(BaseMaterial3D::TEXTURE_DETAIL_ALBEDO));
        ASSERT_TRUE(held.back().is_valid());
    }
    const Ref<Texture2D> world_page = held[0];
    const Ref<Texture2D> model_page = held[3];
    ASSERT_FALSE(world_page == model_page);
    std::array<float, 64> brightness = all_ones();

    struct Step {
        int style;
        float value;
    };
    // Style 5 lights faces a (second slot) and b of the world, not c; style 2 only face d
    // of model 1, whose raw 146 doubled is held to 255, not e.
    for (const Step step : {Step{5, 0.5f}, Step{2, 2.0f}, Step{5, 0.0f}, Step{0, 0.25f}}) {
        SCOPED_TRACE("style " + std::to_string(step.style) + " at " + std::to_string(step.value));
        bsp->set_lightstyle(step.style, step.value);
        brightness[static_cast<size_t>(step.style)] = step.value;
        for (size_t i = 0; i < held.size(); ++i) {
            const Ref<Texture2D> now =
                Ref<StandardMaterial3D>(material_of(surfaces[i]))->get_texture(BaseMaterial3D::TEXTURE_DETAIL_ALBEDO);
            EXPECT_TRUE(now == held[i]) << lit_faces()[i].name; // updated in place
        }
        EXPECT_PAGE(pixels_of(world_page), expected_baked(0, brightness));
        EXPECT_PAGE(pixels_of(model_page), expected_baked(1, brightness));
    }
}

// The mode a build was made in decides how a brightness change reaches it; turning the
// property over afterwards acts on the next build only.
TEST_F(LightmapPages, AStyleChangeServesTheModeOfTheBuildWhateverThePropertySaysSince) {
    build(true);
    const Ref<Texture2D> styles = Ref<ShaderMaterial>(material_of(surfaces[0]))->get_shader_parameter("lightstyle_tex");
    ASSERT_TRUE(styles.is_valid());
    bsp->set_shader_lightstyles(false);
    bsp->set_lightstyle(5, 0.5f);
    EXPECT_FLOAT_EQ(bsp->get_lightstyle(5), 0.5f);
    EXPECT_FLOAT_EQ(styles->get_image()->get_pixel(5, 0).r, 0.5f); // what the shader build samples

    // A CPU-mode build of a new load, then the property turned back on: the change re-bakes
    // that build's pages, although the shader build's style texture is still there.
    const int32_t first_build_children = bsp->get_child_count();
    ASSERT_EQ(bsp->load_bsp_from_data(testsupport::packed(lit_map().build())), OK);
    bsp->build_mesh();
    bsp->set_shader_lightstyles(true);
    bsp->set_lightstyle(0, 0.25f);
    MeshInstance3D *face_a = nullptr;
    for (MeshInstance3D *mi : builtsurfaces::instances_under(bsp->get_child(first_build_children))) {
        if (standin::to_utf8(String(mi->get_name())) == "a") {
            face_a = mi;
        }
    }
    ASSERT_NE(face_a, nullptr);
    std::array<float, 64> brightness = all_ones();
    brightness[5] = 0.5f;
    brightness[0] = 0.25f;
    const Ref<StandardMaterial3D> baked = material_of(face_a);
    ASSERT_TRUE(baked.is_valid());
    EXPECT_PAGE(pixels_of(baked->get_texture(BaseMaterial3D::TEXTURE_DETAIL_ALBEDO)), expected_baked(0, brightness));
}

namespace {

// One face with a lightmap and one without, or, for a map compiled without light, two
// faces without and no lighting data at all.
facemap::FaceMap lit_and_unlit(bool map_has_lighting) {
    facemap::FaceMap m;
    m.planes = {facemap::plane(0, 0, 1, 0)};
    m.textures = {{"lit", 16, 16, testsupport::Bytes(256, 3), testsupport::Bytes(768, 90), 0},
                  {"unlit", 16, 16, testsupport::Bytes(256, 3), testsupport::Bytes(768, 90), 0}};
    m.texinfos = {facemap::texinfo(0), facemap::texinfo(1)};
    m.add_polygon(facemap::square_z(0, 0, 32, 0), 0, 0, 0, map_has_lighting ? 0 : -1);
    m.add_polygon(facemap::square_z(64, 0, 32, 0), 1, 0, 0, -1);
    if (map_has_lighting) {
        m.lighting.assign(3 * 3 * 3, 80);
    }
    m.models = {facemap::model(-1, 0, 2)};
    m.entity_text = "{\"classname\" \"worldspawn\"}\n";
    return m;
}

Ref<Material> surface_material(TessarkBSP *bsp, const std::string &name) {
    for (MeshInstance3D *mi : builtsurfaces::instances_under(bsp)) {
        if (standin::to_utf8(String(mi->get_name())) == name) {
            return material_of(mi);
        }
    }
    return Ref<Material>();
}

Page pixels_of_texel(const Ref<Texture2D> &texture) {
    const Ref<Image> image = texture->get_image();
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGB8);
    const PackedByteArray bytes = image->get_data();
    return Page(bytes.ptr(), bytes.ptr() + bytes.size());
}

Color only_texel(const Ref<Texture2D> &texture) {
    EXPECT_EQ(texture->get_width(), 1);
    EXPECT_EQ(texture->get_height(), 1);
    return texture->get_image()->get_pixel(0, 0);
}

} // namespace

// Only a map without any lighting data is drawn fully bright; in a lit map a face without
// a lightmap receives no light. Both modes agree.
TEST(UnlitFaces, FullBrightOnlyInAMapWithoutLighting) {
    standin::set_echo(false);
    for (const bool shader_mode : {true, false}) {
        for (const bool map_has_lighting : {true, false}) {
            SCOPED_TRACE(std::string(shader_mode ? "shader mode, " : "CPU mode, ") +
                         (map_has_lighting ? "lit map" : "map without lighting"));
            TessarkBSP *bsp = memnew(TessarkBSP);
            ASSERT_EQ(bsp->load_bsp_from_data(testsupport::packed(lit_and_unlit(map_has_lighting).build())), OK);
            bsp->set_shader_lightstyles(shader_mode);
            bsp->build_mesh();
            const Ref<Material> lit = surface_material(bsp, "lit");
            const Ref<Material> unlit = surface_material(bsp, "unlit");
            ASSERT_TRUE(lit.is_valid() && unlit.is_valid());
            if (shader_mode) {
                const Ref<ShaderMaterial> faces[2] = {lit, unlit};
                for (const Ref<ShaderMaterial> &m : faces) {
                    const bool has_page = m == faces[0] && map_has_lighting;
                    const Ref<Texture2D> layer0 = m->get_shader_parameter("lm_layer0");
                    ASSERT_TRUE(layer0.is_valid());
                    if (has_page) {
                        EXPECT_EQ(layer0->get_width(), 512);
                    } else if (map_has_lighting) {
                        EXPECT_EQ(only_texel(layer0), Color(0, 0, 0, 1));
                    } else {
                        // The level the programs double to full light: the texture as it is.
                        only_texel(layer0);
                        EXPECT_EQ(pixels_of_texel(layer0), (Page{128, 128, 128}));
                        EXPECT_EQ(double(m->get_shader_parameter("overbright")), 2.0);
                    }
                    // The other slots never add light: an empty slot reads style 0's brightness.
                    for (const char *slot : {"lm_layer1", "lm_layer2", "lm_layer3"}) {
                        EXPECT_EQ(only_texel(m->get_shader_parameter(slot)), Color(0, 0, 0, 1)) << slot;
                    }
                }
            } else {
                const Ref<StandardMaterial3D> l = lit;
                const Ref<StandardMaterial3D> u = unlit;
                EXPECT_EQ(l->get_feature(BaseMaterial3D::FEATURE_DETAIL), map_has_lighting);
                EXPECT_EQ(l->get_albedo(), Color(1, 1, 1, 1));
                EXPECT_FALSE(u->get_feature(BaseMaterial3D::FEATURE_DETAIL));
                EXPECT_EQ(u->get_albedo(), map_has_lighting ? Color(0, 0, 0, 1) : Color(1, 1, 1, 1));
                EXPECT_TRUE(u->get_texture(BaseMaterial3D::TEXTURE_ALBEDO) == bsp->get_texture("unlit"));
            }
            memdelete(bsp);
        }
    }
    standin::set_echo(true);
}

namespace {

// A lit face of texture "wall" at the page's corner, bright in both of its layers, and, with
// `with_unlit`, two more "wall" faces that the map gives no light: one with neither a
// lightmap nor a style, one that lists a style but has no lightmap. All three share one
// surface and one page.
facemap::FaceMap shared_page_map(bool with_unlit) {
    facemap::FaceMap m;
    m.planes = {facemap::plane(0, 0, 1, 0)};
    m.textures = {{"wall", 16, 16, testsupport::Bytes(256, 3), testsupport::Bytes(768, 90), 0}};
    m.texinfos = {facemap::texinfo(0)};
    tessark::BSPFace &lit = m.add_polygon(facemap::square_z(0, 0, 32, 0), 0, 0, 0, 0);
    lit.styles[1] = 5;
    for (int i = 0; i < 2 * 3 * 3 * 3; ++i) {
        m.lighting.push_back(static_cast<uint8_t>(150 + i)); // 3 x 3 luxels, two layers
    }
    if (with_unlit) {
        m.add_polygon(facemap::square_z(64, 0, 32, 0), 0, 0, 0, -1).styles[0] = 255;
        m.add_polygon(facemap::square_z(128, 0, 32, 0), 0, 0, 0, -1);
    }
    m.models = {facemap::model(-1, 0, with_unlit ? 3 : 1)};
    m.entity_text = "{\"classname\" \"worldspawn\"}\n";
    return m;
}

// The brightest byte among the texels that linear filtering weighs at `uv`, the texture
// repeating as the lightmap samplers do.
int brightest_at(const Ref<Image> &image, Vector2 uv) {
    const int32_t w = image->get_width();
    const int32_t h = image->get_height();
    const PackedByteArray bytes = image->get_data();
    const float px = uv.x * static_cast<float>(w) - 0.5f;
    const float py = uv.y * static_cast<float>(h) - 0.5f;
    const int32_t x0 = static_cast<int32_t>(std::floor(px));
    const int32_t y0 = static_cast<int32_t>(std::floor(py));
    int best = 0;
    for (int32_t dy = 0; dy < 2; ++dy) {
        for (int32_t dx = 0; dx < 2; ++dx) {
            const float fx = px - static_cast<float>(x0);
            const float fy = py - static_cast<float>(y0);
            if ((dx == 1 ? fx : 1.0f - fx) * (dy == 1 ? fy : 1.0f - fy) <= 0.0f) {
                continue;
            }
            const int32_t x = ((x0 + dx) % w + w) % w;
            const int32_t y = ((y0 + dy) % h + h) % h;
            for (int c = 0; c < 3; ++c) {
                best = std::max(best, static_cast<int>(bytes[static_cast<int64_t>((y * w + x) * 3 + c)]));
            }
        }
    }
    return best;
}

struct SharedPageBuild {
    TessarkBSP *bsp = nullptr;
    PackedVector2Array uv2;
    std::vector<Ref<Image>> pages; // the layers that hold light, or the baked page
};

SharedPageBuild build_shared_page(bool with_unlit, bool shader_mode) {
    SharedPageBuild out;
    out.bsp = memnew(TessarkBSP);
    EXPECT_EQ(out.bsp->load_bsp_from_data(testsupport::packed(shared_page_map(with_unlit).build())), OK);
    out.bsp->set_shader_lightstyles(shader_mode);
    out.bsp->build_mesh();
    const std::vector<MeshInstance3D *> instances = builtsurfaces::instances_under(out.bsp);
    EXPECT_EQ(instances.size(), 1u); // one texture, one page: one surface
    if (instances.empty()) {
        return out;
    }
    out.uv2 = arrays_of(instances[0])[Mesh::ARRAY_TEX_UV2];
    const Ref<Material> material = material_of(instances[0]);
    if (shader_mode) {
        for (const char *slot : {"lm_layer0", "lm_layer1", "lm_layer2", "lm_layer3"}) {
            out.pages.push_back(Ref<Texture2D>(Ref<ShaderMaterial>(material)->get_shader_parameter(slot))->get_image());
        }
    } else {
        out.pages.push_back(
            Ref<StandardMaterial3D>(material)->get_texture(BaseMaterial3D::TEXTURE_DETAIL_ALBEDO)->get_image());
    }
    return out;
}

} // namespace

// A face without light that shares its texture and page with a lit face is pointed at the
// page's dark square, not at the page's corner, which is the lit face's bright first luxel:
// it samples black in every layer and in the baked page. The lit face keeps its coordinates
// and its luxels; the page differs from the page of the lit face alone in the square only.
TEST(UnlitFaces, OnASharedPageTheySampleItsDarkSquare) {
    standin::set_echo(false);
    for (const bool shader_mode : {true, false}) {
        SCOPED_TRACE(shader_mode ? "shader mode" : "CPU mode");
        SharedPageBuild alone = build_shared_page(false, shader_mode);
        SharedPageBuild shared = build_shared_page(true, shader_mode);
        ASSERT_EQ(alone.uv2.size(), 6);
        ASSERT_EQ(shared.uv2.size(), 18);
        ASSERT_EQ(shared.pages.size(), shader_mode ? 4u : 1u);
        ASSERT_EQ(alone.pages.size(), shared.pages.size());
        EXPECT_GT(brightest_at(shared.pages[0], Vector2(0, 0)), 100) << "the corner the faces sampled before";
        for (int i = 6; i < 18; ++i) {
            EXPECT_EQ(shared.uv2[i], shared.uv2[6]) << i; // one point for the whole face
            for (size_t layer = 0; layer < shared.pages.size(); ++layer) {
                EXPECT_EQ(brightest_at(shared.pages[layer], shared.uv2[i]), 0) << "corner " << i << ", layer " << layer;
            }
        }
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(shared.uv2[i], alone.uv2[i]) << i;
        }
        for (size_t layer = 0; layer < shared.pages.size(); ++layer) {
            SCOPED_TRACE("layer " + std::to_string(layer));
            const Ref<Image> &a = alone.pages[layer];
            const Ref<Image> &b = shared.pages[layer];
            ASSERT_EQ(a->get_width(), b->get_width());
            ASSERT_EQ(a->get_height(), b->get_height());
            // Besides the square, which no lit face reads, every luxel is as it was.
            const int32_t w = a->get_width();
            const float dark_x = shared.uv2[6].x * static_cast<float>(w);
            const float dark_y = shared.uv2[6].y * static_cast<float>(a->get_height());
            const PackedByteArray before = a->get_data();
            const PackedByteArray after = b->get_data();
            for (int64_t i = 0; i < before.size(); ++i) {
                const int64_t luxel = i / 3;
                const float x = static_cast<float>(luxel % w) + 0.5f;
                const float y = static_cast<float>(luxel / w) + 0.5f;
                const bool in_square = std::fabs(x - dark_x) < 1.0f && std::fabs(y - dark_y) < 1.0f;
                if (!in_square) {
                    EXPECT_EQ(after[i], before[i]) << "luxel " << luxel;
                } else {
                    EXPECT_EQ(after[i], 0) << "luxel " << luxel;
                }
            }
        }
        memdelete(alone.bsp);
        memdelete(shared.bsp);
    }
    standin::set_echo(true);
}
