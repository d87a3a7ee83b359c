#include "nodes/tessark_mdl.h"

#include <cmath>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/base_material3d.hpp>
#include <godot_cpp/classes/bone_attachment3d.hpp>
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/utility_functions.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include "model/animation_plan.h"
#include "model/bone_transforms.h"
#include "model/hitbox_box.h"
#include "model/mesh_assembly.h"
#include "model/skeleton_names.h"
#include "nodes/file_bytes.h"

namespace godot {

namespace {

// The rotation of a key. A frame whose angles are not finite gives a basis that is not
// a rotation; asking the engine for its quaternion would log an error for every key of
// every track, so such a key holds no rotation instead.
Quaternion key_rotation(const Basis &basis) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (!std::isfinite(basis.rows[r][c])) {
                return Quaternion();
            }
        }
    }
    return basis.get_quaternion();
}

// Names from the file never hold a zero byte, and String(const char *) takes each byte
// as one Latin-1 character, so the name arrives byte for byte.
String file_text(const std::string &bytes) { return String(bytes.c_str()); }

template <typename List>
bool in_range(const List &list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

String numbered(const char *prefix, int64_t number) { return String(prefix) + String::num_int64(number); }

Vector3 to_vector(const tessark::Vec3f &v) { return Vector3(v.x, v.y, v.z); }

Transform3D to_transform(const tessark::Xform3f &xform) {
    const float(&m)[3][3] = xform.basis.m;
    return Transform3D(Basis(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]),
                       to_vector(xform.origin));
}

tessark::Xform3f to_plain(const Transform3D &transform) {
    tessark::Xform3f xform;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            xform.basis.m[row][column] = transform.basis.rows[row][column];
        }
    }
    xform.origin = tessark::Vec3f{transform.origin.x, transform.origin.y, transform.origin.z};
    return xform;
}

// A studio texture as an engine texture with its mipmaps, or a null reference when the
// reader decoded no pixels for it.
Ref<ImageTexture> make_texture(const tessark::ParsedMDLTexture &texture) {
    const uint64_t expected = 4ull * static_cast<uint64_t>(std::max(texture.width, 0)) *
                              static_cast<uint64_t>(std::max(texture.height, 0));
    if (texture.data.empty() || texture.data.size() != expected) {
        return Ref<ImageTexture>();
    }
    PackedByteArray pixels;
    pixels.resize(static_cast<int64_t>(texture.data.size()));
    std::memcpy(pixels.ptrw(), texture.data.data(), texture.data.size());
    Ref<Image> image = Image::create_from_data(texture.width, texture.height, false, Image::FORMAT_RGBA8, pixels);
    if (image.is_null() || image->is_empty()) {
        return Ref<ImageTexture>();
    }
    image->generate_mipmaps();
    return ImageTexture::create_from_image(image);
}

// The format's texture flags this build honours.
constexpr int TEXTURE_FLAG_CHROME = 0x02;
constexpr int TEXTURE_FLAG_ADDITIVE = 0x20;

Ref<StandardMaterial3D> make_material(const tessark::ParsedMDLTexture &texture) {
    Ref<StandardMaterial3D> material;
    material.instantiate();
    const Ref<ImageTexture> albedo = make_texture(texture);
    if (albedo.is_valid()) {
        material->set_texture(BaseMaterial3D::TEXTURE_ALBEDO, albedo);
    }
    material->set_texture_filter(BaseMaterial3D::TEXTURE_FILTER_NEAREST);
    material->set_shading_mode(BaseMaterial3D::SHADING_MODE_PER_PIXEL);
    if (texture.flags & TEXTURE_FLAG_CHROME) {
        material->set_metallic(0.8f);
        material->set_specular(0.8f);
    }
    if (texture.flags & TEXTURE_FLAG_ADDITIVE) {
        material->set_blend_mode(BaseMaterial3D::BLEND_MODE_ADD);
    }
    return material;
}

