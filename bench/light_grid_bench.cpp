// The light-grid bake of the large level at a few cell sizes, through the map node, as
// cells baked per second.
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

#include "large_level.h"
#include "nodes/tessark_bsp.h"

namespace {

// Works on the shared, already loaded node, so loading the level is not part of the timed loop.
void BM_LightGridBake(benchmark::State &state) {
    godot::TessarkBSP *bsp = tessarkbench::large_level().bsp;
    if (bsp == nullptr) {
        state.SkipWithError(("needs " + tessarkbench::large_level().path).c_str());
        return;
    }
    const float cell_size = static_cast<float>(state.range(0));
    godot::Vector3i dims;
    for (auto _ : state) {
        const godot::Dictionary grid = bsp->bake_light_grid(cell_size);
        // Kept from the last bake; the cell size is the same in each iteration.
        dims = grid["grid_dims"];
        standin::clear_log();
    }
    // The cast comes first, so the whole product is computed in double and cannot overflow an
    // integer.
    const double cells = static_cast<double>(dims.x) * dims.y * dims.z;
    state.counters["cells"] = cells;
    // The value is the cell count of one iteration; the flag multiplies it by the iterations and
    // divides by the time, so 1000 cells baked 10 times in 2 seconds give 5000.
    state.counters["cells_per_s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LightGridBake)->Arg(128)->Arg(64)->Arg(48)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace
