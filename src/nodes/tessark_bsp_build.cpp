/*
 * Turns the parsed map into child nodes of the map node, once per successful load. build_mesh
 * first indexes entities and faces by model, then takes the models in order: node, lightmap pages,
 * surfaces, and collision last, because the world's sky body is offered to the surface step before
 * it is judged. State of one model travels in ModelSurfaces, while BuildSurfaces carries what all
 * models share. With lightmaps blended on the CPU, the pages and each lit face's place in them are
 * also kept in members that outlast the build. Entities that have a classname but no brush model
 * become plain nodes at the end.
 */
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <godot_cpp/classes/animatable_body3d.hpp>
#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/gd_script.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "map/lightmap_atlas.h"
#include "map/spatial_groups.h"
#include "map/surface_liquids.h"
#include "nodes/animator_scripts.h"
#include "nodes/entity_values.h"
#include "nodes/tessark_bsp.h"
#include "nodes/tree_build_guard.h"

// The frame of a map build: the guard, the node of every brush model, the spatial
// groups of the world, the lightmap pages, surfaces and collision of each model, the
// point entity nodes, the texture animator and the progress lines that show where the
// time goes.

namespace godot {

namespace {

// A larger depth cuts the world into more and smaller groups, each with its own node and leaf
// list.
constexpr int32_t TARGET_DEPTH = 5;

// Progress lines: the time since the previous line and since the start of the build.
class BuildClock {
public:
    BuildClock() : t0_(now()), t_last_(t0_) {}

