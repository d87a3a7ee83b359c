/*
 * Builds small maps in memory, runs them through TessarkBSP and checks the scene tree that
 * build_mesh leaves: mesh instances, materials, collision bodies and the texture animator. A test
 * fills a MapLayout, make_map turns it into a FaceMap, and the fixture's build() serialises that,
 * loads it into the map node and parses the same bytes with a parser of its own, so results can be
 * compared with the parsed faces. Nodes are then looked up by name, because names are how
 * surfaces, bodies and depth twins are told apart. The log and its echo switch are shared by the
 * whole process, so build() clears the log just before build_mesh and the fixture restores the
 * echo afterwards.
 */
#include <gtest/gtest.h>

#include <godot_cpp/classes/animatable_body3d.hpp>
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/concave_polygon_shape3d.hpp>
#include <godot_cpp/classes/gd_script.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/standard_material3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include <string>
#include <vector>

#include "map/surface_subdivide.h"
#include "nodes/animator_scripts.h"
#include "nodes/map_programs.h"
#include "nodes/tessark_bsp.h"
#include "parsers/bsp_parser.h"
#include "support/engine_log.h"
#include "support/fresh_animator_scripts.h"
#include "support/face_map.h"
#include "support/node_helpers.h"

using namespace godot;
using testsupport::packed;

namespace {

std::string name_of(const Node *node) { return standin::to_utf8(String(node->get_name())); }

// Looks at direct children only and compares the whole name, so a surface inside a spatial group
// is not found from the world node; instance_named searches the whole subtree for that. Returns
// nullptr when nothing matches, which several tests use to prove that a node was not made.
Node *child_named(Node *parent, const std::string &name) {
    for (int32_t i = 0; i < parent->get_child_count(); ++i) {
        if (name_of(parent->get_child(i)) == name) {
            return parent->get_child(i);
        }
    }
    return nullptr;
}

// Walks depth first, each node before its own children and siblings in tree order, and never tests
// the starting node itself. ClashingSurfaceNamesAndTheirDepthTwins reads the result by position,
// so this order must stay.
void collect_instances(Node *node, std::vector<MeshInstance3D *> &out) {
    for (int32_t i = 0; i < node->get_child_count(); ++i) {
        Node *child = node->get_child(i);
        if (MeshInstance3D *mi = Object::cast_to<MeshInstance3D>(child)) {
            out.push_back(mi);
        }
        collect_instances(child, out);
    }
}

// Gives the first match in collect_instances order. Where one texture has an instance in several
// spatial groups, pass the group node as root to choose between them. The result is nullptr when
// no instance has the name, and material_of and arrays_of dereference what they are given.
MeshInstance3D *instance_named(Node *root, const std::string &name) {
    std::vector<MeshInstance3D *> all;
    collect_instances(root, all);
    for (MeshInstance3D *mi : all) {
        if (name_of(mi) == name) {
            return mi;
        }
    }
    return nullptr;
}

// Reads the material stored in the mesh, not an override on the instance. Depth twins share the
// mesh of their liquid, so for them this would return the liquid's material; their own is read
// with get_material_override.
Ref<Material> material_of(MeshInstance3D *mi) { return mi->get_mesh()->surface_get_material(0); }

Array arrays_of(MeshInstance3D *mi) { return mi->get_mesh()->surface_get_arrays(0); }

// A parameter that was never set arrives as a nil Variant and becomes a null Ref here. Tests that
// must tell "unset" from "set to nothing" check the Variant type for NIL instead.
Ref<ImageTexture> texture_param(const Ref<ShaderMaterial> &m, const char *name) {
    return Ref<ImageTexture>(m->get_shader_parameter(name));
}

// A texture that carries image data, one byte for each of its 16 x 16 = 256 pixels, so the map
// node has a real texture to bind under this name.
facemap::MipTexture pixels(const std::string &name) {
    facemap::MipTexture t{name, 16, 16, testsupport::Bytes(256, 7), testsupport::Bytes(768, 40), 0};
    return t;
}

// Same size but no image data: the material then has no albedo texture, which shows as an unset
// parameter in shader mode and as plain grey in CPU mode.
facemap::MipTexture name_only(const std::string &name) { return facemap::MipTexture{name, 16, 16, {}, {}, 0}; }

// A map whose faces are listed one by one, each with its own texture, all in the plane z =
// 0 unless given a z; model 0 owns the first `world_faces` faces, each brush model the
// ranges given. Without nodes the world is one group.
struct MapLayout {
    // An axis-aligned rectangle from (x0, y0) to (x0 + size_x, y0 + size_y) at height z. The
    // texture is given by name and must be spelled exactly as in `textures`. A flipped face covers
    // the same area with the opposite winding, which is how a doubled water surface is written.
    struct Face {
        std::string texture;
        float x0, y0, size_x, size_y, z;
        bool lit;
        bool flipped = false;
    };
    std::vector<facemap::MipTexture> textures;
    std::vector<Face> faces;
    std::vector<std::pair<int32_t, int32_t>> models; // (first face, count); model 0 first
    // Tests append their brush entities to this text; "*1" in an entity refers to models[1], so
    // the entities and the `models` list have to agree.
    std::string entities = "{\"classname\" \"worldspawn\"}\n";
};

// Turns the layout into map lumps. Texinfo i belongs to texture i, so a texture index serves as a
// texinfo index too. Plane 0 is a fixed z = 0 plane and each face appends its own, so face i uses
// plane i + 1. Faces keep the order of the list, which is what makes the (first, count) ranges of
// the models valid.
facemap::FaceMap make_map(const MapLayout &layout) {
    facemap::FaceMap m;
    m.textures = layout.textures;
    for (size_t i = 0; i < layout.textures.size(); ++i) {
        m.texinfos.push_back(facemap::texinfo(static_cast<int32_t>(i)));
    }
    m.planes = {facemap::plane(0, 0, 1, 0)};
    int32_t lightofs = 0;
    for (const MapLayout::Face &f : layout.faces) {
        // A name that is not in the list leaves index 0, the first texture, and a name listed
        // twice resolves to its last entry. The comparison is case-sensitive.
        int16_t ti = 0;
        for (size_t i = 0; i < layout.textures.size(); ++i) {
            if (layout.textures[i].name == f.texture) {
                ti = static_cast<int16_t>(i);
            }
        }
        std::vector<facemap::Point> corners = {{f.x0, f.y0, f.z},
                                               {f.x0 + f.size_x, f.y0, f.z},
                                               {f.x0 + f.size_x, f.y0 + f.size_y, f.z},
                                               {f.x0, f.y0 + f.size_y, f.z}};
        // Keeping corner 0 and swapping corners 1 and 3 reverses the winding without moving the
        // rectangle. The plane stays the same as for an unflipped face; the 1 passed to
        // add_polygon below marks the other side of it.
        if (f.flipped) {
            corners = {corners[0], corners[3], corners[2], corners[1]};
        }
        m.planes.push_back(facemap::plane(0, 0, 1, f.z));
        const auto plane = static_cast<int16_t>(m.planes.size() - 1);
        if (f.lit) {
            // Room for any lightmap these sizes give, one style.
            m.add_polygon(corners, ti, plane, f.flipped ? 1 : 0, lightofs);
            // Each lit face gets its own block of 3 * 64 * 64 = 12288 bytes, so the second lit
            // face starts at 12288 and no two faces read the same light samples. Unlit faces take
            // no space.
            lightofs += 3 * 64 * 64;
        } else {
            m.add_polygon(corners, ti, plane, f.flipped ? 1 : 0);
        }
    }
    // The 3 extra bytes keep the lighting from being empty even when no face is lit, so such a map
    // still counts as one with light data.
    m.lighting.assign(static_cast<size_t>(lightofs) + 3, 100);
    for (const auto &[first, count] : layout.models) {
        m.models.push_back(facemap::model(-1, first, count));
    }
    m.entity_text = layout.entities;
    return m;
}

// Holds one map node and an independent parse of the same bytes. Tests that need a fresh map node
// call TearDown() and then SetUp() by hand; the two must stay paired, since the framework calls
// TearDown() once more at the end and would otherwise delete the same node twice.
class SurfaceBuild : public ::testing::Test {
protected:
    void SetUp() override {
        standin::set_echo(false);
        bsp = memnew(TessarkBSP);
    }
    void TearDown() override {
        memdelete(bsp);
        standin::set_echo(true);
    }
    // The order matters: the light-style mode is chosen before build_mesh because it decides the
    // kind of material and whether the meshes have a colour array, and the log is cleared after
    // loading so that the lines a test reads come from the build alone. `shader_mode` false
    // selects the CPU path with StandardMaterial3D.
    void build(const facemap::FaceMap &m, bool shader_mode = true) {
        bytes = m.build();
        ASSERT_EQ(bsp->load_bsp_from_data(packed(bytes)), OK);
        ASSERT_TRUE(parser.parse(bytes.data(), bytes.size()));
        bsp->set_shader_lightstyles(shader_mode);
        standin::clear_log();
        bsp->build_mesh();
    }
    Node *world() { return child_named(bsp, "worldspawn"); }
    // Filled by the fixture's own parser, not taken from the map node, and therefore only
    // meaningful after build().
    const tessark::BSPData &data() const { return parser.get_data(); }

