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
#include "nodes/tessark_bsp.h"

using godot::AABB;
using godot::TessarkBSP;
using godot::Vector3;

namespace {

const std::string LARGE_LEVEL = std::string(TESSARK_FIXTURES_DIR) + "/maps/v30_e3m4.bsp";

// One map node for the whole run, with sample positions spread over the world box.
struct LoadedLevel {
    TessarkBSP *bsp = nullptr;
    std::vector<Vector3> points;
    bool ok = false;

    LoadedLevel() {
        std::ifstream in(LARGE_LEVEL, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < sizeof(tessark::BSPHeader)) {
            return;
        }
        standin::set_echo(false);
        godot::PackedByteArray data;
        data.resize(static_cast<int64_t>(bytes.size()));
        std::memcpy(data.ptrw(), bytes.data(), bytes.size());
        bsp = memnew(TessarkBSP);
        ok = bsp->load_bsp_from_data(data) == godot::OK;
        tessark::BSPHeader header;
        std::memcpy(&header, bytes.data(), sizeof(header));
        tessark::BSPModel world;
        std::memcpy(&world, bytes.data() + header.lumps[tessark::LUMP_MODELS].fileofs, sizeof(world));
        std::mt19937 rng(5);
        const float s = bsp->get_scale_factor();
        for (int i = 0; i < 4096; ++i) {
            float p[3];
            for (int a = 0; a < 3; ++a) {
                p[a] = std::uniform_real_distribution<float>(world.mins[a], world.maxs[a])(rng);
            }
            points.emplace_back(-p[0] * s, p[2] * s, p[1] * s);
        }
    }
};

LoadedLevel &level() {
    static LoadedLevel loaded;
    return loaded;
}

bool ready(benchmark::State &state) {
    if (!level().ok) {
        state.SkipWithError(("needs " + LARGE_LEVEL).c_str());
        return false;
    }
    return true;
}

void BM_PointToLeaf(benchmark::State &state) {
    if (!ready(state)) {
        return;
    }
    const auto &points = level().points;
    size_t i = 0;
    tessarkbench::AllocationPeak peak;
    for (auto _ : state) {
        benchmark::DoNotOptimize(level().bsp->point_to_leaf(points[i++ & 4095]));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_query"] = static_cast<double>(peak.allocations()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PointToLeaf);

void BM_LeafPvs(benchmark::State &state) {
    if (!ready(state)) {
        return;
    }
    const int32_t leaves = level().bsp->get_leaf_count();
    int32_t leaf = 1;
    int64_t visible = 0;
    tessarkbench::AllocationPeak peak;
    for (auto _ : state) {
        const godot::PackedInt32Array row = level().bsp->get_leaf_pvs(leaf);
        visible += row.size();
        leaf = leaf + 1 < leaves ? leaf + 1 : 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["visible_per_row"] = static_cast<double>(visible) / static_cast<double>(state.iterations());
    state.counters["allocs_per_query"] = static_cast<double>(peak.allocations()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LeafPvs);

void BM_LeavesInPlayerBox(benchmark::State &state) {
    if (!ready(state)) {
        return;
    }
    // A standing player: 32 x 32 x 72 source units.
    const float s = level().bsp->get_scale_factor();
    const Vector3 size(32 * s, 72 * s, 32 * s);
    const auto &points = level().points;
    size_t i = 0;
    int64_t found = 0;
    tessarkbench::AllocationPeak peak;
    for (auto _ : state) {
        const godot::PackedInt32Array leaves = level().bsp->get_leaves_in_aabb(AABB(points[i++ & 4095], size));
        found += leaves.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["leaves_per_box"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.counters["allocs_per_query"] = static_cast<double>(peak.allocations()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LeavesInPlayerBox);

} // namespace
