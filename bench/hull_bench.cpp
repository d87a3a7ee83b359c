// Clip-hull surface meshes of the large level: the world's three hulls (the costly case)
// and a brush entity's, through the map node as a script calls it, as triangles made per
// second.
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

#include "large_level.h"
#include "nodes/tessark_bsp.h"

namespace {

void BM_HullMesh(benchmark::State &state) {
    godot::TessarkBSP *bsp = tessarkbench::large_level().bsp;
    if (bsp == nullptr) {
        state.SkipWithError(("needs " + tessarkbench::large_level().path).c_str());
        return;
    }
    const int32_t model = static_cast<int32_t>(state.range(0));
    const int32_t hull = static_cast<int32_t>(state.range(1));
    int64_t corners = 0;
    for (auto _ : state) {
        const godot::PackedVector3Array mesh = bsp->get_hull_mesh(model, hull);
        corners = mesh.size();
        benchmark::DoNotOptimize(corners);
    }
    state.counters["triangles"] = static_cast<double>(corners / 3);
    state.counters["triangles_per_s"] =
        benchmark::Counter(static_cast<double>(corners / 3), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HullMesh)->Args({0, 1})->Args({0, 2})->Args({0, 3})->Args({1, 1})->Unit(benchmark::kMillisecond);

} // namespace