    TessarkBSP *bsp = nullptr;
    testsupport::Bytes bytes;
    tessark::BSPParser parser;
};

// One lit 32 x 32 face, the base that other tests extend. A test that adds faces also has to
// replace `models`, because the range {0, 1} covers the first face only.
MapLayout quad_map() {
    MapLayout s;
    s.textures = {pixels("wall")};
    s.faces = {{"wall", 0, 0, 32, 32, 0, true}};
    s.models = {{0, 1}};
    return s;
}

} // namespace

// Pins the vertex layout of the simplest surface: every triangle has its own three vertices, so a
// quad gives 6 vertices and the index array just counts from 0 to 5.
TEST_F(SurfaceBuild, AQuadBecomesTwoTrianglesOfSixOwnVertices) {
    build(make_map(quad_map()));
    MeshInstance3D *mi = instance_named(world(), "wall");
    ASSERT_NE(mi, nullptr);
    EXPECT_EQ(mi->get_layer_mask(), 2u);
    ASSERT_EQ(mi->get_mesh()->get_surface_count(), 1);
    const Array arrays = arrays_of(mi);
    ASSERT_EQ(arrays.size(), 13);
    const PackedVector3Array pos = arrays[Mesh::ARRAY_VERTEX];
    const PackedVector3Array nrm = arrays[Mesh::ARRAY_NORMAL];
    const PackedVector2Array uv = arrays[Mesh::ARRAY_TEX_UV];
    const PackedVector2Array uv2 = arrays[Mesh::ARRAY_TEX_UV2];
    const PackedColorArray col = arrays[Mesh::ARRAY_COLOR];
    const PackedInt32Array idx = arrays[Mesh::ARRAY_INDEX];
    // In the engine's array order these slots are the four custom channels, bones and weights.
    // None is used, so each must stay nil rather than hold an empty array.
    for (const int slot : {6, 7, 8, 9, 10, 11}) {
        EXPECT_EQ(arrays[slot].get_type(), Variant::NIL) << slot;
    }
    // The engine makes the tangents itself from the normals.
    EXPECT_EQ(PackedFloat32Array(arrays[Mesh::ARRAY_TANGENT]).size(), 24);
    ASSERT_EQ(pos.size(), 6);
    EXPECT_EQ(testsupport::ints(idx), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));

    const tessark::ParsedFace &face = data().faces[0];
    ASSERT_EQ(face.vertices.size(), 4u);
    // A fan from corner 0: triangles (0, 1, 2) and (0, 2, 3), with corners 0 and 2 repeated
    // instead of shared.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    const float s = 0.025f;
    // The only face lands at (0, 0) of a 512-wide page whose image is cut to its shelf.
    const float atlas_w = 512.0f;
    // The shelf is the lightmap's height plus one row of padding. For this 32-unit face, with 3
    // luxels a side, the page is 4 high.
    const float atlas_h = static_cast<float>(face.lightmap_height + 1);
    for (int i = 0; i < 6; ++i) {
        const tessark::ParsedVertex &v = face.vertices[static_cast<size_t>(order[i])];
        // Map x, y, z become -x, z, y, scaled by 0.025: the corner (32, 0, 0) lands at (-0.8, 0,
        // 0), and map height becomes the engine's y. Negating one axis while swapping the other
        // two keeps handedness, so the winding needs no reversal. Normals take the same mapping
        // without the scale.
        EXPECT_EQ(pos[i], Vector3(-v.pos[0] * s, v.pos[2] * s, v.pos[1] * s)) << i;
        // Normals come back from the engine's 16-bit octahedral storage.
        EXPECT_LT((nrm[i] - Vector3(-v.normal[0], v.normal[2], v.normal[1])).length(), 1e-4f) << i;
        EXPECT_EQ(uv[i], Vector2(v.uv[0], v.uv[1])) << i;
        // lightmap_uv is a fraction of the face's own lightmap, so it is first scaled to luxels
        // and then divided by the page size. No offset is added because this face sits at the
        // page's origin.
        EXPECT_FLOAT_EQ(uv2[i].x, face.lightmap_width * v.lightmap_uv[0] / atlas_w) << i;
        EXPECT_FLOAT_EQ(uv2[i].y, face.lightmap_height * v.lightmap_uv[1] / atlas_h) << i;
        // Colours are kept in 8 bits, truncated: style 0's 0.5 / 64 comes back as 1 / 255, still
        // inside the style's texel of the 64-texel strip.
        EXPECT_EQ(col[i], Color(float(1 / 255.0), 0, 0, 0)) << i;
    }
    // Winding: the engine-space triangle faces along the engine-space normal.
    const Vector3 n = (pos[1] - pos[0]).cross(pos[2] - pos[0]);
    EXPECT_GT(n.dot(nrm[0]), 0.0f) << "parsed winding as stored; the mapping is a rotation";
    const Vector3 source_n = Vector3(-face.normal[0], face.normal[2], face.normal[1]);
    EXPECT_LT((nrm[0] - source_n).length(), 1e-4f);
}

