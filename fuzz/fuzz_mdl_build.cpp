// The model node on any bytes: load_mdl of the input (through a file in memory), its
// accessors, build_model and every skin, at a scale picked by the input's last bytes;
// sometimes with a mesh freed by the host before the skins change, or a second load and
// build over the first. Nothing the model holds may reach the engine as a value it
// refuses: any engine error or warning on the way is a finding.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/string.hpp>
#include <standin/inspect.hpp>

#include "engine_fuzzing.h"
#include "fuzz_check.h"
#include "memory_file.h"
#include "nodes/tessark_mdl.h"

using godot::MeshInstance3D;
using godot::Node;
using godot::Skeleton3D;
using godot::TessarkMDL;

namespace {

// The engine draws at most this many surfaces of one mesh.
constexpr int32_t MAX_MESH_SURFACES = 256;

MemoryFile &input_file() {
    static MemoryFile file;
    return file;
}

void collect(Node *node, std::vector<MeshInstance3D *> &meshes, std::vector<Skeleton3D *> &skeletons) {
    for (int32_t i = 0; i < node->get_child_count(); ++i) {
        Node *child = node->get_child(i);
        if (MeshInstance3D *mesh = godot::Object::cast_to<MeshInstance3D>(child)) {
            meshes.push_back(mesh);
        }
        if (Skeleton3D *skeleton = godot::Object::cast_to<Skeleton3D>(child)) {
            skeletons.push_back(skeleton);
        }
        collect(child, meshes, skeletons);
    }
}

void check_built(TessarkMDL &model, std::vector<MeshInstance3D *> &meshes) {
    std::vector<Skeleton3D *> skeletons;
    collect(&model, meshes, skeletons);
    for (const Skeleton3D *skeleton : skeletons) {
        FUZZ_CHECK(skeleton->get_bone_count() == model.get_bone_count());
    }
    for (const MeshInstance3D *instance : meshes) {
        const godot::Ref<godot::Mesh> mesh = instance->get_mesh();
        FUZZ_CHECK(mesh.is_valid());
        FUZZ_CHECK(mesh->get_surface_count() >= 1 && mesh->get_surface_count() <= MAX_MESH_SURFACES);
    }
}

void read_accessors(const TessarkMDL &model) {
    const int32_t big = std::numeric_limits<int32_t>::max();
    const int sequences = model.get_sequence_count();
    for (const int index : {-1, 0, 1, sequences - 1, sequences, big}) {
        const godot::String name = model.get_sequence_name(index);
        const float fps = model.get_sequence_fps(index);
        const int frames = model.get_sequence_num_frames(index);
        if (index < 0 || index >= sequences) {
            FUZZ_CHECK(name.is_empty() && fps == 0.0f && frames == 0);
        }
    }
    const int bodyparts = model.get_bodypart_count();
    for (const int index : {-1, 0, bodyparts - 1, bodyparts, big}) {
        const godot::String name = model.get_bodypart_name(index);
        FUZZ_CHECK((index >= 0 && index < bodyparts) || name.is_empty());
    }
    model.get_skin_info();
}

void change_skins(TessarkMDL &model) {
    const int families = model.get_skin_count();
    const int32_t big = std::numeric_limits<int32_t>::max();
    for (const int family : {-1, families, big}) {
        model.set_skin(family);
    }
    for (int family = 0; family < std::min(families, 8); ++family) {
        model.set_skin(family);
    }
    model.set_skin(0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    prepare_engine_for_fuzzing();
    input_file();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The whole input is the model; its last bytes also pick the scale and the calls.
    FuzzedDataProvider in(data, size);
    const float scales[] = {0.025f, 1.0f, 1e-6f, 64.0f};
    const float scale = scales[in.ConsumeIntegralInRange<int>(0, 3)];
    const bool free_a_mesh = in.ConsumeBool();
    const bool build_twice = in.ConsumeBool();

    MemoryFile &file = input_file();
    file.write(data, size);
    const size_t objects_before = standin::live_object_count();
    TessarkMDL *model = memnew(TessarkMDL);
    model->set_scale_factor(scale);
    const godot::Error loaded = model->load_mdl(file.path());
    FUZZ_CHECK(loaded == godot::OK || loaded == godot::ERR_PARSE_ERROR);
    if (loaded != godot::OK) {
        FUZZ_CHECK(model->get_bone_count() == 0 && model->get_sequence_count() == 0);
    }
    read_accessors(*model);

    model->build_model();
    model->build_model(); // a second call on the same load does nothing
    std::vector<MeshInstance3D *> meshes;
    check_built(*model, meshes);
    if (free_a_mesh && !meshes.empty()) {
        meshes.front()->queue_free();
        standin::flush_queued_frees();
    }
    change_skins(*model);

    if (build_twice && loaded == godot::OK) {
        // The first build's nodes stay; the second skeleton has another name among them.
        FUZZ_CHECK(model->load_mdl(file.path()) == godot::OK);
        model->build_model();
        meshes.clear();
        check_built(*model, meshes);
        change_skins(*model);
    }
    memdelete(model);
    check_no_engine_messages();
    // Every engine object made on the way ends with its owner.
    FUZZ_CHECK(standin::live_object_count() == objects_before);
    standin::clear_log();
    standin::clear_engine_messages();
    return 0;
}