// The engine arrays of one assembled surface; bone arrays only for a skinned build.
Array surface_arrays(const tessark::AssembledSurface &surface, bool skinned) {
    const int64_t count = static_cast<int64_t>(surface.positions.size());
    PackedVector3Array positions;
    PackedVector3Array normals;
    PackedVector2Array uvs;
    positions.resize(count);
    normals.resize(count);
    uvs.resize(count);
    for (int64_t i = 0; i < count; ++i) {
        const size_t k = static_cast<size_t>(i);
        positions.set(i, to_vector(surface.positions[k]));
        normals.set(i, to_vector(surface.normals[k]));
        uvs.set(i, Vector2(surface.uvs[2 * k], surface.uvs[2 * k + 1]));
    }
    PackedInt32Array indices;
    indices.resize(static_cast<int64_t>(surface.indices.size()));
    std::copy(surface.indices.begin(), surface.indices.end(), indices.ptrw());

    Array arrays;
    arrays.resize(Mesh::ARRAY_MAX);
    arrays[Mesh::ARRAY_VERTEX] = positions;
    arrays[Mesh::ARRAY_NORMAL] = normals;
    arrays[Mesh::ARRAY_TEX_UV] = uvs;
    arrays[Mesh::ARRAY_INDEX] = indices;
    if (skinned) {
        PackedInt32Array bones;
        bones.resize(static_cast<int64_t>(surface.bones.size()));
        std::copy(surface.bones.begin(), surface.bones.end(), bones.ptrw());
        PackedFloat32Array weights;
        weights.resize(static_cast<int64_t>(surface.weights.size()));
        std::copy(surface.weights.begin(), surface.weights.end(), weights.ptrw());
        arrays[Mesh::ARRAY_BONES] = bones;
        arrays[Mesh::ARRAY_WEIGHTS] = weights;
    }
    return arrays;
}

// The animation name of a sequence: spaces and the characters an animation library
// refuses in a name become "_", then the name is lower-cased.
String animation_name(const std::string &sequence_name) {
    String name = file_text(sequence_name);
    for (const char *refused : {" ", "/", ":", ",", "["}) {
        name = name.replace(refused, "_");
    }
    return name.to_lower();
}

} // namespace

void TessarkMDL::_bind_methods() {
    ClassDB::bind_method(D_METHOD("load_mdl", "path"), &TessarkMDL::load_mdl);
    ClassDB::bind_method(D_METHOD("build_model"), &TessarkMDL::build_model);
    ClassDB::bind_method(D_METHOD("get_sequence_count"), &TessarkMDL::get_sequence_count);
    ClassDB::bind_method(D_METHOD("get_sequence_name", "index"), &TessarkMDL::get_sequence_name);
    ClassDB::bind_method(D_METHOD("get_sequence_fps", "index"), &TessarkMDL::get_sequence_fps);
    ClassDB::bind_method(D_METHOD("get_sequence_num_frames", "index"), &TessarkMDL::get_sequence_num_frames);
    ClassDB::bind_method(D_METHOD("get_bodypart_count"), &TessarkMDL::get_bodypart_count);
    ClassDB::bind_method(D_METHOD("get_bodypart_name", "index"), &TessarkMDL::get_bodypart_name);
    ClassDB::bind_method(D_METHOD("get_bone_count"), &TessarkMDL::get_bone_count);
    ClassDB::bind_method(D_METHOD("get_skin_count"), &TessarkMDL::get_skin_count);
    ClassDB::bind_method(D_METHOD("set_skin", "family"), &TessarkMDL::set_skin);
    ClassDB::bind_method(D_METHOD("get_skin_info"), &TessarkMDL::get_skin_info);
    ClassDB::bind_method(D_METHOD("set_scale_factor", "scale"), &TessarkMDL::set_scale_factor);
    ClassDB::bind_method(D_METHOD("get_scale_factor"), &TessarkMDL::get_scale_factor);

    ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "scale_factor"), "set_scale_factor", "get_scale_factor");
}