    // Moves the reference time on each call, so a step without its own line is counted in the next
    // one printed. With CPU lightmaps, for instance, no "shader setup" line appears and that time
    // falls into the following line.
    void log_timing(const char *label) {
        const uint64_t t = now();
        UtilityFunctions::print("[Tessark] ", label, ": ", static_cast<int64_t>(t - t_last_), "ms (total ",
                                static_cast<int64_t>(t - t0_), "ms)");
        t_last_ = t;
    }

private:
    static uint64_t now() { return Time::get_singleton()->get_ticks_msec(); }
    // Must stay declared before t_last_: members are initialised in declaration order, and t_last_
    // copies this one.
    uint64_t t0_;
    uint64_t t_last_;
};

// Reads up to three numbers the way "%f %f %f" does; numbers the scan does not reach
// keep their values.
void scan_origin(const std::string &text, float xyz[3]) {
    // The scan writes to a local array so that only numbers it really read reach the caller. With
    // xyz at (1, 2, 3), the text "10 20" gives (10, 20, 3).
    float read[3];
    const int count = std::sscanf(text.c_str(), "%f %f %f", &read[0], &read[1], &read[2]);
    // An empty text makes sscanf return a negative count, so the loop does not run and xyz is left
    // alone.
    for (int i = 0; i < count && i < 3; ++i) {
        xyz[i] = read[i];
    }
}

// The label stays empty for a model that is a single group, and pvs_leaves is empty then too;
// build_mesh uses both only when there are at least two groups.
struct SpatialGroup {
    std::vector<int32_t> faces; // parsed face indices
    std::vector<int32_t> pvs_leaves;
    String label;
};

// Sizes the array once and writes through a single ptrw() pointer, which avoids a copy-on-write
// check for every element.
PackedInt32Array packed_ints(const std::vector<int32_t> &values) {
    PackedInt32Array out;
    out.resize(static_cast<int64_t>(values.size()));
    int32_t *dst = out.ptrw();
    for (size_t i = 0; i < values.size(); ++i) {
        dst[i] = values[i];
    }
    return out;
}

// The world is cut into groups at a fixed depth of its node tree; every other model,
// and a world without nodes or face map, is one group of all its faces.
std::vector<SpatialGroup> spatial_groups_of(const tessark::BSPData &data, int32_t model,
                                            const std::vector<int32_t> &model_faces) {
    std::vector<SpatialGroup> groups;
    // The checks on nodes, face map and models come before the tree walk, which starts from
    // models[0] and needs all three.
    if (model != 0 || data.nodes.empty() || data.raw_to_parsed.empty() || data.models.empty()) {
        groups.push_back(SpatialGroup{model_faces, {}, String()});
        return groups;
    }
    std::vector<std::vector<int32_t>> face_lists;
    std::vector<std::vector<int32_t>> leaf_lists;
    // Fills the two lists side by side: entry gi of leaf_lists belongs to entry gi of face_lists,
    // which the loop below relies on.
    tessark::collect_spatial_groups(data.nodes, data.leafs, data.raw_to_parsed, data.models[0].headnode[0], 0,
                                    TARGET_DEPTH, face_lists, leaf_lists);
    for (size_t gi = 0; gi < face_lists.size(); ++gi) {
        SpatialGroup group;
        group.label = String("spatial_") + String::num_int64(static_cast<int64_t>(gi));
        group.pvs_leaves = std::move(leaf_lists[gi]);
        for (const int32_t p : face_lists[gi]) {
            // An index outside the parsed faces is dropped here, so later steps can index
            // data.faces with a group's entries directly.
            if (p >= 0 && static_cast<size_t>(p) < data.faces.size()) {
                group.faces.push_back(p);
            }
        }
        // If the second of three groups ends up empty, the nodes are named spatial_0 and
        // spatial_2, so a label is not an index into the result.
        if (!group.faces.empty()) {
            groups.push_back(std::move(group)); // a dropped group still used up its number
        }
    }
    UtilityFunctions::print("[Tessark] Worldspawn spatial split: ", static_cast<int64_t>(groups.size()),
                            " groups from depth ", TARGET_DEPTH);
    return groups;
}

// "skin" as a decimal integer (blanks, sign, digits; 0 without digits), held to 32 bits.
int32_t entity_int(const std::string &text) {
    // strtoll already stops at the limits of its own type, so a number of any length arrives here
    // as a value that can be compared. "5000000000" then becomes 2147483647, and "12abc" becomes
    // 12.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// "WaveHeight" as the longest number prefix (0 without one), held to the float range.
float entity_float(const std::string &text) {
    // Read as a double so that a number too large for a float can be held back before the cast:
    // "1e40" becomes FLT_MAX. A text of "nan" passes both comparisons unchanged, and the later
    // test for a height above 0 then counts it as no waves.
    const double value = std::strtod(text.c_str(), nullptr);
    if (value > FLT_MAX) {
        return FLT_MAX;
    }
    return value < -FLT_MAX ? -FLT_MAX : static_cast<float>(value);
}

// A brush body that shows only sky and invisible walls blocks like the sky does.
uint32_t brush_collision_layer(const std::vector<tessark::ParsedFace> &faces, const std::vector<int32_t> &model_faces) {
    bool sky_like = false;
    for (const int32_t index : model_faces) {
        const std::string &name = faces[static_cast<size_t>(index)].texture_name;
        if (tessark::is_tool_texture(name)) {
            continue;
        }
        if (!tessark::is_sky_texture(name) && !tessark::is_invisible_wall_texture(name)) {
            return 1;
        }
        sky_like = true;
    }
    return sky_like ? 256 : 1;
}

// An inert area holding the body's shapes (the resources shared, not copied).
void add_volume(Node3D *body) {
    Area3D *volume = memnew(Area3D);
    volume->set_name("Volume");
    volume->set_collision_layer(0);
    volume->set_collision_mask(0);
    volume->set_monitorable(false);
    volume->set_monitoring(false);
    // The volume joins the body only after this loop, so it is not among the children being
    // visited.
    for (int32_t i = 0; i < body->get_child_count(); ++i) {
        // Children that are not collision shapes, such as meshes, fail the cast and are skipped.
        const CollisionShape3D *shape_node = Object::cast_to<CollisionShape3D>(body->get_child(i));
        if (shape_node == nullptr) {
            continue;
        }
        CollisionShape3D *copy = memnew(CollisionShape3D);
        copy->set_name(shape_node->get_name());
        // Both nodes refer to one shape resource, so editing that resource changes the solid body
        // and the volume together.
        copy->set_shape(shape_node->get_shape());
        volume->add_child(copy);
    }
    // From here the body owns the volume and frees it, with its shape nodes, along with itself.
    body->add_child(volume);
}

// The buffer must hold exactly w * h * 3 bytes, as the image is made without mipmaps in a
// three-byte format.
Ref<ImageTexture> rgb_texture(int32_t w, int32_t h, const PackedByteArray &bytes) {
    return ImageTexture::create_from_image(Image::create_from_data(w, h, false, Image::FORMAT_RGB8, bytes));
}

} // namespace

// One row with a texel per lightstyle, the brightness in red. The float format keeps values above
// 1 that an eight-bit channel would cut off. Each call makes new objects, so a material given the
// earlier texture goes on using that one.
void TessarkBSP::build_lightstyle_image() {
    lightstyle_image = Image::create(LIGHTSTYLE_COUNT, 1, false, Image::FORMAT_RF);
    for (int i = 0; i < LIGHTSTYLE_COUNT; ++i) {
        lightstyle_image->set_pixel(i, 0, Color(lightstyle_values[static_cast<size_t>(i)], 0, 0, 1));
    }
    lightstyle_texture = ImageTexture::create_from_image(lightstyle_image);
}

// Packs the model's faces into pages, then makes textures for the pages that have light. In shader
// mode each page gets one texture per style slot, left unblended; in CPU mode it gets one texture
// blended with the current lightstyle values. The other of the two vectors keeps null references,
// as do the entries of pages without light, so page numbers index both vectors alike.
TessarkBSP::ModelLightmaps TessarkBSP::build_model_lightmaps(const std::vector<int32_t> &model_faces,
                                                             int32_t &lit_face_count) {
    const tessark::BSPData &data = parser->get_data();
    ModelLightmaps lightmaps;
    tessark::pack_model_lightmaps(data, model_faces, lightmaps.pages, lightmaps.face_pack_by_index, lit_face_count);
    // Runs after the packing because it works on the pages and face places that step produced, and
    // before the pages get their image sizes.
    tessark::reserve_dark_blocks(data, model_faces, lightmaps.pages, lightmaps.face_pack_by_index);
    const bool shader_mode = shader_lightstyles;
    lightmaps.layer_textures.resize(lightmaps.pages.size());
    lightmaps.blended.resize(lightmaps.pages.size());
    for (size_t pi = 0; pi < lightmaps.pages.size(); ++pi) {
        tessark::AtlasPagePlan &page = lightmaps.pages[pi];
        if (!page.has_lightmap) {
            continue; // empty pages get no image
        }
        tessark::size_page_image(page);
        // Uses the width and height as they stand after size_page_image. The widening cast comes
        // first so the whole product is computed in 64 bits; a 128 by 64 page needs 24576 bytes.
        const int64_t bytes = static_cast<int64_t>(page.w) * page.h * 3;
        if (shader_mode) {
            // Slots from max_styles up to the fourth stay null. The array has four entries per
            // page, so max_styles must not exceed 4.
            for (int32_t l = 0; l < page.max_styles; ++l) {
                PackedByteArray buffer;
                buffer.resize(bytes); // zero-filled: padding luxels and the dark square stay black
                for (const int32_t index : page.face_indices) {
                    const tessark::ParsedFace &face = data.faces[static_cast<size_t>(index)];
                    // The lookup result is used without a null check: each face listed in a page
                    // needs an entry in the pack index.
                    const tessark::FacePack &pack = *lightmaps.face_pack_by_index.find(index);
                    // Faces on one page can have different style counts. A face with one style
                    // writes only to layer 0 and stays black in the others, adding no light there.
                    if (l < pack.n_styles) {
                        tessark::write_layer_pixels(l, face.styles, face.lightmap_offset, face.lightmap_width,
                                                    face.lightmap_height, pack.atlas_x, pack.atlas_y, page.w, page.h,
                                                    buffer.ptrw(), data.lighting);
                    }
                }
                lightmaps.layer_textures[pi][static_cast<size_t>(l)] = rgb_texture(page.w, page.h, buffer);
            }
            continue;
        }
        PackedByteArray buffer;
        buffer.resize(bytes);
        buffer.fill(255); // luxels no face covers are white, but for the dark square
        tessark::clear_dark_block(page, buffer.ptrw());
        // The page is pushed to lm_atlases after the face loop, so the size taken now is the index
        // it will get. Pushing anything else in between would leave the faces pointing at the
        // wrong page.
        const int32_t atlas_idx = static_cast<int32_t>(lm_atlases.size());
        for (const int32_t index : page.face_indices) {
            const tessark::ParsedFace &face = data.faces[static_cast<size_t>(index)];
            const tessark::FacePack &pack = *lightmaps.face_pack_by_index.find(index);
            tessark::bake_lightmap_pixels(face.styles, face.lightmap_offset, face.lightmap_width, face.lightmap_height,
                                          pack.atlas_x, pack.atlas_y, page.w, page.h, buffer.ptrw(), data.lighting,
                                          lightstyle_values.data());
            // Depends on build_mesh having sized face_lm_info to the parsed face count, which it
            // does only in CPU mode.
            FaceLightmapInfo &info = face_lm_info[static_cast<size_t>(index)];
            info.atlas_index = atlas_idx;
            info.atlas_x = pack.atlas_x;
            info.atlas_y = pack.atlas_y;
            info.lm_width = face.lightmap_width;
            info.lm_height = face.lightmap_height;
            for (int k = 0; k < 4; ++k) {
                info.styles[k] = face.styles[k];
            }
            info.lightmap_offset = face.lightmap_offset;
        }
        LightmapAtlasState atlas;
        atlas.image = Image::create_from_data(page.w, page.h, false, Image::FORMAT_RGB8, buffer);
        atlas.texture = ImageTexture::create_from_image(atlas.image);
        atlas.width = page.w;
        atlas.height = page.h;
        // The material's page list and the kept atlas state share one texture object, so an update
        // made through lm_atlases shows on surfaces already built.
        lightmaps.blended[pi] = atlas.texture;
        lm_atlases.push_back(atlas);
    }
    return lightmaps;
}

// Does nothing without a parsed map or when this load has been built already. The main-thread
// check must stay ahead of setting mesh_built, or a refused call would use up the only build this
// load gets.
void TessarkBSP::build_mesh() {
    if (!parser || mesh_built) {
        return;
    }
    if (tessark::refuse_tree_build_off_main_thread(*this, "build_mesh")) {
        return; // nothing changed: the next call on the main thread builds
    }
    mesh_built = true; // before any other work: a build never runs twice for one load
    // The mode is recorded at the start so that later changes of the property do not alter how
    // this build is served.
    built_shader_lightstyles = shader_lightstyles;
    set_meta("bsp_data", get_bsp_blob());

    const tessark::BSPData &data = parser->get_data();
    BuildClock clock;
    if (!shader_lightstyles) {
        // Sized before any model is handled, since build_model_lightmaps writes entries by parsed
        // face index.
        face_lm_info.resize(data.faces.size()); // existing entries stay as they are
    }
    int32_t lit_face_count = 0;

    BuildSurfaces build;
    // Made once ahead of the model loop and passed along by reference, so the models share shaders
    // and common textures.
    build.shared = build_shared_materials();
    if (shader_lightstyles) {
        clock.log_timing("shader setup");
    }

    // Brush entities by their "*N" model value; a later entity replaces an earlier one.
    std::map<std::string, const tessark::ParsedEntity *> model_entities;
    // The map keeps pointers into data.entities, which stay good because the reader's data is not
    // changed during the build.
    for (const tessark::ParsedEntity &entity : data.entities) {
        const std::string *model = tessark::entity_value(entity, "model");
        if (model != nullptr && !model->empty() && (*model)[0] == '*') {
            model_entities[*model] = &entity;
        }
    }
    // Faces are listed by their parsed index in rising order. This index supplies both the faces
    // to draw and the face count given to the convex step.
    std::map<int32_t, std::vector<int32_t>> model_faces;
    for (size_t i = 0; i < data.faces.size(); ++i) {
        model_faces[data.faces[i].model_index].push_back(static_cast<int32_t>(i));
    }
    // Covers the faces of all models and must be filled before the first call of
    // build_group_surfaces, which receives it through build.
    build.world_plane_aabbs.build(data.faces);

    const int32_t num_models = static_cast<int32_t>(data.models.size());
    for (int32_t m = 0; m < num_models; ++m) {
        const auto faces_it = model_faces.find(m);
        // A model without parsed faces gets no node, and so no collision either; this holds for
        // the world as well.
        if (faces_it == model_faces.end() || faces_it->second.empty()) {
            continue;
        }
        const std::vector<int32_t> &faces = faces_it->second;
        const tessark::ParsedEntity *entity = nullptr;
        ModelSurfaces model;
        model.model_index = m;
        std::string classname = "worldspawn";
        std::string targetname;
        if (m >= 1) {
            // The key is rebuilt from the number and must match the text exactly: model 3 finds
            // "*3" but not "*03". A brush model with no entity still gets a node, named from
            // "worldspawn" and its number, with the default skin and no waves.
            const auto it = model_entities.find("*" + std::to_string(m));
            if (it != model_entities.end()) {
                entity = it->second;
                if (const std::string *v = tessark::entity_value(*entity, "classname")) {
                    classname = *v;
                }
                if (const std::string *v = tessark::entity_value(*entity, "targetname")) {
                    targetname = *v;
                }
                if (const std::string *v = tessark::entity_value(*entity, "skin")) {
                    model.ent_skin = entity_int(*v);
                }
                if (const std::string *v = tessark::entity_value(*entity, "WaveHeight")) {
                    model.ent_wave = entity_float(*v);
                }
            }
        }
        model.ent_is_liquid = classname == "func_water";
        // A wave height counts only on a func_water entity; on any other class the value is read
        // but leaves waves off.
        model.waves = model.ent_is_liquid && model.ent_wave > 0.0f;
        model.liquid_twin_skip = tessark::find_liquid_twins(data.faces, faces, model.ent_is_liquid);

        Node3D *model_node = nullptr;
        if (m == 0) {
            model_node = memnew(Node3D);
            model_node->set_name("worldspawn");
            if (!data.entities.empty()) {
                model_node->set_meta("entity", tessark::entity_dictionary(data.entities[0]));
            }
        } else {
            AnimatableBody3D *body = memnew(AnimatableBody3D);
            // An empty mask means the body looks for no collisions itself; others find it through
            // the layer set further down.
            body->set_collision_mask(0);
            String name = tessark::latin1(classname);
            if (!targetname.empty()) {
                name += String("_") + tessark::latin1(targetname);
            }
            // The model number at the end keeps names apart when entities share a class and target
            // name, as in "func_door_gate_7".
            body->set_name(name + String("_") + String::num_int64(m));
            const tessark::BSPModel &record = data.models[static_cast<size_t>(m)];
            // Starts from the origin in the model record, which the entity's own "origin" then
            // overrides number by number. A text with two numbers therefore keeps the record's z.
            float origin[3] = {record.origin[0], record.origin[1], record.origin[2]};
            if (entity != nullptr) {
                if (const std::string *v = tessark::entity_value(*entity, "origin")) {
                    scan_origin(*v, origin);
                }
                body->set_meta("entity", tessark::entity_dictionary(*entity));
            }
            if (origin[0] != 0.0f || origin[1] != 0.0f || origin[2] != 0.0f) {
                // At the scale 0.025 an origin of (40, 0, 80) places the body at (-1, 2, 0).
                body->set_position(tessark_to_godot(origin[0], origin[1], origin[2]));
            }
            model_node = body;
        }
        add_child(model_node);

        const std::vector<SpatialGroup> groups = spatial_groups_of(data, m, faces);
        StaticBody3D *sky_body = nullptr;
        if (m == 0) {
            // Joins the tree only if a sky surface gives it a shape.
            sky_body = memnew(StaticBody3D);
            sky_body->set_name("WorldSkyCollision");
            sky_body->set_collision_layer(256);
            sky_body->set_collision_mask(0);
        } else {
            // The cast holds because every model except 0 was created as an AnimatableBody3D
            // above.
            static_cast<AnimatableBody3D *>(model_node)->set_collision_layer(brush_collision_layer(data.faces, faces));
        }
        model.sky_body = sky_body;
        const ModelLightmaps lightmaps = build_model_lightmaps(faces, lit_face_count);
        // The pointer refers to a local of this loop pass, so nothing may keep model.lightmaps
        // beyond it.
        model.lightmaps = &lightmaps;
        for (const SpatialGroup &group : groups) {
            Node3D *parent = model_node;
            // A single group hangs its surfaces straight on the model's node; an extra node is
            // made only when there is something to separate.
            if (groups.size() >= 2) {
                Node3D *group_node = memnew(Node3D);
                group_node->set_name(group.label);
                if (!group.pvs_leaves.empty()) {
                    // The leaf list is stored on the node so that visibility can be decided per
                    // group from the leaves it covers.
                    group_node->set_meta("pvs_leaves", packed_ints(group.pvs_leaves));
                }
                model_node->add_child(group_node);
                parent = group_node;
            }
            build_group_surfaces(build, model, group.faces, parent);
        }
        // Cleared before the collision stage, which either hands the body to the tree or deletes
        // it, so that no stale pointer remains in the model state.
        model.sky_body = nullptr;
        if (m == 0) {
            if (groups.size() >= 2) {
                UtilityFunctions::print("[Tessark] Worldspawn: ", model.total_mesh_instances,
                                        " MeshInstance3D nodes across ", static_cast<int64_t>(groups.size()),
                                        " spatial groups, ", static_cast<int64_t>(model.material_cache.size()),
                                        " materials, ", static_cast<int64_t>(lightmaps.pages.size()),
                                        " lightmap page(s)");
            }
            clock.log_timing("worldspawn meshes");
            build_hull_collision(model_node, 0, 0, "WorldCollision", 1);
            // The body has no parent yet, so this is where its ownership is settled: with shapes
            // it goes to the world node, without them it must be deleted by hand or it would leak.
            if (sky_body->get_child_count() > 0) {
                mark_bsp_carrier(sky_body, 0, 64);
                model_node->add_child(sky_body);
                UtilityFunctions::print("[Tessark] Sky collision: ", sky_body->get_child_count(),
                                        " shape(s) (reused from rendering mesh)");
            } else {
                memdelete(sky_body);
            }
            clock.log_timing("hull 0 collision");
            Area3D *water = memnew(Area3D);
            water->set_name("WaterVolumes");
            water->set_collision_layer(4);
            // The area is there to be found and does no looking of its own: monitorable with an
            // empty mask, and monitoring off.
            water->set_collision_mask(0);
            water->set_monitorable(true);
            water->set_monitoring(false);
            // Built while the area is still outside the tree, so an area that received no shape
            // can be deleted without ever having been added.
            build_brush_convex(water, 0, tessark::CONTENTS_WATER, faces.size());
            if (water->get_child_count() > 0) {
                model_node->add_child(water);
            } else {
                memdelete(water);
            }
            clock.log_timing("water volumes");
        } else {
            // Passes 0 as the contents filter where the world's liquid call passes CONTENTS_WATER,
            // and puts the shapes directly on the moving body so they travel with it.
            build_brush_convex(model_node, m, 0, faces.size());
            if (model_node->get_child_count() > 0) {
                mark_bsp_carrier(model_node, m, 0);
                // Comes after the shapes have been built, because add_volume copies the shape
                // nodes the body has at that moment.
                add_volume(model_node);
            }
        }
    }
    clock.log_timing("brush entity meshes + collision");

    int32_t point_entity_count = 0;
    for (const tessark::ParsedEntity &entity : data.entities) {
        const std::string *classname = tessark::entity_value(entity, "classname");
        // An entity without a classname is skipped too, since the node's name is made from it.
        if (classname == nullptr || *classname == "worldspawn") {
            continue;
        }
        const std::string *model = tessark::entity_value(entity, "model");
        // Matches the test that filled model_entities, so a brush entity does not appear a second
        // time as a point node. This also leaves out one whose "*N" belongs to no model.
        if (model != nullptr && !model->empty() && (*model)[0] == '*') {
            continue; // a brush entity
        }
        Node3D *node = memnew(Node3D);
        // Without an "origin" the node stays at the map node's own origin; with a partial one the
        // missing numbers count as 0.
        if (const std::string *v = tessark::entity_value(entity, "origin")) {
            float origin[3] = {0.0f, 0.0f, 0.0f};
            scan_origin(*v, origin);
            node->set_position(tessark_to_godot(origin[0], origin[1], origin[2]));
        }
        node->set_meta("entity", tessark::entity_dictionary(entity));
        String name = tessark::latin1(*classname);
        const std::string *targetname = tessark::entity_value(entity, "targetname");
        if (targetname != nullptr && !targetname->empty()) {
            name += String("_") + tessark::latin1(*targetname);
        }
        // The number counts nodes made so far, not entities read: the first two lights of a map
        // might be "light_0" and "light_1" even when skipped entities lie between them.
        node->set_name(name + String("_") + String::num_int64(point_entity_count));
        add_child(node);
        ++point_entity_count;
    }
    clock.log_timing("point entity nodes");

    UtilityFunctions::print("[Tessark] Built BSP: ", num_models, " models, ", point_entity_count, " point entities, ",
                            static_cast<int64_t>(data.faces.size()), " faces, ", lit_face_count, " lightmapped");

    // One animator serves the whole build. A script that fails to compile costs only the
    // animation, as all other nodes are already in place.
    if (build.has_anim) {
        // One compiled script for the animators of every build.
        const Ref<GDScript> script = tessark::texture_animator_script();
        if (script.is_valid()) {
            Node *animator = memnew(Node);
            animator->set_name("TextureAnimationPlayer");
            animator->set_script(script);
            add_child(animator);
        } else {
            UtilityFunctions::printerr("[Tessark] Failed to compile texture animator script");
        }
    }
}

} // namespace godot
