// The map node's build on any bytes: load_bsp_from_data of the input, then build_mesh in
// the mode and at the scale picked by the input's last bytes, sometimes with a texture
// archive attached, then lightstyle changes on the built map and texture look-ups. Any
// engine error or warning on the way is a finding, and every node, mesh, texture and
// shape the build made must end with the map node.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <standin/inspect.hpp>

#include "engine_fuzzing.h"
#include "fuzz_check.h"
#include "memory_file.h"
#include "nodes/tessark_bsp.h"
#include "nodes/tessark_wad.h"
#include "support/wad_writer.h"

using godot::TessarkBSP;
using godot::TessarkWAD;

namespace {

// The names the seed maps leave to an archive, and the kinds of name the build treats
// apart: animated frames, alternates, masked, sky, liquid.
const char *const ARCHIVE_NAMES[] = {"+0wall", "+1wall", "+awall", "{fence", "sky", "!water", "floor"};

MemoryFile &archive_file() {
    static MemoryFile file;
    return file;
}

void write_archive() {
    testsupport::WADWriter wad("WAD3");
    uint8_t fill = 1;
    for (const char *name : ARCHIVE_NAMES) {
        wad.add_texture(testsupport::solid_texture(name, 16, 8, fill));
        fill = static_cast<uint8_t>(fill + 40);
    }
    const testsupport::Bytes bytes = wad.build();
    archive_file().write(bytes.data(), bytes.size());
}

float any_brightness(FuzzedDataProvider &in) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return 0.0f;
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return std::numeric_limits<float>::quiet_NaN();
    case 3: return in.ConsumeFloatingPoint<float>();
    default: return in.ConsumeFloatingPointInRange<float>(0.0f, 4.0f);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    prepare_engine_for_fuzzing();
    write_archive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The whole input is the map; its last bytes also pick the build settings.
    FuzzedDataProvider in(data, size);
    const float scales[] = {0.025f, 1.0f, 1e-6f, 64.0f};
    const float scale = scales[in.ConsumeIntegralInRange<int>(0, 3)];
    const bool shader_mode = in.ConsumeBool();
    const bool with_archive = in.ConsumeBool();

    const size_t objects_before = standin::live_object_count();
    TessarkBSP *map = memnew(TessarkBSP);
    map->set_scale_factor(scale);
    map->set_shader_lightstyles(shader_mode);
    if (with_archive) {
        godot::Ref<TessarkWAD> wad;
        wad.instantiate();
        FUZZ_CHECK(wad->load_wad(archive_file().path()) == godot::OK);
        map->set_wad(wad);
    }
    const godot::Error loaded = map->load_bsp_from_data(packed(data, size));
    map->build_mesh();
    FUZZ_CHECK(loaded == godot::OK || map->get_child_count() == 0);
    if (loaded == godot::OK) {
        FUZZ_CHECK(map->has_meta("bsp_data"));
    }
    const int32_t children = map->get_child_count();
    map->build_mesh(); // once per load
    FUZZ_CHECK(map->get_child_count() == children);

    // A built map re-bakes or re-uploads the styles it shows.
    for (int i = 0; i < 6; ++i) {
        const int32_t style = in.ConsumeIntegralInRange<int32_t>(-1, 64);
        map->set_lightstyle(style, any_brightness(in));
    }
    for (const char *name : ARCHIVE_NAMES) {
        map->get_texture(godot::String(name));
    }
    map->get_texture(godot::String());

    memdelete(map);
    check_no_engine_messages();
    // Every engine object made on the way ends with its owner.
    FUZZ_CHECK(standin::live_object_count() == objects_before);
    standin::clear_log();
    standin::clear_engine_messages();
    return 0;
}