Error TessarkMDL::load_mdl(const String &path) {
    PackedByteArray bytes;
    if (!tessark::read_whole_file(path, bytes)) {
        UtilityFunctions::printerr("[Tessark] Cannot open MDL file: ", path);
        return ERR_FILE_NOT_FOUND;
    }
    // The earlier model is gone once new bytes arrive, whatever the parse says.
    parser = std::make_unique<tessark::MDLParser>();
    if (!parser->parse(bytes.ptr(), static_cast<size_t>(bytes.size()))) {
        parser.reset();
        UtilityFunctions::printerr("[Tessark] Failed to parse MDL file: ", path);
        return ERR_PARSE_ERROR;
    }
    // The nodes of an earlier build stay in the tree; only the records that lead to them go.
    model_built = false;
    skeleton = nullptr;
    rest_bone_world.clear();
    mesh_skin_refs.clear();

    const tessark::MDLData &data = parser->get_data();
    UtilityFunctions::print("[Tessark] Loaded MDL: ", path, " (", static_cast<int64_t>(data.bones.size()), " bones, ",
                            static_cast<int64_t>(data.sequences.size()), " sequences, ",
                            static_cast<int64_t>(data.bodyparts.size()), " bodyparts)");
    return OK;
}

void TessarkMDL::build_model() {
    if (!parser || model_built) {
        return;
    }
    model_built = true;
    build_skeleton();
    build_hitboxes();
    build_meshes();
    build_animations();
}

Quaternion TessarkMDL::euler_to_quat(float x, float y, float z) {
    const tessark::Quatf q = tessark::euler_to_quat(x, y, z);
    return Quaternion(q.x, q.y, q.z, q.w);
}

Transform3D TessarkMDL::compute_bone_transform(int bone_idx, const tessark::ParsedAnimFrame &frame) const {
    if (bone_idx < 0) {
        return Transform3D();
    }
    return to_transform(tessark::bone_local_transform(frame, static_cast<size_t>(bone_idx), scale_factor));
}

std::vector<Transform3D> TessarkMDL::compute_bone_world_transforms(const tessark::ParsedAnimFrame &frame) const {
    std::vector<Transform3D> out;
    if (!parser) {
        return out;
    }
    const std::vector<tessark::Xform3f> world =
        tessark::bone_world_transforms(parser->get_data().bones, frame, scale_factor);
    out.reserve(world.size());
    for (const tessark::Xform3f &xform : world) {
        out.push_back(to_transform(xform));
    }
    return out;
}

void TessarkMDL::build_skeleton() {
    const std::vector<tessark::ParsedBone> &bones = parser->get_data().bones;
    if (bones.empty()) {
        return;
    }
    skeleton = memnew(Skeleton3D);
    skeleton->set_name("Skeleton3D");
    add_child(skeleton);

    // Names are valid and unique, so bone i gets index i.
    const std::vector<std::string> names = tessark::skeleton_bone_names(bones);
    for (size_t i = 0; i < bones.size(); ++i) {
        const int32_t index = skeleton->add_bone(file_text(names[i]));
        const int parent = tessark::effective_parent(bones, i);
        if (parent >= 0) {
            skeleton->set_bone_parent(index, parent);
        }
    }
    const tessark::ParsedAnimFrame rest = tessark::rest_frame(bones);
    for (size_t i = 0; i < bones.size(); ++i) {
        skeleton->set_bone_rest(static_cast<int32_t>(i), compute_bone_transform(static_cast<int>(i), rest));
    }
    skeleton->reset_bone_poses();
    rest_bone_world = compute_bone_world_transforms(rest);
}