// Covers three cases side by side: a plain lit texture, a lit "{" texture that needs the alpha
// shader, and an unlit texture without image data. The last still uses the plain shader and leaves
// its albedo parameter unset.
TEST_F(SurfaceBuild, ShaderModeMaterialsBindPageLayersAndBlackForTheRest) {
    MapLayout s = quad_map();
    s.textures.push_back(pixels("{fence"));
    s.textures.push_back(name_only("missing"));
    s.faces.push_back({"{fence", 64, 0, 32, 32, 0, true});
    s.faces.push_back({"missing", 128, 0, 32, 32, 0, false});
    s.models = {{0, 3}};
    build(make_map(s));
    const Ref<ShaderMaterial> wall = material_of(instance_named(world(), "wall"));
    const Ref<ShaderMaterial> fence = material_of(instance_named(world(), "{fence"));
    const Ref<ShaderMaterial> missing = material_of(instance_named(world(), "missing"));
    ASSERT_TRUE(wall.is_valid() && fence.is_valid() && missing.is_valid());
    EXPECT_EQ(standin::to_utf8(wall->get_shader()->get_code()), LIGHTSTYLE_SHADER_CODE);
    EXPECT_EQ(standin::to_utf8(fence->get_shader()->get_code()), LIGHTSTYLE_SHADER_ALPHA_CODE);
    EXPECT_TRUE(missing->get_shader() == wall->get_shader()); // one shader per build
    EXPECT_EQ(wall->get_render_priority(), 0);

    const Ref<ImageTexture> layer0 = texture_param(wall, "lm_layer0");
    ASSERT_TRUE(layer0.is_valid());
    EXPECT_EQ(layer0->get_width(), 512);
    // The wall has a single light style, so only layer 0 holds a page; the remaining slots all
    // share one 1 x 1 black texture, which adds no light, instead of being left unset.
    const Ref<ImageTexture> black = texture_param(wall, "lm_layer1");
    ASSERT_TRUE(black.is_valid());
    EXPECT_EQ(black->get_width(), 1);
    EXPECT_EQ(black->get_image()->get_format(), Image::FORMAT_RGB8);
    EXPECT_TRUE(texture_param(wall, "lm_layer2") == black && texture_param(wall, "lm_layer3") == black);
    EXPECT_TRUE(texture_param(fence, "lm_layer0") == layer0); // both faces share page 0
    for (const char *slot : {"lm_layer0", "lm_layer1", "lm_layer2", "lm_layer3"}) {
        EXPECT_TRUE(texture_param(missing, slot) == black) << slot; // no lit page
    }
    EXPECT_TRUE(Ref<ImageTexture>(wall->get_shader_parameter("lightstyle_tex")) == bsp->get_lightstyle_texture());
    // The type is checked before the value because an integer 2 would also convert to 2.0 and pass
    // the next line.
    EXPECT_EQ(wall->get_shader_parameter("overbright").get_type(), Variant::FLOAT);
    EXPECT_EQ(double(wall->get_shader_parameter("overbright")), 2.0);
    EXPECT_TRUE(texture_param(wall, "albedo_texture") == bsp->get_texture("wall"));
    EXPECT_EQ(missing->get_shader_parameter("albedo_texture").get_type(), Variant::NIL);
}

