/*
 * Exposes the map node to scripts and handles loading, settings and the conversion between map and
 * engine coordinates. Both load calls end in parse_bytes, which swaps in a new reader, permits the
 * next build_mesh and empties the texture cache. A load that fails in the parser leaves the node
 * with no map at all. The scale factor is read at the moment of each conversion, so positions
 * already handed out keep the scale they were made with.
 */
#include "nodes/tessark_bsp.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "nodes/file_bytes.h"
#include "nodes/map_coordinates.h"
#include "nodes/scale_factor_check.h"

namespace godot {

namespace {
// Identifies this build of the map pipeline so hosts can tell cached results apart.
constexpr const char *PIPELINE_ID = "5e3a91c07b2d4f68";
} // namespace

// The strings given here are the names scripts call, so renaming one breaks callers even when the
// C++ method keeps its name.
void TessarkBSP::_bind_methods() {
    ClassDB::bind_static_method(get_class_static(), D_METHOD("get_pipeline_id"), &TessarkBSP::get_pipeline_id);
    ClassDB::bind_method(D_METHOD("load_bsp", "path"), &TessarkBSP::load_bsp);
    ClassDB::bind_method(D_METHOD("load_bsp_from_data", "data"), &TessarkBSP::load_bsp_from_data);
    ClassDB::bind_method(D_METHOD("get_bsp_blob"), &TessarkBSP::get_bsp_blob);
    ClassDB::bind_method(D_METHOD("get_pvs_blob"), &TessarkBSP::get_pvs_blob);
    ClassDB::bind_method(D_METHOD("set_wad", "wad"), &TessarkBSP::set_wad);
    ClassDB::bind_method(D_METHOD("add_wad", "wad"), &TessarkBSP::add_wad);
    ClassDB::bind_method(D_METHOD("get_entities"), &TessarkBSP::get_entities);
    ClassDB::bind_method(D_METHOD("build_mesh"), &TessarkBSP::build_mesh);
    ClassDB::bind_method(D_METHOD("set_scale_factor", "scale"), &TessarkBSP::set_scale_factor);
    ClassDB::bind_method(D_METHOD("get_scale_factor"), &TessarkBSP::get_scale_factor);
    ClassDB::bind_method(D_METHOD("set_lightstyle", "index", "brightness"), &TessarkBSP::set_lightstyle);
    ClassDB::bind_method(D_METHOD("get_lightstyle", "index"), &TessarkBSP::get_lightstyle);
    ClassDB::bind_method(D_METHOD("get_lightstyle_image"), &TessarkBSP::get_lightstyle_image);
    ClassDB::bind_method(D_METHOD("get_lightstyle_texture"), &TessarkBSP::get_lightstyle_texture);
    ClassDB::bind_method(D_METHOD("point_contents", "position"), &TessarkBSP::point_contents);
    ClassDB::bind_method(D_METHOD("get_hull_mesh", "model_index", "hull_index"), &TessarkBSP::get_hull_mesh);
    ClassDB::bind_method(D_METHOD("point_to_leaf", "position"), &TessarkBSP::point_to_leaf);
    ClassDB::bind_method(D_METHOD("get_leaf_count"), &TessarkBSP::get_leaf_count);
    ClassDB::bind_method(D_METHOD("get_leaf_pvs", "leaf_index"), &TessarkBSP::get_leaf_pvs);
    ClassDB::bind_method(D_METHOD("get_leaves_in_aabb", "aabb"), &TessarkBSP::get_leaves_in_aabb);
    ClassDB::bind_method(D_METHOD("get_texture", "name"), &TessarkBSP::get_texture);
    ClassDB::bind_method(D_METHOD("get_face_axes", "position", "normal"), &TessarkBSP::get_face_axes);
    ClassDB::bind_method(D_METHOD("set_shader_lightstyles", "enabled"), &TessarkBSP::set_shader_lightstyles);
    ClassDB::bind_method(D_METHOD("get_shader_lightstyles"), &TessarkBSP::get_shader_lightstyles);
    ClassDB::bind_method(D_METHOD("bake_light_grid", "cell_size"), &TessarkBSP::bake_light_grid);

    // The setter and getter must already be bound when a property is added, because the class
    // database looks both up by name.
    ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "scale_factor"), "set_scale_factor", "get_scale_factor");
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "shader_lightstyles"), "set_shader_lightstyles",
                 "get_shader_lightstyles");
}