void TessarkMDL::build_hitboxes() {
    const tessark::MDLData &data = parser->get_data();
    if (data.hitboxes.empty() || skeleton == nullptr) {
        return;
    }
    for (size_t i = 0; i < data.hitboxes.size(); ++i) {
        const tessark::ParsedHitbox &hitbox = data.hitboxes[i];
        if (!in_range(data.bones, hitbox.bone)) {
            continue; // still counted, and later names keep their record index
        }
        BoneAttachment3D *attachment = memnew(BoneAttachment3D);
        attachment->set_name(numbered("Hitbox_", static_cast<int64_t>(i)));
        skeleton->add_child(attachment);
        attachment->set_bone_idx(hitbox.bone);

        Area3D *area = memnew(Area3D);
        area->set_name("Area");
        area->set_collision_layer(HITBOX_LAYER);
        area->set_collision_mask(0);
        area->set_monitoring(false);
        area->set_monitorable(true);
        const int group = tessark::hitbox_group(hitbox, data.bones[static_cast<size_t>(hitbox.bone)].name);
        area->set_meta("hitbox_group", group);
        attachment->add_child(area);

        const tessark::HitboxBox box = tessark::hitbox_box(hitbox, scale_factor);
        Ref<BoxShape3D> shape;
        shape.instantiate();
        shape->set_size(to_vector(box.size));
        CollisionShape3D *shape_node = memnew(CollisionShape3D);
        shape_node->set_name("Shape");
        shape_node->set_shape(shape);
        shape_node->set_transform(Transform3D(Basis(), to_vector(box.centre)));
        area->add_child(shape_node);
    }
    UtilityFunctions::print("[Tessark] Built ", static_cast<int64_t>(data.hitboxes.size()), " hitboxes");
}

void TessarkMDL::build_meshes() {
    const tessark::MDLData &data = parser->get_data();

    std::vector<Ref<StandardMaterial3D>> materials;
    materials.reserve(data.textures.size());
    for (const tessark::ParsedMDLTexture &texture : data.textures) {
        materials.push_back(make_material(texture));
    }
    stored_materials = materials;

    const bool skinned = skeleton != nullptr;
    std::vector<tessark::Xform3f> rest_world;
    if (skinned) {
        rest_world.reserve(rest_bone_world.size());
        for (const Transform3D &transform : rest_bone_world) {
            rest_world.push_back(to_plain(transform));
        }
    }

    for (size_t bp = 0; bp < data.bodyparts.size(); ++bp) {
        const tessark::ParsedBodyPart &bodypart = data.bodyparts[bp];
        for (size_t sm = 0; sm < bodypart.models.size(); ++sm) {
            const tessark::ParsedBodyPart::SubModel &model = bodypart.models[sm];
            Ref<ArrayMesh> mesh;
            mesh.instantiate();
            std::vector<std::pair<int32_t, int32_t>> surface_skin_refs;

            for (const tessark::ParsedMDLMesh &studio_mesh : model.meshes) {
                if (studio_mesh.triangle_verts.empty()) {
                    continue;
                }
                const tessark::AssembledSurface surface =
                    tessark::assemble_surface(model, studio_mesh, rest_world, scale_factor);
                if (surface.indices.empty()) {
                    continue;
                }
                const int32_t surface_index = mesh->get_surface_count();
                mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(surface, skinned));
                // The engine refuses surfaces past its per-mesh limit; such a mesh is not
                // shown, so it must not be recorded under an index another surface holds.
                if (mesh->get_surface_count() != surface_index + 1) {
                    continue;
                }
                const int64_t material = tessark::family0_material_index(data.skin_table, studio_mesh.skin_ref);
                if (material >= 0 && material < static_cast<int64_t>(materials.size())) {
                    mesh->surface_set_material(surface_index, materials[static_cast<size_t>(material)]);
                }
                surface_skin_refs.emplace_back(surface_index, studio_mesh.skin_ref);
            }
            if (mesh->get_surface_count() == 0) {
                continue;
            }

            MeshInstance3D *instance = memnew(MeshInstance3D);
            String name = file_text(bodypart.name).validate_node_name();
            if (name.is_empty()) {
                name = numbered("bodypart", static_cast<int64_t>(bp));
            }
            if (sm > 0) {
                name += numbered("_", static_cast<int64_t>(sm));
            }
            instance->set_name(name);
            instance->set_mesh(mesh);
            instance->set_visible(sm == 0);
            if (skinned) {
                skeleton->add_child(instance);
                instance->set_skeleton_path(NodePath(".."));
            } else {
                add_child(instance);
            }
            for (const std::pair<int32_t, int32_t> &ref : surface_skin_refs) {
                mesh_skin_refs.push_back(MeshSkinRef{instance->get_instance_id(), ref.first, ref.second});
            }
        }
    }
}

