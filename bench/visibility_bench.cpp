// The visibility service under a server's load: 64 observers moving, 2,000 entities
// updating their boxes, and every observer asking about every entity.
#include <benchmark/benchmark.h>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/aabb.hpp>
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
#include "nodes/visibility_manager.h"
#include "parsers/bsp_records.h"

using godot::AABB;
using godot::Vector3;
using godot::VisibilityManager;

namespace {

constexpr int OBSERVERS = 64;
constexpr int ENTITIES = 2000;

// World state shared by the benchmarks below: the manager, the handles it returned and the
// positions fed to it. Handles are stored by loop number, so observers[i] and entities[i] are the
// ones made in round i.
struct Service {
    VisibilityManager *vm = nullptr;
    std::vector<Vector3> spots; // positions inside the world box
    std::vector<int32_t> observers, entities;
    int32_t leaves = 0;

    Service() {
        const tessarkbench::LargeLevel &level = tessarkbench::large_level();
        // Without level data the constructor stops here, leaving vm null and leaves at 0, which is
        // what ready() tests for.
        if (level.bytes.empty()) {
            return;
        }
        vm = memnew(VisibilityManager);
        leaves = vm->setup(godot::String::utf8(level.path.c_str()), 0.025f);
        // 8192 positions match the 8191 masks below, which rely on a power of two.
        for (const tessarkbench::EnginePoint &p : tessarkbench::world_sample_points(8192, 11)) {
            spots.emplace_back(p.x, p.y, p.z);
        }
        for (int i = 0; i < OBSERVERS; ++i) {
            // Observers start on spots 0 to 63 and entities on spots 64 to 2063, so no two share
            // an index.
            observers.push_back(vm->add_observer(i, spots[static_cast<size_t>(i)]));
        }
        for (int i = 0; i < ENTITIES; ++i) {
            entities.push_back(vm->register_entity(box_at(spots[static_cast<size_t>(i + OBSERVERS)])));
        }
    }

    // p is the minimum corner. The size equals 32 x 72 x 32 multiplied by the 0.025 passed to
    // setup().
    static AABB box_at(const Vector3 &p) { return AABB(p, Vector3(0.8f, 1.8f, 0.8f)); }
};

// Constructed once, on first use, and kept for the whole process. Moves made by one benchmark
// therefore stay in place for those run after it.
Service &service() {
    static Service s;
    return s;
}

bool ready(benchmark::State &state) {
    // Zero leaves covers both a level with no bytes and a setup() that returned 0. Callers must
    // return on false, since vm may be null.
    if (service().leaves == 0) {
        state.SkipWithError(("needs " + tessarkbench::large_level().path).c_str());
        return false;
    }
    return true;
}

void BM_ObserverMoves(benchmark::State &state) {
    if (!ready(state)) {
        return;
    }
    Service &s = service();
    size_t i = 0;
    for (auto _ : state) {
        const int32_t handle = s.observers[i % OBSERVERS];
        // As 8192 is a multiple of 64, an observer cycles through its own 128 spots: observer 0
        // gets spots 0, 64, 128 and so on. The first 64 rounds set the starting positions again.
        s.vm->update_observer_position(handle, s.spots[i & 8191]);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["leaves"] = s.leaves;
}
BENCHMARK(BM_ObserverMoves);

void BM_EntityUpdates(benchmark::State &state) {
    if (!ready(state)) {
        return;
    }
    Service &s = service();
    size_t i = 0;
    for (auto _ : state) {
        // A stride of 7 is odd, so it reaches all 8192 spots before repeating. At i = 1171 the
        // product 8197 wraps to spot 5.
        s.vm->update_entity_aabb(s.entities[i % ENTITIES], Service::box_at(s.spots[(i * 7) & 8191]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EntityUpdates);

void BM_EntityQueries(benchmark::State &state) {
    if (!ready(state)) {
        return;
    }
    Service &s = service();
    size_t i = 0;
    int64_t visible = 0;
    tessarkbench::AllocationPeak peak;
    for (auto _ : state) {
        // The entity changes on each round and the observer after 2000 rounds: i = 2001 asks about
        // entity 1 and observer 1. All 128,000 pairs come up before the first repeats.
        visible += s.vm->is_entity_visible_to_observer(s.entities[i % ENTITIES], s.observers[(i / ENTITIES) % OBSERVERS]);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["visible_share"] = static_cast<double>(visible) / static_cast<double>(state.iterations());
    state.counters["allocs_per_query"] = static_cast<double>(peak.allocations()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EntityQueries);

void BM_LeafQueries(benchmark::State &state) {
    if (!ready(state)) {
        return;
    }
    Service &s = service();
    size_t i = 0;
    int64_t visible = 0;
    tessarkbench::AllocationPeak peak;
    for (auto _ : state) {
        // ready() has ruled out zero leaves, which the remainder needs. Leaf and observer advance
        // together, and leaf 0 is included.
        visible += s.vm->is_leaf_visible_to_observer(static_cast<int32_t>(i % static_cast<size_t>(s.leaves)),
                                                     s.observers[i % OBSERVERS]);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_query"] = static_cast<double>(peak.allocations()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LeafQueries);

} // namespace