String TessarkBSP::get_pipeline_id() { return String(PIPELINE_ID); }

// Replaces the reader whatever the outcome: the earlier map is gone once new bytes arrive.
bool TessarkBSP::parse_bytes(const PackedByteArray &bytes) {
    // The bytes are only borrowed for the parse call; the new reader takes the place of the old
    // one first, so references into the earlier map's data end here.
    parser = std::make_unique<tessark::BSPParser>();
    if (!parser->parse(bytes.ptr(), static_cast<size_t>(bytes.size()))) {
        parser.reset();
        return false;
    }
    // Reached only after a good parse. Without it build_mesh would return at once for every map
    // after the first one built.
    mesh_built = false;
    // What the cache holds came from the earlier map: its embedded textures, and misses
    // that the new map may well embed. Entries found in the archives go too; the archives
    // keep their own textures, so asking them again hands out the same objects.
    const std::lock_guard<std::mutex> lock(texture_cache_mutex);
    texture_cache.clear();
    return true;
}

// A file that cannot be read returns before parse_bytes, so the map loaded earlier stays usable; a
// file that is read but does not parse drops it.
Error TessarkBSP::load_bsp(const String &path) {
    PackedByteArray bytes;
    if (!tessark::read_whole_file(path, bytes)) {
        UtilityFunctions::printerr("[Tessark] Cannot open BSP file: ", path);
        return ERR_FILE_NOT_FOUND;
    }
    if (!parse_bytes(bytes)) {
        UtilityFunctions::printerr("[Tessark] Failed to parse BSP file: ", path);
        return ERR_PARSE_ERROR;
    }
    const tessark::BSPData &data = parser->get_data();
    UtilityFunctions::print("[Tessark] Loaded BSP: ", path, " (", static_cast<int64_t>(data.faces.size()), " faces, ",
                            static_cast<int64_t>(data.entities.size()), " entities)");
    return OK;
}

// Empty input is refused before the reader is touched and the current map stays. Other bytes
// follow the same path as load_bsp, but the result is reported only through the return value, with
// no log line from here.
Error TessarkBSP::load_bsp_from_data(const PackedByteArray &data) {
    if (data.is_empty()) {
        return ERR_INVALID_DATA;
    }
    return parse_bytes(data) ? OK : ERR_PARSE_ERROR;
}

void TessarkBSP::set_scale_factor(float scale) { tessark::store_scale_factor(scale_factor, scale); }

float TessarkBSP::get_scale_factor() const { return scale_factor; }

// Only stores the wish: build_mesh reads it when it starts and records the mode it used, so a
// change after a build shows in the next build.
void TessarkBSP::set_shader_lightstyles(bool enabled) { shader_lightstyles = enabled; }

bool TessarkBSP::get_shader_lightstyles() const { return shader_lightstyles; }


// At the scale 0.025 the source point (40, 80, 120) becomes (-1, 3, 2): x is negated, and source z
// becomes the engine's height.
Vector3 TessarkBSP::tessark_to_godot(float x, float y, float z) const {
    return tessark::source_point_to_engine(x, y, z, scale_factor);
}

// The inverse of tessark_to_godot: at 0.025, (-1, 3, 2) gives back about (40, 80, 120). It divides
// by the scale, which is why the setter refuses zero.
void TessarkBSP::godot_to_tessark(const Vector3 &position, float out[3]) const {
    tessark::engine_point_to_source(position, scale_factor, out);
}

} // namespace godot
