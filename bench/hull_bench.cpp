// Clip-hull surface meshes of the large level: the world's three hulls (the costly case)
// and a brush entity's, through the map node as a script calls it.
#include <benchmark/benchmark.h>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <standin/inspect.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nodes/tessark_bsp.h"

namespace {

const std::string HULL_LEVEL = std::string(TESSARK_FIXTURES_DIR) + "/maps/v30_e3m4.bsp";

struct HullLevel {
    godot::TessarkBSP *bsp = nullptr;
    bool ok = false;

    HullLevel() {
        std::ifstream in(HULL_LEVEL, std::ios::binary);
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

HullLevel &hull_level() {
    static HullLevel level;
    return level;
}

void BM_HullMesh(benchmark::State &state) {
    HullLevel &level = hull_level();
    if (!level.ok) {
        state.SkipWithError(("needs " + HULL_LEVEL).c_str());
        return;
    }
    const int32_t model = static_cast<int32_t>(state.range(0));
    const int32_t hull = static_cast<int32_t>(state.range(1));
    int64_t corners = 0;
    for (auto _ : state) {
        const godot::PackedVector3Array mesh = level.bsp->get_hull_mesh(model, hull);
        corners = mesh.size();
        benchmark::DoNotOptimize(corners);
    }
    state.counters["triangles"] = static_cast<double>(corners / 3);
}
BENCHMARK(BM_HullMesh)->Args({0, 1})->Args({0, 2})->Args({0, 3})->Args({1, 1})->Unit(benchmark::kMillisecond);

} // namespace
