#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include "map/lightmap_atlas.h"
#include "map/map_queries.h"
#include "map/surface_planes.h"
#include "map/surface_subdivide.h"
#include "nodes/tessark_wad.h"
#include "parsers/bsp_parser.h"

namespace godot {

// The map node: holds at most one parsed map and everything built from it.
class TessarkBSP : public Node3D {
    GDCLASS(TessarkBSP, Node3D)

public:
    static String get_pipeline_id();
    Error load_bsp(const String &path);
    Error load_bsp_from_data(const PackedByteArray &data);
    PackedByteArray get_bsp_blob() const;
    PackedByteArray get_pvs_blob() const;
    void set_wad(const Ref<TessarkWAD> &wad);
    void add_wad(const Ref<TessarkWAD> &wad);
    Array get_entities() const;
    void build_mesh();
    void set_scale_factor(float scale);
    float get_scale_factor() const;
    void set_lightstyle(int32_t index, float brightness);
    float get_lightstyle(int32_t index) const;
    Ref<Image> get_lightstyle_image() const;
    Ref<ImageTexture> get_lightstyle_texture() const;
    int32_t point_contents(const Vector3 &position) const;
    PackedVector3Array get_hull_mesh(int32_t model_index, int32_t hull_index) const;
    int32_t point_to_leaf(const Vector3 &position) const;
    int32_t get_leaf_count() const;
    PackedInt32Array get_leaf_pvs(int32_t leaf_index) const;
    PackedInt32Array get_leaves_in_aabb(const AABB &aabb) const;
    Ref<ImageTexture> get_texture(const String &name) const;
    Array get_face_axes(const Vector3 &position, const Vector3 &normal) const;
    void set_shader_lightstyles(bool enabled);
    bool get_shader_lightstyles() const;
    Dictionary bake_light_grid(float cell_size) const;

protected:
    static void _bind_methods();

private:
    struct FaceLightmapInfo {
        int32_t atlas_index = -1;
        int32_t atlas_x = 0;
        int32_t atlas_y = 0;
        int32_t lm_width = 0;
        int32_t lm_height = 0;
        uint8_t styles[4] = {255, 255, 255, 255};
        int32_t lightmap_offset = -1;
    };

    struct LightmapAtlasState {
        Ref<Image> image;
        Ref<ImageTexture> texture;
        int32_t width = 0;
        int32_t height = 0;
    };

    static constexpr int LIGHTSTYLE_COUNT = tessark::LIGHTSTYLE_COUNT;

    // The lightmap pages of one model while it is built.
    struct ModelLightmaps {
        std::vector<tessark::AtlasPagePlan> pages;
        tessark::FacePackIndex face_pack_by_index;
        std::vector<std::array<Ref<ImageTexture>, 4>> layer_textures; // shader mode, per page and style slot
        std::vector<Ref<ImageTexture>> blended;                       // CPU mode, per page
    };

    void build_lightstyle_image();
    // Collision of a build: the world's hull as one trimesh body, the convex shapes of a
    // brush model (or of the world's liquids), and the metadata of a body that carries
    // map collision. `model_face_count` is how many parsed faces the model owns, from the
    // build's index of the faces of every model.
    void build_hull_collision(Node3D *parent, int32_t model_index, int32_t hull_index, const String &body_name,
                              uint32_t collision_layer);
    void build_brush_convex(Node3D *parent, int32_t model_index, int32_t contents_filter, size_t model_face_count);
    void mark_bsp_carrier(Node3D *body, int32_t model_index, int32_t blocking_contents);
    ModelLightmaps build_model_lightmaps(const std::vector<int32_t> &model_faces, int32_t &lit_face_count);
    void rebake_lightstyle(int32_t style_index);

    // Surfaces of a build: what all its materials share, the build-wide indexes, and one
    // model's state while its spatial groups become meshes.
    struct SharedMaterials {
        Ref<Shader> sky_shader;
        Ref<Shader> water_shader;
        Ref<ShaderMaterial> water_depth_material;
        Ref<Shader> opaque_shader; // shader mode only, like the two below
        Ref<Shader> alpha_shader;
        Ref<ImageTexture> black_1x1;
        Ref<ImageTexture> full_bright_1x1; // only for a map without lighting data
    };
    struct BuildSurfaces {
        SharedMaterials shared;
        tessark::WorldPlaneBoxes world_plane_aabbs;
        tessark::SubdivisionBudget subdivision_budget;
        bool has_anim = false;
    };
    struct ModelSurfaces {
        int32_t model_index = 0;
        bool ent_is_liquid = false;
        int32_t ent_skin = -3;
        float ent_wave = 0.0f;
        bool waves = false;
        const ModelLightmaps *lightmaps = nullptr;
        std::set<int32_t> liquid_twin_skip;
        Node3D *sky_body = nullptr; // the world's, until the collision stage
        std::map<std::pair<std::string, int32_t>, Ref<Material>> material_cache;
        int32_t total_mesh_instances = 0;
    };
    SharedMaterials build_shared_materials();
    void build_group_surfaces(BuildSurfaces &build, ModelSurfaces &model, const std::vector<int32_t> &group_faces,
                              Node3D *parent);
    void set_surface_material(const SharedMaterials &shared, ModelSurfaces &model, const std::string &texture_name,
                              int32_t page, const Ref<ArrayMesh> &mesh, const std::vector<int32_t> &faces);
    Ref<Material> liquid_depth_material(const SharedMaterials &shared, const ModelSurfaces &model) const;

    Vector3 tessark_to_godot(float x, float y, float z) const;
    void godot_to_tessark(const Vector3 &position, float out[3]) const;
    bool _collect_leaves_in_aabb(int32_t node_idx, const float tk_min[3], const float tk_max[3],
                                 tessark::LeafBuffer &result) const;
    bool parse_bytes(const PackedByteArray &bytes);
    Ref<ImageTexture> find_texture(const std::string &name) const;

    std::vector<FaceLightmapInfo> face_lm_info;
    std::vector<LightmapAtlasState> lm_atlases;
    std::array<float, LIGHTSTYLE_COUNT> lightstyle_values = make_default_lightstyles();
    bool shader_lightstyles = true;
    Ref<Image> lightstyle_image;
    Ref<ImageTexture> lightstyle_texture;
    std::unique_ptr<tessark::BSPParser> parser;
    std::vector<Ref<TessarkWAD>> wads;
    // Lookups through const operations fill it too, under the lock: two builds or a build and
    // a script may look up textures at once. Every successful load empties it.
    mutable std::map<std::string, Ref<ImageTexture>> texture_cache;
    mutable std::mutex texture_cache_mutex;
    float scale_factor = 0.025f;
    bool mesh_built = false;
    // The lightmap mode the current build was made in: `set_lightstyle` serves that build,
    // whatever `shader_lightstyles` says since.
    bool built_shader_lightstyles = true;

    static std::array<float, LIGHTSTYLE_COUNT> make_default_lightstyles() {
        std::array<float, LIGHTSTYLE_COUNT> values;
        values.fill(1.0f);
        return values;
    }
};

} // namespace godot