void TessarkMDL::build_animations() {
    const tessark::MDLData &data = parser->get_data();
    if (data.sequences.empty() || skeleton == nullptr) {
        return;
    }
    AnimationPlayer *player = memnew(AnimationPlayer);
    player->set_name("AnimationPlayer");
    add_child(player);
    Ref<AnimationLibrary> library;
    library.instantiate();

    // Tracks address this build's skeleton by the name it holds among its siblings, which
    // differs from "Skeleton3D" when an earlier build's skeleton is still there.
    const String skeleton_prefix = String(skeleton->get_name()) + String(":");
    // The skeleton does not change while the animations are made, so each bone is looked
    // up once: (bone index, track path) of every bone it knows.
    const std::vector<std::string> bone_names = tessark::skeleton_bone_names(data.bones);
    std::vector<std::pair<int, NodePath>> animated_bones;
    for (size_t b = 0; b < bone_names.size(); ++b) {
        const String bone_name = file_text(bone_names[b]);
        if (skeleton->find_bone(bone_name) >= 0) {
            animated_bones.emplace_back(static_cast<int>(b), NodePath(skeleton_prefix + bone_name));
        }
    }
    const std::vector<bool> planned = tessark::plan_animations(data.sequences, 2 * animated_bones.size());

    for (size_t s = 0; s < data.sequences.size(); ++s) {
        if (!planned[s]) {
            continue;
        }
        const tessark::ParsedSequence &sequence = data.sequences[s];
        Ref<Animation> animation;
        animation.instantiate();
        animation->set_length(tessark::animation_length(sequence));
        animation->set_loop_mode((sequence.flags & 0x1) ? Animation::LOOP_LINEAR : Animation::LOOP_NONE);

        for (const std::pair<int, NodePath> &bone : animated_bones) {
            const int32_t position_track = animation->add_track(Animation::TYPE_POSITION_3D);
            animation->track_set_path(position_track, bone.second);
            const int32_t rotation_track = animation->add_track(Animation::TYPE_ROTATION_3D);
            animation->track_set_path(rotation_track, bone.second);
            for (size_t f = 0; f < sequence.frames.size(); ++f) {
                const double time = static_cast<double>(static_cast<float>(f) / sequence.fps);
                const Transform3D local = compute_bone_transform(bone.first, sequence.frames[f]);
                animation->position_track_insert_key(position_track, time, local.origin);
                animation->rotation_track_insert_key(rotation_track, time, key_rotation(local.basis));
            }
        }

        String name = animation_name(sequence.name);
        if (name.is_empty()) {
            name = numbered("sequence_", static_cast<int64_t>(s));
        }
        // A library replaces an animation of the same name silently; a repeated name
        // takes the sequence index so that no sequence is lost.
        if (library->has_animation(name)) {
            const String base = name + numbered("_", static_cast<int64_t>(s));
            name = base;
            for (int64_t k = 2; library->has_animation(name); ++k) {
                name = base + numbered("_", k);
            }
        }
        library->add_animation(name, animation);
    }
    player->add_animation_library(StringName(), library);
    UtilityFunctions::print("[Tessark] Built ", static_cast<int64_t>(data.sequences.size()), " animations");
}
int TessarkMDL::get_sequence_count() const {
    return parser ? static_cast<int>(parser->get_data().sequences.size()) : 0;
}

String TessarkMDL::get_sequence_name(int index) const {
    if (!parser || !in_range(parser->get_data().sequences, index)) {
        return String();
    }
    return file_text(parser->get_data().sequences[static_cast<size_t>(index)].name);
}

