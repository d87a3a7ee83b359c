#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/standard_material3d.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/transform3d.hpp>

#include "parsers/mdl_parser.h"

namespace godot {

class Skeleton3D;

// The model node: holds at most one parsed studio model and builds it beneath itself.
class TessarkMDL : public Node3D {
    GDCLASS(TessarkMDL, Node3D)

public:
    Error load_mdl(const String &path);
    void build_model();
    int get_sequence_count() const;
    String get_sequence_name(int index) const;
    float get_sequence_fps(int index) const;
    int get_sequence_num_frames(int index) const;
    int get_bodypart_count() const;
    String get_bodypart_name(int index) const;
    int get_bone_count() const;
    int get_skin_count() const;
    void set_skin(int family);
    String get_skin_info() const;
    void set_scale_factor(float scale);
    float get_scale_factor() const;

protected:
    static void _bind_methods();

private:
    // One built surface and the skin reference (column of the skin table) it shows. The
    // instance belongs to the scene tree and may be freed by the host at any time, so it
    // is held by its object id and resolved before each use.
    struct MeshSkinRef {
        uint64_t mesh_inst;
        int32_t surface;
        int32_t skin_ref;
    };

    // Collision layer of every hitbox area (the tenth layer).
    static constexpr uint32_t HITBOX_LAYER = 512;

    Transform3D compute_bone_transform(int bone_idx, const tessark::ParsedAnimFrame &frame) const;
    std::vector<Transform3D> compute_bone_world_transforms(const tessark::ParsedAnimFrame &frame) const;

    void build_skeleton();
    void build_hitboxes();
    void build_meshes();
    void build_animations();

    std::unique_ptr<tessark::MDLParser> parser;
    Skeleton3D *skeleton = nullptr; // not owned; only valid for the build that made it
    std::vector<Transform3D> rest_bone_world;
    std::vector<Ref<StandardMaterial3D>> stored_materials;
    std::vector<MeshSkinRef> mesh_skin_refs;
    float scale_factor = 0.025f;
    bool model_built = false;
};

} // namespace godot