// Without the shader the light is a baked page laid over the albedo as a multiplied detail
// texture, read through the second UV set. The lit flags are the reverse of the shader-mode test
// for "{fence" and "missing", so the unlit textured case and the lit untextured case are both seen
// here.
TEST_F(SurfaceBuild, CpuModeMaterialsMultiplyTheBakedPage) {
    MapLayout s = quad_map();
    s.textures.push_back(pixels("{fence"));
    s.textures.push_back(name_only("missing"));
    s.faces.push_back({"{fence", 64, 0, 32, 32, 0, false});
    s.faces.push_back({"missing", 128, 0, 32, 32, 0, true});
    s.models = {{0, 3}};
    build(make_map(s), false);
    const Ref<StandardMaterial3D> wall = material_of(instance_named(world(), "wall"));
    const Ref<StandardMaterial3D> fence = material_of(instance_named(world(), "{fence"));
    const Ref<StandardMaterial3D> missing = material_of(instance_named(world(), "missing"));
    ASSERT_TRUE(wall.is_valid() && fence.is_valid() && missing.is_valid());
    // Unshaded keeps scene lights from adding to the light already baked into the page.
    EXPECT_EQ(wall->get_shading_mode(), BaseMaterial3D::SHADING_MODE_UNSHADED);
    EXPECT_TRUE(wall->get_texture(BaseMaterial3D::TEXTURE_ALBEDO) == bsp->get_texture("wall"));
    EXPECT_EQ(wall->get_texture_filter(), BaseMaterial3D::TEXTURE_FILTER_LINEAR_WITH_MIPMAPS);
    EXPECT_TRUE(wall->get_feature(BaseMaterial3D::FEATURE_DETAIL));
    EXPECT_TRUE(wall->get_texture(BaseMaterial3D::TEXTURE_DETAIL_ALBEDO).is_valid());
    EXPECT_EQ(wall->get_detail_blend_mode(), BaseMaterial3D::BLEND_MODE_MUL);
    EXPECT_EQ(wall->get_detail_uv(), BaseMaterial3D::DETAIL_UV_2);
    EXPECT_EQ(wall->get_blend_mode(), BaseMaterial3D::BLEND_MODE_MIX);
    EXPECT_EQ(wall->get_transparency(), BaseMaterial3D::TRANSPARENCY_DISABLED);
    EXPECT_EQ(fence->get_transparency(), BaseMaterial3D::TRANSPARENCY_ALPHA_SCISSOR);
    EXPECT_EQ(wall->get_albedo(), Color(1, 1, 1, 1));
    // No lit page in a lit map: no light, so the texture is darkened to black.
    EXPECT_FALSE(fence->get_feature(BaseMaterial3D::FEATURE_DETAIL));
    EXPECT_EQ(fence->get_albedo(), Color(0, 0, 0, 1));
    EXPECT_TRUE(fence->get_texture(BaseMaterial3D::TEXTURE_ALBEDO) == bsp->get_texture("{fence"));
    EXPECT_EQ(missing->get_albedo(), Color(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_TRUE(missing->get_texture(BaseMaterial3D::TEXTURE_ALBEDO).is_null());
    // No colour slot in CPU mode.
    EXPECT_EQ(arrays_of(instance_named(world(), "wall"))[Mesh::ARRAY_COLOR].get_type(), Variant::NIL);
}

// An unlit face must not open a surface of its own when its texture already has a lit page; it
// joins that page and points at a reserved dark spot.
TEST_F(SurfaceBuild, UnlitFacesJoinTheLitPageOfTheirTextureAtItsDarkSquare) {
    MapLayout s = quad_map();
    s.faces.push_back({"wall", 64, 0, 32, 32, 0, false});
    s.models = {{0, 2}};
    build(make_map(s));
    std::vector<MeshInstance3D *> all;
    collect_instances(world(), all);
    ASSERT_EQ(all.size(), 1u);
    const PackedVector2Array uv2 = arrays_of(all[0])[Mesh::ARRAY_TEX_UV2];
    // Two quads of six vertices in face order: 0 to 5 are the lit face, 6 to 11 the unlit one.
    ASSERT_EQ(uv2.size(), 12);
    // The lit face's 3 x 3 luxels and their padding end the shelf at x 4; the dark square
    // follows them, and every corner of the unlit face sits where its four luxels meet, on a
    // page that keeps its 512 x 4.
    for (int i = 6; i < 12; ++i) {
        EXPECT_EQ(uv2[i], Vector2(5.0f / 512.0f, 1.0f / 4.0f)) << i;
    }
    // Guards against both faces landing on the dark spot, which would also satisfy the loop above.
    EXPECT_NE(uv2[1], uv2[6]);
}

TEST_F(SurfaceBuild, SkySurfacesGetTheSkyProgramAndCollision) {
    MapLayout s;
    s.textures = {pixels("sky_day"), pixels("wall")};
    s.faces = {{"sky_day", 0, 0, 32, 32, 64, false}, {"wall", 0, 0, 32, 32, 0, true}};
    s.models = {{0, 2}};
    build(make_map(s));
    MeshInstance3D *sky = instance_named(world(), "sky_day");
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(bool(sky->get_meta("is_sky_surface", false)));
    EXPECT_FALSE(sky->has_meta("is_water_surface"));
    const Ref<ShaderMaterial> material = material_of(sky);
    ASSERT_TRUE(material.is_valid());
    // Sky at -3, the liquid depth pass at -1 and liquids at 0 keep a fixed order, as lower
    // priorities sort first.
    EXPECT_EQ(material->get_render_priority(), -3);
    EXPECT_EQ(standin::to_utf8(material->get_shader()->get_code()), SKY_SURFACE_SHADER_CODE);
    EXPECT_EQ(material->get_shader_parameter("albedo_texture").get_type(), Variant::NIL);

    auto *body = Object::cast_to<StaticBody3D>(child_named(world(), "WorldSkyCollision"));
    ASSERT_NE(body, nullptr);
    // 256 is bit 8, the layer kept for sky; the zero mask means the body is there to be hit and
    // looks for nothing itself.
    EXPECT_EQ(body->get_collision_layer(), 256u);
    EXPECT_EQ(body->get_collision_mask(), 0u);
    // The fallback of -1 differs from the expected 0, so missing metadata fails instead of passing
    // as the world model.
    EXPECT_EQ(int64_t(body->get_meta("bsp_model", -1)), 0);
    EXPECT_EQ(int64_t(body->get_meta("bsp_blocking", -1)), 64);
    ASSERT_EQ(body->get_child_count(), 1);
    const auto *shape_node = Object::cast_to<CollisionShape3D>(body->get_child(0));
    ASSERT_NE(shape_node, nullptr);
    const Ref<ConcavePolygonShape3D> shape = shape_node->get_shape();
    ASSERT_TRUE(shape.is_valid());
    // A concave shape takes a plain list of triangle corners, three per triangle. The mesh already
    // stores unshared vertices in that form, so its positions serve as the shape unchanged, with
    // the same count and the same first point.
    const PackedVector3Array sky_pos = arrays_of(sky)[Mesh::ARRAY_VERTEX];
    EXPECT_EQ(shape->get_faces().size(), sky_pos.size());
    EXPECT_EQ(shape->get_faces()[0], sky_pos[0]);
    bool line = false;
    for (const standin::LogLine &l : testsupport::take_log()) {
        line = line || l.text == "[Tessark] Sky collision: 1 shape(s) (reused from rendering mesh)";
    }
    EXPECT_TRUE(line);
    // World children: surfaces first, then the collision bodies in their order.
    EXPECT_EQ(name_of(world()->get_child(world()->get_child_count() - 1)), "WorldSkyCollision");

    // No sky face: no sky body, no line.
    TessarkBSP *plain = memnew(TessarkBSP);
    const testsupport::Bytes plain_bytes = make_map(quad_map()).build();
    ASSERT_EQ(plain->load_bsp_from_data(packed(plain_bytes)), OK);
    standin::clear_log();
    plain->build_mesh();
    EXPECT_EQ(child_named(plain->get_child(0), "WorldSkyCollision"), nullptr);
    for (const standin::LogLine &l : testsupport::take_log()) {
        EXPECT_EQ(l.text.find("Sky collision"), std::string::npos);
    }
    memdelete(plain);
}

// Model 1 owns faces 1 to 3, which are all sky or invisible textures, and its body moves to layer
// 256. Model 2 owns faces 4 and 5, a wall and a sky face, and one ordinary face is enough to keep
// the body on layer 1.
TEST_F(SurfaceBuild, BrushBodiesOfOnlySkyOrInvisibleWallsCollideOnTheSkyLayer) {
    MapLayout s;
    s.textures = {pixels("wall"), pixels("sky_day"), pixels("{BLUE"), pixels("clip")};
    s.faces = {{"wall", 0, 0, 32, 32, 0, false},   {"sky_day", 0, 0, 16, 16, 8, false},
               {"{BLUE", 0, 0, 16, 16, 16, false}, {"clip", 0, 0, 16, 16, 24, false},
               {"wall", 0, 0, 16, 16, 32, false},  {"sky_day", 0, 0, 16, 16, 40, false}};
    s.models = {{0, 1}, {1, 3}, {4, 2}};
    s.entities += "{\"classname\" \"func_wall\" \"model\" "
                  "\"*1\"}\n{\"classname\" \"func_wall\" \"model\" \"*2\"}\n";
    build(make_map(s));
    auto *sky_like = Object::cast_to<AnimatableBody3D>(child_named(bsp, "func_wall_1"));
    auto *mixed = Object::cast_to<AnimatableBody3D>(child_named(bsp, "func_wall_2"));
    ASSERT_NE(sky_like, nullptr);
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(sky_like->get_collision_layer(), 256u);
    EXPECT_EQ(mixed->get_collision_layer(), 1u);
    // Brush sky surfaces get no sky body of their own; the body carries the metadata and
    // its (here empty) "Volume" after its surfaces.
    EXPECT_EQ(child_named(sky_like, "WorldSkyCollision"), nullptr);
    EXPECT_EQ(int64_t(sky_like->get_meta("bsp_model", -1)), 1);
    Node *volume = child_named(sky_like, "Volume");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(name_of(sky_like->get_child(sky_like->get_child_count() - 1)), "Volume");
    EXPECT_EQ(volume->get_child_count(), 0);
}

// Contrasts a waving liquid entity with a calm one. Model 1 owns faces 1 to 4 and model 2 faces 5
// and 6; the checks cover removal of doubled and floor-level faces, the choice of liquid by skin,
// and which depth materials may be shared.
TEST_F(SurfaceBuild, FuncWaterMaterialsTwinsAndDepthPass) {
    MapLayout s;
    s.textures = {pixels("wall"), pixels("!water"), pixels("{grate"), pixels("sky_x")};
    s.faces = {{"wall", 0, 0, 32, 32, 0, false},
               // model 1, func_water with skin -5 and waves: a doubled surface, drawn once
               {"!water", 0, 200, 64, 64, 10, false},
               {"!water", 0, 200, 64, 64, 10, false, true},
               {"{grate", 0, 300, 64, 64, 12, false}, // off the doubled plane
               {"sky_x", 0, 400, 64, 64, 14, false},
               // model 2, func_water without skin or WaveHeight, one face on the world
               // floor
               {"!water", 100, 0, 32, 32, 20, false},
               {"!water", 0, 0, 32, 32, 0, false}};
    s.models = {{0, 1}, {1, 4}, {5, 2}};
    s.entities += "{\"classname\" \"func_water\" \"model\" \"*1\" \"skin\" "
                  "\"-5\" \"WaveHeight\" \"8\"}\n"
                  "{\"classname\" \"func_water\" \"model\" \"*2\"}\n";
    build(make_map(s));
    Node *wavy = child_named(bsp, "func_water_1");
    Node *calm = child_named(bsp, "func_water_2");
    ASSERT_NE(wavy, nullptr);
    ASSERT_NE(calm, nullptr);

    MeshInstance3D *water = instance_named(wavy, "!water");
    ASSERT_NE(water, nullptr);
    EXPECT_TRUE(bool(water->get_meta("is_water_surface", false)));
    // One of the twins.
    EXPECT_EQ(PackedVector3Array(arrays_of(water)[Mesh::ARRAY_VERTEX]).size(), 6);
    const Ref<ShaderMaterial> liquid = material_of(water);
    ASSERT_TRUE(liquid.is_valid());
    EXPECT_EQ(standin::to_utf8(liquid->get_shader()->get_code()), WATER_SHADER_CODE);
    EXPECT_EQ(int64_t(liquid->get_shader_parameter("liquid_type")), 2);
    // WaveHeight is in map units and is scaled like positions: 8 * 0.025 = 0.2.
    EXPECT_FLOAT_EQ(float(liquid->get_shader_parameter("wave_height")), 0.2f);
    EXPECT_EQ(liquid->get_render_priority(), 0);
    EXPECT_TRUE(texture_param(liquid, "albedo_texture") == bsp->get_texture("!water"));
    // On a liquid entity "{" names are liquids too; sky names stay sky.
    const Ref<ShaderMaterial> grate = material_of(instance_named(wavy, "{grate"));
    EXPECT_EQ(standin::to_utf8(grate->get_shader()->get_code()), WATER_SHADER_CODE);
    MeshInstance3D *sky = instance_named(wavy, "sky_x");
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(Ref<ShaderMaterial>(material_of(sky))->get_render_priority(), -3);
    EXPECT_EQ(instance_named(wavy, "sky_x_depth"), nullptr);

    // Each liquid surface is followed by its depth twin sharing the mesh.
    MeshInstance3D *depth = instance_named(wavy, "!water_depth");
    ASSERT_NE(depth, nullptr);
    EXPECT_TRUE(depth->get_mesh() == water->get_mesh());
    EXPECT_EQ(depth->get_layer_mask(), 2u);
    EXPECT_EQ(depth->get_cast_shadows_setting(), GeometryInstance3D::SHADOW_CASTING_SETTING_OFF);
    // The twin shares the liquid's mesh, whose surface material is the liquid itself, so its depth
    // material has to sit on the instance as an override.
    const Ref<ShaderMaterial> wavy_depth = depth->get_material_override();
    ASSERT_TRUE(wavy_depth.is_valid());
    EXPECT_EQ(wavy_depth->get_render_priority(), -1);
    EXPECT_FLOAT_EQ(float(wavy_depth->get_shader_parameter("wave_height")), 0.2f);
    EXPECT_EQ(standin::to_utf8(wavy_depth->get_shader()->get_code()), WATER_DEPTH_SHADER_CODE);
    const Ref<ShaderMaterial> grate_depth = instance_named(wavy, "{grate_depth")->get_material_override();
    EXPECT_FALSE(grate_depth == wavy_depth); // one per companion when waving
    EXPECT_TRUE(grate_depth->get_shader() == wavy_depth->get_shader());

    // Calm: no skin gives water, no WaveHeight keeps the shared depth material; the face on
    // the world's floor is not drawn.
    MeshInstance3D *calm_water = instance_named(calm, "!water");
    ASSERT_NE(calm_water, nullptr);
    EXPECT_EQ(PackedVector3Array(arrays_of(calm_water)[Mesh::ARRAY_VERTEX]).size(), 6);
    const Ref<ShaderMaterial> calm_liquid = material_of(calm_water);
    EXPECT_EQ(int64_t(calm_liquid->get_shader_parameter("liquid_type")), 0);
    EXPECT_FLOAT_EQ(float(calm_liquid->get_shader_parameter("wave_height")), 0.0f);
    const Ref<ShaderMaterial> calm_depth = instance_named(calm, "!water_depth")->get_material_override();
    // The parameter must stay unset here: a value written to a material shared by several twins
    // would reach all of them, which is why a waving surface gets its own.
    EXPECT_EQ(calm_depth->get_shader_parameter("wave_height").get_type(), Variant::NIL);
    EXPECT_TRUE(calm_depth->get_shader() == wavy_depth->get_shader());
}

// Waving faces are split along a 128-unit grid. The 300-wide face is cut at 128 and 256 into three
// quads, 0 to 128, 128 to 256 and 256 to 300. The 128-wide face fits one cell exactly and must
// stay whole, giving 3 * 6 + 6 = 24 vertices.
TEST_F(SurfaceBuild, WavyFacesAreCutIntoTheGrid) {
    MapLayout s;
    s.textures = {pixels("wall"), pixels("!water")};
    s.faces = {
        {"wall", 0, 0, 32, 32, 0, false}, {"!water", 0, 0, 300, 64, 10, false}, {"!water", 0, 100, 128, 64, 10, false}};
    s.models = {{0, 1}, {1, 2}};
    s.entities += "{\"classname\" \"func_water\" \"model\" \"*1\" \"WaveHeight\" \"2\"}\n";
    build(make_map(s));
    MeshInstance3D *water = instance_named(child_named(bsp, "func_water_1"), "!water");
    ASSERT_NE(water, nullptr);
    const PackedVector3Array pos = arrays_of(water)[Mesh::ARRAY_VERTEX];
    EXPECT_EQ(pos.size(), 3 * 6 + 6); // three pieces and one whole face
    std::set<float> xs;
    for (int64_t i = 0; i < pos.size(); ++i) {
        // Undoes the negated x and the 0.025 scale to get map units back. Rounding can leave
        // several nearly equal values in the set, so the loop below compares with a tolerance, a
        // looser one for the larger coordinates.
        xs.insert(-pos[i].x / 0.025f);
    }
    for (const float x : xs) {
        EXPECT_TRUE(std::fabs(x) < 1e-3f || std::fabs(x - 128) < 1e-3f || std::fabs(x - 256) < 1e-2f ||
                    std::fabs(x - 300) < 1e-2f)
            << x;
    }
}

TEST_F(SurfaceBuild, AnimatedTexturesListTheirFramesAndGetTheAnimator) {
    struct Case {
        const char *what;
        std::vector<std::string> frames_present;
        std::string shown;
        int expected_frames; // 0: no metadata
    };
    // The series is counted from its first frame up to the first gap: with frame 2 missing only
    // frames 0 and 1 are listed, although the face shows frame 3. A single frame is no animation
    // and gets neither metadata nor animator. The lettered case shows that names match regardless
    // of case.
    const Case cases[] = {
        {"five frames, showing frame 3", {"+0lava", "+1lava", "+2lava", "+3lava", "+4lava"}, "+3lava", 5},
        {"frame 2 missing", {"+0lava", "+1lava", "+3lava", "+4lava"}, "+3lava", 2},
        {"only frame 0", {"+0lava"}, "+0lava", 0},
        {"lettered series", {"+aBTN", "+bbtn"}, "+Bbtn", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapLayout s;
        for (const std::string &f : c.frames_present) {
            s.textures.push_back(pixels(f));
        }
        bool shown_present = false;
        for (const std::string &f : c.frames_present) {
            shown_present = shown_present || f == c.shown;
        }
        // make_map looks up face textures by exact spelling, so "+Bbtn" needs an entry of its own
        // next to "+bbtn". It still adds no third frame to the series.
        if (!shown_present) {
            s.textures.push_back(pixels(c.shown));
        }
        s.faces = {{c.shown, 0, 0, 32, 32, 0, false}};
        s.models = {{0, 1}};
        TearDown();
        SetUp();
        build(make_map(s));
        MeshInstance3D *mi = instance_named(world(), c.shown);
        ASSERT_NE(mi, nullptr);
        Node *animator = child_named(bsp, "TextureAnimationPlayer");
        if (c.expected_frames == 0) {
            EXPECT_FALSE(mi->has_meta("tex_anim_frames"));
            EXPECT_EQ(animator, nullptr);
            continue;
        }
        const Array frames = mi->get_meta("tex_anim_frames");
        ASSERT_EQ(frames.size(), c.expected_frames);
        // The list starts at the beginning of the series, not at the frame the face shows: a face
        // with "+3lava" still has "+0lava" at index 0.
        EXPECT_TRUE(Ref<ImageTexture>(frames[0]) == bsp->get_texture(String(c.frames_present[0].c_str())));
        ASSERT_NE(animator, nullptr);
        EXPECT_EQ(bsp->get_child(bsp->get_child_count() - 1), animator);
        const Ref<GDScript> script = animator->get_script();
        ASSERT_TRUE(script.is_valid());
        EXPECT_EQ(standin::to_utf8(script->get_source_code()), TEXTURE_ANIMATION_PLAYER_SCRIPT);
        EXPECT_TRUE(script->can_instantiate());
    }
}

// The smallest map that gets an animator: two consecutive frames and one face showing the first.
MapLayout lava_map() {
    MapLayout s;
    s.textures = {pixels("+0lava"), pixels("+1lava")};
    s.faces = {{"+0lava", 0, 0, 32, 32, 0, false}};
    s.models = {{0, 1}};
    return s;
}

// The engine never frees a script compiled at run time, so the animator of every build, of
// whichever map node, carries the one script compiled by the first; it outlives the maps.
TEST_F(SurfaceBuild, EveryTextureAnimatorCarriesTheOneCompiledScript) {
    build(make_map(lava_map()));
    Node *animator = child_named(bsp, "TextureAnimationPlayer");
    ASSERT_NE(animator, nullptr);
    // Only the id is kept. A Ref held here would itself keep the script alive, and the check after
    // TearDown() would then prove nothing.
    const uint64_t script_id = Ref<GDScript>(animator->get_script())->get_instance_id();
    TearDown();
    const bool outlives_its_map = ObjectDB::get_instance(script_id) != nullptr;
    SetUp();
    EXPECT_TRUE(outlives_its_map);
    // A later build of another map node, and a rebuild of it after a new load.
    build(make_map(lava_map()));
    build(make_map(lava_map()));
    // The same node was built twice and the children of the first build are still there, so two
    // animators are expected. They are counted by their script because siblings cannot share a
    // name, so the second cannot also be called "TextureAnimationPlayer".
    int animators = 0;
    for (int32_t i = 0; i < bsp->get_child_count(); ++i) {
        Node *child = bsp->get_child(i);
        const Ref<GDScript> script = child->get_script();
        if (script.is_valid()) {
            ++animators;
            EXPECT_EQ(script->get_instance_id(), script_id);
            EXPECT_EQ(standin::to_utf8(script->get_source_code()), TEXTURE_ANIMATION_PLAYER_SCRIPT);
        }
    }
    EXPECT_EQ(animators, 2);
}

// A script the engine refuses: every build that animates says so and goes without the
// animator, otherwise complete; the text is not compiled again until the library lets go of
// its scripts.
TEST_F(SurfaceBuild, ATextureAnimatorThatDoesNotCompileLeavesEveryBuildWithoutIt) {
    // A compiled script outlives its map, so one left by an earlier test would simply be reused
    // and the refusal below would never show. The test has to start without one.
    const testsupport::FreshAnimatorScripts fresh;
    // The second round lets scripts compile again but expects the same failure, which proves that
    // the refusal is remembered and not retried on each build.
    for (const bool compiles : {false, true}) {
        SCOPED_TRACE(compiles ? "compiles again" : "refused");
        standin::set_scripts_compile(compiles);
        TearDown();
        SetUp();
        build(make_map(lava_map()));
        EXPECT_EQ(child_named(bsp, "TextureAnimationPlayer"), nullptr);
        MeshInstance3D *mi = instance_named(world(), "+0lava");
        ASSERT_NE(mi, nullptr);
        EXPECT_EQ(Array(mi->get_meta("tex_anim_frames")).size(), 2);
        const std::vector<standin::LogLine> &lines = standin::log_lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2].text.rfind("[Tessark] Built BSP: ", 0), 0u) << lines[lines.size() - 2].text;
        EXPECT_TRUE(lines.back().error);
        EXPECT_EQ(lines.back().text, "[Tessark] Failed to compile texture animator script");
    }

    // Letting go of the scripts also forgets the refusal. Compiling is still enabled from the last
    // round of the loop, so the next build gets its animator.
    tessark::release_animator_scripts();
    TearDown();
    SetUp();
    build(make_map(lava_map()));
    EXPECT_NE(child_named(bsp, "TextureAnimationPlayer"), nullptr);
    EXPECT_FALSE(standin::log_lines().back().error);
}

TEST_F(SurfaceBuild, ClashingSurfaceNamesAndTheirDepthTwins) {
    // The depth twin of "*s" takes the name the next surface asks for; the engine renames
    // that one, and its own twin follows the name it ended with.
    MapLayout s;
    s.textures = {pixels("*s"), pixels("*s_depth")};
    s.faces = {{"*s", 0, 0, 32, 32, 0, false}, {"*s_depth", 0, 100, 32, 32, 5, false}};
    s.models = {{0, 2}};
    build(make_map(s));
    std::vector<MeshInstance3D *> all;
    collect_instances(world(), all);
    std::vector<std::string> names;
    for (MeshInstance3D *mi : all) {
        names.push_back(name_of(mi));
    }
    // Two surfaces with one twin each, every twin directly after its surface: indices 0 and 2 are
    // the surfaces, 1 and 3 the twins.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "*s");
    EXPECT_EQ(names[1], "*s_depth");
    EXPECT_NE(names[2], "*s_depth");
    std::string renamed = names[2];
    for (char &c : renamed) {
        c = c == '@' ? '_' : c; // set_name's own rule for "@"
    }
    EXPECT_EQ(names[3], renamed + "_depth");
    EXPECT_TRUE(all[3]->get_mesh() == all[2]->get_mesh());
    // World liquids take their kind from the faces' liquid contents: none here, so water.
    EXPECT_EQ(int64_t(Ref<ShaderMaterial>(material_of(all[0]))->get_shader_parameter("liquid_type")), 0);
}

TEST_F(SurfaceBuild, SpatialGroupsShareTheMaterialOfOneTextureAndPage) {
    // Root (depth 0) holds face 1; a chain down to depth 5 holds face 0: two groups.
    MapLayout s;
    s.textures = {pixels("wall")};
    s.faces = {{"wall", 0, 0, 32, 32, 0, false}, {"wall", 64, 0, 32, 32, 0, false}};
    s.models = {{0, 2}};
    facemap::FaceMap m = make_map(s);
    // Nodes 0 to 3 form a chain, each leading to the next. Node 4, at depth 4, branches to nodes 5
    // and 6 at depth 5. The root lists face 1 and node 6 lists face 0, so the two faces lie in
    // different parts of the tree, and their order in the tree is the reverse of their order in
    // the face list.
    m.nodes.resize(7);
    for (int i = 0; i < 4; ++i) {
        m.nodes[static_cast<size_t>(i)] = facemap::node(0, static_cast<int16_t>(i + 1), facemap::leaf_child(1));
    }
    m.nodes[0].firstface = 1;
    m.nodes[0].numfaces = 1;
    m.nodes[4] = facemap::node(0, 5, 6);
    m.nodes[5] = facemap::node(0, facemap::leaf_child(1), facemap::leaf_child(0));
    m.nodes[6] = facemap::node(0, facemap::leaf_child(1), facemap::leaf_child(0));
    m.nodes[6].firstface = 0;
    m.nodes[6].numfaces = 1;
    m.leafs = {facemap::leaf(tessark::CONTENTS_SOLID), facemap::leaf(tessark::CONTENTS_EMPTY)};
    // Attaches the tree to the world model. Left as make_map sets it, the nodes would not be used
    // for grouping.
    m.models[0].headnode[0] = 0;
    build(m);
    Node *first = child_named(world(), "spatial_0");
    // The number in the name is not a running count of the groups drawn: there are two groups,
    // named 0 and 2.
    Node *second = child_named(world(), "spatial_2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    MeshInstance3D *a = instance_named(first, "wall");
    MeshInstance3D *b = instance_named(second, "wall");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each group needs its own mesh, but the material depends only on texture and lightmap page,
    // so both groups must use the same object. The summary line below accordingly reports one
    // material.
    EXPECT_FALSE(a->get_mesh() == b->get_mesh());
    EXPECT_TRUE(material_of(a) == material_of(b));
    bool summary = false;
    for (const standin::LogLine &l : testsupport::take_log()) {
        summary = summary || l.text == "[Tessark] Worldspawn: 2 MeshInstance3D "
                                       "nodes across 2 spatial groups, "
                                       "1 materials, 1 lightmap page(s)";
    }
    EXPECT_TRUE(summary);
}

TEST_F(SurfaceBuild, CraftedGiantWavyFacesStayBounded) {
    // Each face alone would be cut into 8192 pieces; together they would pass the budget.
    MapLayout s;
    s.textures = {pixels("wall"), pixels("!water")};
    s.faces = {{"wall", 0, 0, 32, 32, 0, false}};
    // Every face gets its own height, from 10 to 49, so none is dropped as the double of another
    // or for lying on the world's floor at z = 0.
    for (int i = 0; i < 40; ++i) {
        s.faces.push_back({"!water", -5e6f, -5e6f, 1e7f, 1e7f, static_cast<float>(10 + i), false});
    }
    s.models = {{0, 1}, {1, 40}};
    s.entities += "{\"classname\" \"func_water\" \"model\" \"*1\" \"WaveHeight\" \"4\"}\n";
    build(make_map(s));
    MeshInstance3D *water = instance_named(child_named(bsp, "func_water_1"), "!water");
    ASSERT_NE(water, nullptr);
    const int64_t corners = PackedVector3Array(arrays_of(water)[Mesh::ARRAY_VERTEX]).size();
    EXPECT_GE(corners, 40 * 6); // every face is still drawn
    // A polygon of n vertices fans into 3 * (n - 2) triangle corners, fewer than 3n, so three
    // times the vertex budget bounds the cut pieces. The added 40 * 6 allows each face to be drawn
    // once as a whole quad when the budget is spent.
    EXPECT_LE(corners, static_cast<int64_t>(3 * tessark::WATER_SUBDIVIDE_VERTEX_BUDGET + 40 * 6));
}