float TessarkMDL::get_sequence_fps(int index) const {
    if (!parser || !in_range(parser->get_data().sequences, index)) {
        return 0.0f;
    }
    return parser->get_data().sequences[static_cast<size_t>(index)].fps;
}

int TessarkMDL::get_sequence_num_frames(int index) const {
    if (!parser || !in_range(parser->get_data().sequences, index)) {
        return 0;
    }
    return parser->get_data().sequences[static_cast<size_t>(index)].num_frames;
}

int TessarkMDL::get_bodypart_count() const {
    return parser ? static_cast<int>(parser->get_data().bodyparts.size()) : 0;
}

String TessarkMDL::get_bodypart_name(int index) const {
    if (!parser || !in_range(parser->get_data().bodyparts, index)) {
        return String();
    }
    return file_text(parser->get_data().bodyparts[static_cast<size_t>(index)].name);
}

int TessarkMDL::get_bone_count() const { return parser ? static_cast<int>(parser->get_data().bones.size()) : 0; }

int TessarkMDL::get_skin_count() const { return parser ? parser->get_data().num_skin_families : 0; }

void TessarkMDL::set_skin(int family) {
    if (!parser) {
        return;
    }
    const tessark::MDLData &data = parser->get_data();
    if (family < 0 || family >= data.num_skin_families) {
        return;
    }
    for (const MeshSkinRef &ref : mesh_skin_refs) {
        MeshInstance3D *instance = Object::cast_to<MeshInstance3D>(ObjectDB::get_instance(ref.mesh_inst));
        if (instance == nullptr) {
            continue; // freed by the host since the build
        }
        const int64_t table_index = static_cast<int64_t>(data.num_skin_ref) * family + ref.skin_ref;
        int64_t material = ref.skin_ref;
        if (table_index >= 0 && table_index < static_cast<int64_t>(data.skin_table.size())) {
            material = data.skin_table[static_cast<size_t>(table_index)];
        }
        if (material >= 0 && material < static_cast<int64_t>(stored_materials.size())) {
            instance->set_surface_override_material(ref.surface, stored_materials[static_cast<size_t>(material)]);
        }
    }
}

String TessarkMDL::get_skin_info() const {
    if (!parser) {
        return String("no parser");
    }
    const tessark::MDLData &data = parser->get_data();
    const int64_t families = data.num_skin_families;
    const int64_t refs = data.num_skin_ref;
    const int64_t table_size = static_cast<int64_t>(data.skin_table.size());

    // Built as bytes and converted once: names are Latin-1 bytes and numbers plain ASCII.
    std::string text = "Skin families: " + std::to_string(families) + ", skin refs: " + std::to_string(refs) +
                       ", textures: " + std::to_string(data.textures.size()) + "\n";
    for (size_t i = 0; i < data.textures.size(); ++i) {
        const tessark::ParsedMDLTexture &texture = data.textures[i];
        text += "  tex[" + std::to_string(i) + "] = " + texture.name + " (" + std::to_string(texture.width) + "x" +
                std::to_string(texture.height) + ")\n";
    }
    // The header's counts may claim far more than the table the reader kept (which is
    // either all of it or nothing, and never more than MDL_MAX_SKIN_ENTRIES entries), so
    // family lines stop where no table could reach and values are read only from the table.
    const int64_t family_lines = std::min(families, tessark::MDL_MAX_SKIN_ENTRIES);
    for (int64_t f = 0; f < family_lines; ++f) {
        text += "  family " + std::to_string(f) + ": [";
        const int64_t row_start = refs * f;
        if (refs > 0 && row_start < table_size) {
            const int64_t values = std::min(refs, table_size - row_start);
            for (int64_t r = 0; r < values; ++r) {
                if (r > 0) {
                    text += ", ";
                }
                text += std::to_string(data.skin_table[static_cast<size_t>(row_start + r)]);
            }
        }
        text += "]\n";
    }
    return String(text.c_str());
}

void TessarkMDL::set_scale_factor(float scale) { scale_factor = scale; }

float TessarkMDL::get_scale_factor() const { return scale_factor; }

} // namespace godot
