// Model build, third stage: one material per texture and one skinned mesh per body-part sub-model.
#include "nodes/tessark_mdl.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/base_material3d.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "model/mesh_assembly.h"
#include "nodes/tessark_mdl_values.h"

#if __has_include(<godot_cpp/classes/rendering_server.hpp>)
#include <godot_cpp/classes/rendering_server.hpp>
#endif

namespace godot {

using tessark::file_text;
using tessark::numbered;
using tessark::to_plain;
using tessark::to_vector;

namespace {

// Surfaces one engine mesh holds. The engine refuses every surface past them with an error
// line of its own, so a sub-model with more studio meshes than this shows its first ones.
constexpr int32_t MAX_MESH_SURFACES = 256;
#if __has_include(<godot_cpp/classes/rendering_server.hpp>)
// Stops the build if the engine's limit ever differs from the constant above. The check exists
// only where the rendering server header is available; elsewhere the constant is used unchecked.
static_assert(MAX_MESH_SURFACES == RenderingServer::MAX_MESH_SURFACES, "the engine's per-mesh surface limit");
#endif

// A studio texture as an engine texture with its mipmaps, or a null reference when the
// reader decoded no pixels for it.
Ref<ImageTexture> make_texture(const tessark::ParsedMDLTexture &texture) {
    // Four bytes per pixel, so a 64 by 32 texture needs 8192. Negative sizes are raised to 0
    // first, since converting them to unsigned would give enormous values, and the 64-bit product
    // can't overflow for int-sized sides.
    const uint64_t expected = 4ull * static_cast<uint64_t>(std::max(texture.width, 0)) *
                              static_cast<uint64_t>(std::max(texture.height, 0));
    // The size must match exactly, because the image is created from the stated width and height
    // and needs precisely that many bytes.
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
    // The image was created without mipmaps, so they have to be added before the texture takes its
    // copy of the pixels.
    image->generate_mipmaps();
    return ImageTexture::create_from_image(image);
}

// The format's texture flags this build honours.
constexpr int TEXTURE_FLAG_CHROME = 0x02;
// Flags are single bits tested one by one, so a texture can be both chrome and additive.
constexpr int TEXTURE_FLAG_ADDITIVE = 0x20;

// Returns a material even when the texture has no pixels; it then merely lacks an albedo texture.
// The caller relies on this, since it finds materials by texture index and a gap would shift the
// later ones.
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
    // The position count sizes all per-vertex arrays, so normals must hold as many entries and uvs
    // twice as many.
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
        // The uvs are a flat list of floats, two per vertex: vertex 3 reads entries 6 and 7.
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
    // Bones and weights keep the lengths they were assembled with. The engine reads both as equal
    // fixed-size runs per vertex, so their lengths must agree with each other and with the vertex
    // count.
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

} // namespace

// Builds the materials first, then one instance for each sub-model that yields a surface, and
// records which skin reference each surface shows so that set_skin can change it later. Has to run
// after build_skeleton, whose result decides where the instances are attached.
void TessarkMDL::build_meshes() {
    const tessark::MDLData &data = parser->get_data();

    std::vector<Ref<StandardMaterial3D>> materials;
    materials.reserve(data.textures.size());
    for (const tessark::ParsedMDLTexture &texture : data.textures) {
        materials.push_back(make_material(texture));
    }
    // Kept in texture order for set_skin, which indexes this list with values from the skin table.
    // It replaces the materials of an earlier build.
    stored_materials = materials;

    const bool skinned = skeleton != nullptr;
    // Stays empty when there is no skeleton, and is then passed to the assembly that way.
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
                // Counts surfaces actually added, so studio meshes that are empty or refused don't
                // use up the limit.
                if (mesh->get_surface_count() >= MAX_MESH_SURFACES) {
                    break;
                }
                if (studio_mesh.triangle_verts.empty()) {
                    continue;
                }
                const tessark::AssembledSurface surface =
                    tessark::assemble_surface(model, studio_mesh, rest_world, scale_factor);
                if (surface.indices.empty()) {
                    continue;
                }
                // New surfaces go to the end, so the count before adding is the index the next one
                // receives: with 2 surfaces present, it becomes surface 2.
                const int32_t surface_index = mesh->get_surface_count();
                mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(surface, skinned));
                // A surface the engine refused is not shown, so it must not be recorded
                // under an index another surface holds.
                if (mesh->get_surface_count() != surface_index + 1) {
                    continue;
                }
                // A fresh build shows skin family 0. An index outside the material list leaves the
                // surface without a material, but it is still recorded below and can receive one
                // from set_skin.
                const int64_t material = tessark::family0_material_index(data.skin_table, studio_mesh.skin_ref);
                if (material >= 0 && material < static_cast<int64_t>(materials.size())) {
                    mesh->surface_set_material(surface_index, materials[static_cast<size_t>(material)]);
                }
                // Held back until the instance exists, because the final record needs its object
                // id. The surface index is stored separately from the studio mesh position, as
                // skipped meshes make the two drift apart.
                surface_skin_refs.emplace_back(surface_index, studio_mesh.skin_ref);
            }
            // No node is made for a sub-model without surfaces; the mesh is reference counted and
            // is released here.
            if (mesh->get_surface_count() == 0) {
                continue;
            }

            MeshInstance3D *instance = memnew(MeshInstance3D);
            // Characters that node names can't contain are replaced first, and only then is the
            // result tested for being empty.
            String name = file_text(bodypart.name).validate_node_name();
            if (name.is_empty()) {
                name = numbered("bodypart", static_cast<int64_t>(bp));
            }
            // The first sub-model keeps the plain name and later ones add their index, so a body
            // part "head" with three gives head, head_1 and head_2.
            if (sm > 0) {
                name += numbered("_", static_cast<int64_t>(sm));
            }
            instance->set_name(name);
            instance->set_mesh(mesh);
            // Sub-models are alternatives for the same body part, so only number 0 starts visible.
            // The others are in the tree but hidden, and if number 0 had no surfaces the part
            // shows nothing at first.
            instance->set_visible(sm == 0);
            if (skinned) {
                skeleton->add_child(instance);
                // The path is relative to the instance, so ".." means its parent, the skeleton it
                // was just added to. Moving the instance elsewhere would break the skinning.
                instance->set_skeleton_path(NodePath(".."));
            } else {
                add_child(instance);
            }
            // Object ids are stored rather than pointers, so set_skin can tell when an instance
            // has been freed.
            for (const std::pair<int32_t, int32_t> &ref : surface_skin_refs) {
                mesh_skin_refs.push_back(MeshSkinRef{instance->get_instance_id(), ref.first, ref.second});
            }
        }
    }
}

} // namespace godot
