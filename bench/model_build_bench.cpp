// Model builds through the model node as a script calls it: the largest real model, and the
// real model with the most bones and sequences, each loaded once per build and built into
// skeleton, hitboxes, meshes and animations. Reported as builds per second and allocations
// per build; loading and freeing the node stay outside the measure.
#include <benchmark/benchmark.h>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/string.hpp>
#include <standin/inspect.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "allocation_counter.h"
#include "nodes/tessark_mdl.h"

namespace {

namespace fs = std::filesystem;

const std::string MODELS_DIR = std::string(TESSARK_FIXTURES_DIR) + "/models";

// The largest file of the folder that loads as a model, or "" when there is none.
std::string largest_model() {
    standin::set_echo(false);
    std::string best;
    uintmax_t best_size = 0;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(MODELS_DIR, error)) {
        const uintmax_t size = entry.file_size(error);
        if (error || entry.path().extension() != ".mdl" || size <= best_size) {
            continue;
        }
        godot::TessarkMDL *node = memnew(godot::TessarkMDL);
        if (node->load_mdl(godot::String::utf8(entry.path().c_str())) == godot::OK && node->get_bone_count() > 0) {
            best = entry.path().string();
            best_size = size;
        }
        memdelete(node);
    }
    return best;
}

void bench_build(benchmark::State &state, const std::string &path) {
    standin::set_echo(false);
    if (path.empty() || !fs::exists(path)) {
        state.SkipWithError(("real sample models not found at " + MODELS_DIR).c_str());
        return;
    }
    const godot::String file = godot::String::utf8(path.c_str());
    double built_seconds = 0.0;
    int64_t allocations = 0;
    int64_t children = 0;
    for (auto _ : state) {
        godot::TessarkMDL *node = memnew(godot::TessarkMDL);
        node->load_mdl(file);
        const auto start = std::chrono::steady_clock::now();
        {
            tessarkbench::AllocationPeak counted;
            node->build_model();
            allocations += counted.allocations();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        built_seconds += took.count();
        state.SetIterationTime(took.count());
        children = node->get_child_count();
        benchmark::DoNotOptimize(children);
        memdelete(node);
        standin::clear_log();
    }
    state.SetLabel(fs::path(path).filename().string());
    const double builds = static_cast<double>(state.iterations());
    state.counters["builds_per_s"] = builds / built_seconds;
    state.counters["allocs_per_build"] = static_cast<double>(allocations) / builds;
}

void BM_BuildLargestModel(benchmark::State &state) {
    static const std::string path = largest_model();
    bench_build(state, path);
}
BENCHMARK(BM_BuildLargestModel)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BuildManModel(benchmark::State &state) { bench_build(state, MODELS_DIR + "/man.mdl"); }
BENCHMARK(BM_BuildManModel)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
