// The light-grid bake of the large level at a few cell sizes, through the map node.
#include <benchmark/benchmark.h>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/vector3i.hpp>
#include <standin/inspect.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nodes/tessark_bsp.h"

namespace {

const std::string GRID_LEVEL = std::string(TESSARK_FIXTURES_DIR) + "/maps/v30_e3m4.bsp";

struct GridLevel {
    godot::TessarkBSP *bsp = nullptr;
    bool ok = false;

    GridLevel() {
        std::ifstream in(GRID_LEVEL, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) {
            return;
        }
        standin::set_echo(false);
        godot::PackedByteArray data;
        data.resize(static_cast<int64_t>(bytes.size()));
        std::memcpy(data.ptrw(), bytes.data(), bytes.size());
        bsp = memnew(godot::TessarkBSP);
        ok = bsp->load_bsp_from_data(data) == godot::OK;
    }
};

GridLevel &grid_level() {
    static GridLevel level;
    return level;
}

void BM_LightGridBake(benchmark::State &state) {
    GridLevel &level = grid_level();
    if (!level.ok) {
        state.SkipWithError(("needs " + GRID_LEVEL).c_str());
        return;
    }
    const float cell_size = static_cast<float>(state.range(0));
    godot::Vector3i dims;
    for (auto _ : state) {
        const godot::Dictionary grid = level.bsp->bake_light_grid(cell_size);
        dims = grid["grid_dims"];
        standin::clear_log();
    }
    state.counters["cells"] = static_cast<double>(dims.x) * dims.y * dims.z;
}
BENCHMARK(BM_LightGridBake)->Arg(128)->Arg(64)->Arg(48)->Unit(benchmark::kMillisecond);

} // namespace
