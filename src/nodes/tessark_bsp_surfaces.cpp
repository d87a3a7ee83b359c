/*
 * Turns the faces of one group into renderable nodes under a given parent. Faces are sorted by
 * texture and lightmap page, each set is expanded into triangle corners, and the corners become
 * engine arrays, a mesh and an instance. Sky and liquid surfaces get extra nodes made from that
 * same mesh, so what collides or writes depth matches what is drawn. State that outlives a group,
 * such as shared materials, the subdivision budget and the instance count, sits in the build and
 * model records passed in.
 */
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/concave_polygon_shape3d.hpp>
#include <godot_cpp/classes/geometry_instance3d.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "map/surface_groups.h"
#include "map/surface_planes.h"
#include "map/surface_triangles.h"
#include "nodes/entity_values.h"
#include "nodes/map_coordinates.h"
#include "nodes/tessark_bsp.h"

// Surface meshes of one spatial group: one mesh and one instance per texture and lightmap
// page, a depth-only twin under every liquid surface, collision shapes for the world's sky,
// and the frame list of animated textures.

namespace godot {

namespace {

// Every corner is its own vertex; the index array just counts.
Array surface_arrays(const std::vector<tessark::SurfaceCorner> &corners, bool with_colours, float scale) {
    const int64_t n = static_cast<int64_t>(corners.size());
    PackedVector3Array positions;
    PackedVector3Array normals;
    PackedVector2Array uvs;
    PackedVector2Array uv2s;
    PackedColorArray colours;
    PackedInt32Array indices;
    positions.resize(n);
    normals.resize(n);
    uvs.resize(n);
    uv2s.resize(n);
    indices.resize(n);
    // Colours exist only on request; otherwise the pointer below stays null and the loop skips
    // them.
    if (with_colours) {
        colours.resize(n);
    }
    Vector3 *pos = positions.ptrw();
    Vector3 *nrm = normals.ptrw();
    Vector2 *uv = uvs.ptrw();
    Vector2 *uv2 = uv2s.ptrw();
    Color *col = with_colours ? colours.ptrw() : nullptr;
    int32_t *idx = indices.ptrw();
    for (int64_t i = 0; i < n; ++i) {
        const tessark::SurfaceCorner &c = corners[static_cast<size_t>(i)];
        // The scale applies to positions only. Normals are directions and just change axes, so
        // they keep their length at any scale.
        pos[i] = tessark::source_point_to_engine(c.pos[0], c.pos[1], c.pos[2], scale);
        nrm[i] = tessark::source_direction_to_engine(c.normal[0], c.normal[1], c.normal[2]);
        uv[i] = Vector2(c.uv[0], c.uv[1]);
        uv2[i] = Vector2(c.uv2[0], c.uv2[1]);
        if (col != nullptr) {
            col[i] = Color(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        }
        // The mesh is added as a triangle list, so indices 0, 1, 2 form the first triangle and 3,
        // 4, 5 the second; corners must therefore arrive in threes, already in winding order.
        idx[i] = static_cast<int32_t>(i);
    }
    Array arrays;
    // The engine expects one slot per array type and reads a null slot as absent. An empty colour
    // array would instead disagree with the vertex count, which is why that slot is left unset
    // without colours.
    arrays.resize(Mesh::ARRAY_MAX);
    arrays[Mesh::ARRAY_VERTEX] = positions;
    arrays[Mesh::ARRAY_NORMAL] = normals;
    if (with_colours) {
        arrays[Mesh::ARRAY_COLOR] = colours;
    }
    arrays[Mesh::ARRAY_TEX_UV] = uvs;
    arrays[Mesh::ARRAY_TEX_UV2] = uv2s;
    arrays[Mesh::ARRAY_INDEX] = indices;
    return arrays;
}

} // namespace

// Needs a loaded parser and a non-null model.lightmaps, as neither is checked here. Calls for
// further groups of the model add to the same count and the same sky body, while the new instances
// go under this group's parent.
void TessarkBSP::build_group_surfaces(BuildSurfaces &build, ModelSurfaces &model,
                                      const std::vector<int32_t> &group_faces, Node3D *parent) {
    const tessark::BSPData &data = parser->get_data();
    const ModelLightmaps &lightmaps = *model.lightmaps;
    const std::map<tessark::TexturePageKey, std::vector<int32_t>> tex_groups =
        tessark::group_by_texture_and_page(data.faces, group_faces, lightmaps.face_pack_by_index);

    // One texture on two lightmap pages gives two entries, hence two meshes, each with its own
    // material call.
    for (const auto &[key, faces] : tex_groups) {
        const std::string &name = key.first;
        const int32_t page = key.second;
        if (tessark::is_tool_texture(name)) {
            continue;
        }
        tessark::SurfaceRules rules;
        // Either source is enough: a liquid entity makes its ordinary textures water too, and a
        // liquid texture is water on any entity.
        rules.water_group = model.ent_is_liquid || tessark::is_liquid_texture(name);
        rules.waves = model.waves;
        rules.twin_skip = &model.liquid_twin_skip;
        rules.world_planes = &build.world_plane_aabbs;
        // The page number may be negative or past the list, and a page may hold no lightmap. The
        // atlas size and dark texel then keep the defaults of SurfaceRules.
        if (page >= 0 && static_cast<size_t>(page) < lightmaps.pages.size() &&
            lightmaps.pages[static_cast<size_t>(page)].has_lightmap) {
            rules.atlas_w = lightmaps.pages[static_cast<size_t>(page)].w;
            rules.atlas_h = lightmaps.pages[static_cast<size_t>(page)].h;
            rules.dark_x = lightmaps.pages[static_cast<size_t>(page)].dark_x;
            rules.dark_y = lightmaps.pages[static_cast<size_t>(page)].dark_y;
        }
        const std::vector<tessark::SurfaceCorner> corners =
            tessark::surface_corners(data.faces, faces, lightmaps.face_pack_by_index, rules, build.subdivision_budget);
        // Faces may yield no triangles, and the engine refuses a surface without vertices, so no
        // node is made either.
        if (corners.empty()) {
            continue;
        }

        Ref<ArrayMesh> mesh;
        mesh.instantiate();
        mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES,
                                      surface_arrays(corners, shader_lightstyles, scale_factor));
        // Comes after the arrays are added, because a mesh has no surface to carry a material
        // until then.
        set_surface_material(build.shared, model, name, page, mesh, faces);

        const bool sky = tessark::is_sky_texture(name);
        // Only models given a sky body get sky collision. The shape is cut from the finished mesh,
        // so it already has the node's scale, and the body owns the new shape node.
        if (sky && model.sky_body != nullptr) {
            const Ref<ConcavePolygonShape3D> shape = mesh->create_trimesh_shape();
            if (shape.is_valid()) {
                CollisionShape3D *shape_node = memnew(CollisionShape3D);
                shape_node->set_shape(shape);
                model.sky_body->add_child(shape_node);
            }
        }

        MeshInstance3D *instance = memnew(MeshInstance3D);
        const String instance_name = tessark::latin1(name);
        instance->set_name(instance_name.is_empty() ? String("unnamed") : instance_name);
        instance->set_mesh(mesh);
        // The mask is a bit field: 2 sets bit 1, which is render layer 2. The depth twin uses the
        // same value, so a camera's cull mask shows or hides both together.
        instance->set_layer_mask(2);
        // Sky wins over liquid, so a sky texture on a liquid entity gets no water mark and no
        // depth twin.
        const bool liquid = !sky && rules.water_group;
        if (sky) {
            instance->set_meta("is_sky_surface", true);
        }
        if (liquid) {
            instance->set_meta("is_water_surface", true);
        }
        const std::vector<std::string> frame_names = tessark::animation_frame_names(name);
        Array frames;
        for (const std::string &frame_name : frame_names) {
            const Ref<ImageTexture> frame = find_texture(frame_name);
            if (frame.is_null()) {
                break; // a series ends at its first missing frame
            }
            frames.push_back(frame);
        }
        // A lone frame is not an animation. If the names list four frames and the third is
        // missing, the two before it are kept and still count as one.
        if (frames.size() > 1) {
            instance->set_meta("tex_anim_frames", frames);
            build.has_anim = true;
        }
        parent->add_child(instance);
        model.total_mesh_instances += 1;

        if (liquid) {
            // Named after the surface as the engine finally named it, clashes resolved.
            MeshInstance3D *depth = memnew(MeshInstance3D);
            depth->set_name(String(instance->get_name()) + String("_depth"));
            depth->set_mesh(mesh);
            // The override belongs to this instance alone, so the shared mesh keeps its visible
            // material for the first one.
            depth->set_material_override(liquid_depth_material(build.shared, model));
            depth->set_layer_mask(2);
            depth->set_cast_shadows_setting(GeometryInstance3D::SHADOW_CASTING_SETTING_OFF);
            parent->add_child(depth);
            // The twin counts as well, so each liquid surface adds two to the total.
            model.total_mesh_instances += 1;
        }
    }
}

} // namespace godot
