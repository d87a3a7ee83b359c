// Map queries as a game server asks them: every client and entity, many times a second.
#include <benchmark/benchmark.h>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/vector3.hpp>
#include <standin/inspect.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "large_level.h"
#include "nodes/tessark_bsp.h"

using godot::AABB;
using godot::TessarkBSP;
using godot::Vector3;

namespace {

// Sample positions over the world box, made once.
const std::vector<Vector3> &points() {
    // Built on the first call and shared by the later ones. The 4096 requested here must match the
    // 4095 mask used by the benchmarks in indexing, so the two numbers have to change together.
    static const std::vector<Vector3> all = [] {
        std::vector<Vector3> out;
        for (const tessarkbench::EnginePoint &p : tessarkbench::world_sample_points(4096, 5)) {
            out.emplace_back(p.x, p.y, p.z);
        }
        return out;
    }();
    return all;
}

// A null return means the run has already been marked as skipped, so callers must return before
// entering their timing loop.
TessarkBSP *ready(benchmark::State &state) {
    TessarkBSP *bsp = tessarkbench::large_level().bsp;
    if (bsp == nullptr) {
        state.SkipWithError(("needs " + tessarkbench::large_level().path).c_str());
    }
    return bsp;
}

void BM_PointToLeaf(benchmark::State &state) {
    TessarkBSP *bsp = ready(state);
    if (bsp == nullptr) {
        return;
    }
    const auto &samples = points();
    size_t i = 0;
    // Created after points() has run, so building the sample vector is over before the counter
    // exists.
    tessarkbench::AllocationPeak peak;
    for (auto _ : state) {
        // The mask wraps the index without a division: i = 4095 reads the last sample, and i =
        // 4096 gives 4096 & 4095 = 0, the first again.
        benchmark::DoNotOptimize(bsp->point_to_leaf(samples[i++ & 4095]));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_query"] = static_cast<double>(peak.allocations()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PointToLeaf);

void BM_LeafPvs(benchmark::State &state) {
    TessarkBSP *bsp = ready(state);
    if (bsp == nullptr) {
        return;
    }
    const int32_t leaves = bsp->get_leaf_count();
    // Leaf 0 is never asked for. With 4 leaves the loop goes 1, 2, 3, 1, and so on.
    int32_t leaf = 1;
    int64_t visible = 0;
    tessarkbench::AllocationPeak peak;
    for (auto _ : state) {
        const godot::PackedInt32Array row = bsp->get_leaf_pvs(leaf);
        // Summing the sizes uses each row and gives the average length reported as
        // visible_per_row.
        visible += row.size();
        leaf = leaf + 1 < leaves ? leaf + 1 : 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["visible_per_row"] = static_cast<double>(visible) / static_cast<double>(state.iterations());
    state.counters["allocs_per_query"] = static_cast<double>(peak.allocations()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LeafPvs);

void BM_LeavesInPlayerBox(benchmark::State &state) {
    TessarkBSP *bsp = ready(state);
    if (bsp == nullptr) {
        return;
    }
    // A standing player: 32 x 32 x 72 source units.
    const float s = bsp->get_scale_factor();
    // The height goes on y because Godot is y-up. At a scale of 0.025, for example, the box is 0.8
    // x 1.8 x 0.8.
    const Vector3 size(32 * s, 72 * s, 32 * s);
    const auto &samples = points();
    size_t i = 0;
    int64_t found = 0;
    tessarkbench::AllocationPeak peak;
    for (auto _ : state) {
        // A Godot AABB starts at its minimum corner, so the sample is a corner of the box and not
        // its centre.
        const godot::PackedInt32Array leaves = bsp->get_leaves_in_aabb(AABB(samples[i++ & 4095], size));
        found += leaves.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["leaves_per_box"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.counters["allocs_per_query"] = static_cast<double>(peak.allocations()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LeavesInPlayerBox);

} // namespace
