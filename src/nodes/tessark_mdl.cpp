// The model node: binding, loading, accessors and skins; the build stages are in tessark_mdl_*.cpp.
#include "nodes/tessark_mdl.h"

#include <algorithm>
#include <string>

#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "nodes/file_bytes.h"
#include "nodes/scale_factor_check.h"
#include "nodes/tree_build_guard.h"
#include "nodes/tessark_mdl_values.h"

namespace godot {

using tessark::file_text;
using tessark::in_range;

// The strings are the names scripts call, so changing one breaks callers even though the C++ still
// compiles. The property comes last because ClassDB looks up its setter and getter among the
// methods already bound.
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

// Loads only the data; nodes appear when build_model is called. A file that cannot be read returns
// before any member changes, so the earlier model stays loaded and usable.
Error TessarkMDL::load_mdl(const String &path) {
    PackedByteArray bytes;
    if (!tessark::read_whole_file(path, bytes)) {
        UtilityFunctions::printerr("[Tessark] Cannot open MDL file: ", path);
        return ERR_FILE_NOT_FOUND;
    }
    // The earlier model is gone once new bytes arrive, whatever the parse says.
    parser = std::make_unique<tessark::MDLParser>();
    // On failure the parser is dropped, so the getters give their empty answers and build_model
    // and set_skin do nothing until a later load succeeds.
    if (!parser->parse(bytes.ptr(), static_cast<size_t>(bytes.size()))) {
        parser.reset();
        UtilityFunctions::printerr("[Tessark] Failed to parse MDL file: ", path);
        return ERR_PARSE_ERROR;
    }
    // The nodes of an earlier build stay in the tree; only the records that lead to them go.
    model_built = false;
    skeleton = nullptr;
    rest_bone_world.clear();
    // Without this, set_skin would put materials on the earlier build's meshes using the new
    // file's skin table.
    mesh_skin_refs.clear();

    const tessark::MDLData &data = parser->get_data();
    UtilityFunctions::print("[Tessark] Loaded MDL: ", path, " (", static_cast<int64_t>(data.bones.size()), " bones, ",
                            static_cast<int64_t>(data.sequences.size()), " sequences, ",
                            static_cast<int64_t>(data.bodyparts.size()), " bodyparts)");
    return OK;
}

// Builds once per successful load: further calls return at once until load_mdl clears the flag.
void TessarkMDL::build_model() {
    if (!parser || model_built) {
        return;
    }
    if (tessark::refuse_tree_build_off_main_thread(*this, "build_model")) {
        return; // nothing changed: the next call on the main thread builds
    }
    // Set only after the thread check, since a refused call that had already set it would block
    // the later one.
    model_built = true;
    build_skeleton();
    build_hitboxes();
    build_meshes();
    build_animations();
}

// Without a model the count is 0, so a loop over the sequences simply does not run.
int TessarkMDL::get_sequence_count() const {
    return parser ? static_cast<int>(parser->get_data().sequences.size()) : 0;
}

// An index outside the list gives an empty string rather than an error. A sequence may also have
// an empty name in the file, so callers should compare with the count to tell the two apart.
String TessarkMDL::get_sequence_name(int index) const {
    if (!parser || !in_range(parser->get_data().sequences, index)) {
        return String();
    }
    return file_text(parser->get_data().sequences[static_cast<size_t>(index)].name);
}

// 0 stands for no model or a bad index, so check the value before dividing by it to get a frame
// time.
float TessarkMDL::get_sequence_fps(int index) const {
    if (!parser || !in_range(parser->get_data().sequences, index)) {
        return 0.0f;
    }
    return parser->get_data().sequences[static_cast<size_t>(index)].fps;
}

// The frame count as the parser stored it, or 0 without a model or for a bad index.
int TessarkMDL::get_sequence_num_frames(int index) const {
    if (!parser || !in_range(parser->get_data().sequences, index)) {
        return 0;
    }
    return parser->get_data().sequences[static_cast<size_t>(index)].num_frames;
}

int TessarkMDL::get_bodypart_count() const {
    return parser ? static_cast<int>(parser->get_data().bodyparts.size()) : 0;
}

// Follows the rule of get_sequence_name: a bad index or no model gives an empty string.
String TessarkMDL::get_bodypart_name(int index) const {
    if (!parser || !in_range(parser->get_data().bodyparts, index)) {
        return String();
    }
    return file_text(parser->get_data().bodyparts[static_cast<size_t>(index)].name);
}

int TessarkMDL::get_bone_count() const { return parser ? static_cast<int>(parser->get_data().bones.size()) : 0; }

// This is the header's own count, not the size of the skin table, so it can promise more families
// than the table has rows for.
int TessarkMDL::get_skin_count() const { return parser ? parser->get_data().num_skin_families : 0; }

// Changes the look of meshes already built, through per-instance overrides, so the mesh resources
// stay as they are. Before a build there are no records and the call has no effect; the family is
// not remembered for a later build. A family outside 0 to the count minus one is ignored.
void TessarkMDL::set_skin(int family) {
    if (!parser) {
        return;
    }
    const tessark::MDLData &data = parser->get_data();
    if (family < 0 || family >= data.num_skin_families) {
        return;
    }
    // The records hold object IDs, not pointers, so a mesh that has been freed is looked up as
    // null instead of being reached through a dangling pointer.
    for (const MeshSkinRef &ref : mesh_skin_refs) {
        MeshInstance3D *instance = Object::cast_to<MeshInstance3D>(ObjectDB::get_instance(ref.mesh_inst));
        if (instance == nullptr) {
            continue; // freed by the host since the build
        }
        // The table is laid out row by row, one row per family: with 3 refs per family, family 1
        // and ref 2 read entry 5. The product is taken in 64 bits because both factors come from
        // the file. Where the table has no such entry, the ref itself serves as the material
        // index.
        const int64_t table_index = static_cast<int64_t>(data.num_skin_ref) * family + ref.skin_ref;
        int64_t material = ref.skin_ref;
        if (table_index >= 0 && table_index < static_cast<int64_t>(data.skin_table.size())) {
            material = data.skin_table[static_cast<size_t>(table_index)];
        }
        // Table values come from the file too, so one without a stored material leaves the surface
        // with what it already shows.
        if (material >= 0 && material < static_cast<int64_t>(stored_materials.size())) {
            instance->set_surface_override_material(ref.surface, stored_materials[static_cast<size_t>(material)]);
        }
    }
}

// Gives a readable dump for diagnosis: a line of totals, one line per texture, then one line per
// skin family. It reads parsed data only, so it works before build_model.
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
        // A family whose row starts past the table still gets its line, with empty brackets, so
        // claimed but absent rows can be seen. The check also keeps the subtraction below above
        // zero.
        if (refs > 0 && row_start < table_size) {
            // Cuts the last row short where the table ends: with 4 refs and 10 entries, family 2
            // starts at 8 and prints 2 values.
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

// Stores the factor and rebuilds nothing, so nodes that already exist keep the size they were
// built with.
void TessarkMDL::set_scale_factor(float scale) { tessark::store_scale_factor(scale_factor, scale); }

float TessarkMDL::get_scale_factor() const { return scale_factor; }

} // namespace godot
