// Map builds through the map node as a script calls them: build_mesh of the large real
// level and of the generated large map, in both lighting modes, split by the progress
// lines the build prints, with the allocations of each stage.

#include <benchmark/benchmark.h>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <standin/inspect.hpp>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "generated_map.h"
#include "large_level.h"
#include "nodes/tessark_bsp.h"

namespace {

using clock_type = std::chrono::steady_clock;

// What the progress lines of one build saw: each stage's time and allocations, from the
// previous line (or the start) to its own.
struct StageTotals {
    double seconds = 0.0;
    double allocations = 0.0;
};

struct BuildWatch {
    const tessarkbench::AllocationPeak *counter = nullptr;
    clock_type::time_point last_time;
    int64_t last_allocations = 0;
    std::map<std::string, StageTotals> stages;
};

BuildWatch *g_watch = nullptr;

// "[Tessark] <stage>: <n>ms (total <m>ms)" ends a stage; other lines belong to the next one.
void on_log_line(const standin::LogLine &line) {
    static const std::string prefix = "[Tessark] ";
    if (g_watch == nullptr || line.text.compare(0, prefix.size(), prefix) != 0 ||
        line.text.find("ms (total ") == std::string::npos) {
        return;
    }
    const clock_type::time_point now = clock_type::now();
    const int64_t allocations = g_watch->counter->allocations();
    const std::string stage = line.text.substr(prefix.size(), line.text.find(": ") - prefix.size());
    StageTotals &totals = g_watch->stages[stage];
    totals.seconds += std::chrono::duration<double>(now - g_watch->last_time).count();
    totals.allocations += static_cast<double>(allocations - g_watch->last_allocations);
    g_watch->last_time = clock_type::now(); // the observer's own work is left out
    g_watch->last_allocations = g_watch->counter->allocations();
}

// Short counter names for the stages the build reports.
std::string stage_key(const std::string &stage) {
    static const std::map<std::string, std::string> keys = {
        {"shader setup", "shader"},
        {"worldspawn meshes", "world_meshes"},
        {"hull 0 collision", "hull0_collision"},
        {"water volumes", "water"},
        {"brush entity meshes + collision", "brush_entities"},
        {"point entity nodes", "point_entities"},
    };
    const auto it = keys.find(stage);
    return it == keys.end() ? stage : it->second;
}

godot::PackedByteArray packed(const std::vector<uint8_t> &bytes) {
    godot::PackedByteArray out;
    out.resize(static_cast<int64_t>(bytes.size()));
    std::memcpy(out.ptrw(), bytes.data(), bytes.size());
    return out;
}

void report_build(benchmark::State &state, const std::vector<uint8_t> &bytes, bool shader_mode) {
    const godot::PackedByteArray data = packed(bytes);
    standin::set_echo(false);
    BuildWatch watch;
    double build_seconds = 0.0;
    double build_allocations = 0.0;
    for (auto _ : state) {
        godot::TessarkBSP *bsp = memnew(godot::TessarkBSP);
        bsp->set_shader_lightstyles(shader_mode);
        if (bsp->load_bsp_from_data(data) != godot::OK) {
            memdelete(bsp);
            state.SkipWithError("the map does not load");
            return;
        }
        standin::clear_log();
        {
            tessarkbench::AllocationPeak counter;
            watch.counter = &counter;
            g_watch = &watch;
            standin::set_log_observer(on_log_line);
            const clock_type::time_point start = clock_type::now();
            watch.last_time = start;
            watch.last_allocations = 0;
            bsp->build_mesh();
            const clock_type::time_point end = clock_type::now();
            standin::set_log_observer(nullptr);
            g_watch = nullptr;
            const double seconds = std::chrono::duration<double>(end - start).count();
            state.SetIterationTime(seconds);
            build_seconds += seconds;
            build_allocations += static_cast<double>(counter.allocations());
        }
        memdelete(bsp);
        standin::clear_log();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = 1e3 * build_seconds / n; // aim on the large level: at most 100
    state.counters["allocs"] = build_allocations / n;
    for (const auto &entry : watch.stages) {
        const std::string key = stage_key(entry.first);
        state.counters[key + "_ms"] = 1e3 * entry.second.seconds / n;
        state.counters[key + "_allocs"] = entry.second.allocations / n;
    }
}

void BM_BuildLargeLevel(benchmark::State &state) {
    const tessarkbench::LargeLevel &level = tessarkbench::large_level();
    if (level.bsp == nullptr) {
        for (auto _ : state) {
        }
        state.SkipWithError(("needs " + level.path).c_str());
        return;
    }
    report_build(state, level.bytes, state.range(0) != 0);
}
// Argument: 1 for the shader lighting mode (the default), 0 for the CPU mode.
BENCHMARK(BM_BuildLargeLevel)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BuildGeneratedMap(benchmark::State &state) {
    static const std::vector<uint8_t> map = tessarkbench::generate_map();
    report_build(state, map, state.range(0) != 0);
}
BENCHMARK(BM_BuildGeneratedMap)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
