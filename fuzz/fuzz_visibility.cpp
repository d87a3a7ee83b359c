// The visibility manager on any bytes: setup_from_data with the whole input as the map or
// blob, then a run of observer, entity and leaf-set calls chosen by the input's last
// bytes, with handles valid, released, reused and out of range, and a teardown.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/vector3.hpp>
#include <standin/inspect.hpp>

#include "engine_fuzzing.h"
#include "fuzz_check.h"
#include "nodes/visibility_manager.h"
#include "parsers/bsp_parser.h"

using godot::AABB;
using godot::PackedByteArray;
using godot::PackedInt32Array;
using godot::Vector3;
using godot::VisibilityManager;

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
constexpr int MAX_CALLS = 256;

// Holds references to the provider, the manager and the input bytes, so all three must outlive it.
// Each call() draws one operation and its arguments from the provider.
struct Session {
    FuzzedDataProvider &in;
    VisibilityManager &vm;
    float scale;
    std::vector<Vector3> inside; // engine centres of the map's leaf boxes
    const PackedByteArray &bytes;
    // Observers, entities and leaf sets share this one mark, so a handle of one kind is also tried
    // in the calls of another.
    int32_t handles_seen = 0;    // one past the largest handle handed out
    int setups_left = 2;

    // With handles_seen at 3 the near range is -2 to 4, covering handles 0 to 2 and misses on both
    // sides; otherwise any 32-bit value is used.
    int32_t handle() {
        const int32_t h = in.ConsumeIntegralInRange<int32_t>(-2, handles_seen + 1);
        return in.ConsumeBool() ? h : in.ConsumeIntegral<int32_t>();
    }

    int32_t leaf() {
        // Read afresh on every draw, since a teardown or a new setup changes the count. Ten leaves
        // give a near range of -2 to 11.
        const int32_t n = vm.get_leaf_count();
        return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-2, n + 1) : in.ConsumeIntegral<int32_t>();
    }

    float coordinate() {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return 0.0f;
        case 1: return INF;
        case 2: return NAN_F;
        case 3: return -std::numeric_limits<float>::max();
        case 4: return in.ConsumeFloatingPoint<float>();
        default: return in.ConsumeFloatingPointInRange<float>(-256.0f, 256.0f);
        }
    }

    Vector3 position() {
        // The emptiness test must come first: with no centres, size() - 1 would wrap around to a
        // huge index.
        if (!inside.empty() && in.ConsumeBool()) {
            return inside[in.ConsumeIntegralInRange<size_t>(0, inside.size() - 1)];
        }
        // Drawn into locals because C++ leaves the evaluation order of function arguments open,
        // and a saved input must replay with the same coordinates.
        const float x = coordinate();
        const float y = coordinate();
        const float z = coordinate();
        return Vector3(x, y, z);
    }

    AABB box() {
        const Vector3 at = position();
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return AABB(at, Vector3(1, 1, 1));
        case 1: return AABB(at, Vector3(-2, -2, -2)); // inverted
        case 2: return AABB(Vector3(-1e30f, -1e30f, -1e30f), Vector3(2e30f, 2e30f, 2e30f));
        default: {
            // The size is drawn like a position, so it may be negative, infinite or not a number.
            const Vector3 size = position();
            return AABB(at, size);
        }
        }
    }

    PackedInt32Array leaf_list() {
        PackedInt32Array out;
        const int count = in.ConsumeIntegralInRange<int>(0, 8);
        for (int i = 0; i < count; ++i) {
            out.push_back(leaf());
        }
        return out;
    }

    // Handle 4 raises the mark to 5; a negative result leaves it alone, as the mark never drops
    // below 0 here.
    void note(int32_t h) { handles_seen = std::max(handles_seen, h + 1); }

    void call() {
        switch (in.ConsumeIntegralInRange<int>(0, 15)) {
        case 0: note(vm.add_observer(in.ConsumeIntegral<int32_t>(), position())); break;
        case 1: vm.remove_observer(handle()); break;
        case 2: {
            // The handle is drawn before the position in a separate statement, which fixes the
            // order in which input bytes are spent.
            const int32_t h = handle();
            vm.update_observer_position(h, position());
            break;
        }
        case 3: {
            const int32_t l = vm.get_observer_leaf(handle());
            // The bound is at least 1, so with no leaves loaded both -1 and 0 are accepted.
            FUZZ_CHECK(l >= -1 && l < std::max(vm.get_leaf_count(), 1));
            break;
        }
        case 4: {
            const int32_t l = leaf();
            vm.is_leaf_visible_to_observer(l, handle());
            break;
        }
        case 5: {
            const Vector3 p = position();
            vm.is_position_visible_to_observer(p, handle());
            break;
        }
        case 6: note(vm.register_entity(box())); break;
        case 7: vm.unregister_entity(handle()); break;
        case 8: {
            const int32_t h = handle();
            vm.update_entity_aabb(h, box());
            break;
        }
        case 9: {
            const int32_t e = handle();
            vm.is_entity_visible_to_observer(e, handle());
            break;
        }
        case 10: note(vm.register_leaf_set(leaf_list())); break;
        case 11: vm.unregister_leaf_set(handle()); break;
        case 12: {
            const int32_t s = handle();
            vm.is_leaf_set_visible_to_observer(s, handle());
            break;
        }
        case 13: vm.get_leaf_count(); vm.is_ready(); break;
        // The handle mark is kept here, so later calls still try handles given out before the
        // teardown.
        case 14: vm.teardown(); FUZZ_CHECK(!vm.is_ready() && vm.get_leaf_count() == 0); break;
        default:
            // A fresh setup on the same bytes drops every handle; parsing is the costly
            // part, so an input gets only a few.
            if (setups_left > 0) {
                // Two repeats on top of the first setup make at most three per input; after that
                // this choice does nothing.
                --setups_left;
                vm.setup_from_data(bytes, scale);
                // Near draws go back to -2 to 1 until new handles are noted. The centres in inside
                // stay usable because bytes and scale are the same.
                handles_seen = 0;
            }
            break;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    prepare_engine_for_fuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The provider takes these numbers from the end of the buffer without changing it, so the full
    // input can still be parsed as the map.
    FuzzedDataProvider in(data, size);
    // Counted before the manager exists, so the comparison after memdelete covers the manager and
    // everything made through it.
    const size_t objects_before = standin::live_object_count();
    const float scales[] = {0.025f, 1.0f, 1e-6f, 64.0f};
    const float scale = scales[in.ConsumeIntegralInRange<int>(0, 3)];

    const PackedByteArray bytes = packed(data, size);
    VisibilityManager *vm = memnew(VisibilityManager);
    Session session{in, *vm, scale, {}, bytes};
    const int32_t leaf_count = vm->setup_from_data(bytes, scale);
    FUZZ_CHECK(leaf_count == vm->get_leaf_count());
    if (vm->is_ready()) {
        tessark::BSPParser parser;
        // A ready manager means the bytes were accepted, so a separate parser must accept them
        // too; it supplies the leaf boxes.
        FUZZ_CHECK(parser.parse(data, size));
        const std::vector<tessark::BSPLeaf> &leafs = parser.get_data().leafs;
        // The step spreads the samples over the whole list and keeps them to 32 at most: 100
        // leaves give a step of 4 and 25 centres.
        for (size_t i = 0; i < leafs.size() && session.inside.size() < 64; i += 1 + leafs.size() / 32) {
            const float c[3] = {0.5f * (leafs[i].mins[0] + leafs[i].maxs[0]), 0.5f * (leafs[i].mins[1] + leafs[i].maxs[1]),
                                0.5f * (leafs[i].mins[2] + leafs[i].maxs[2])};
            // Map axes become engine axes: at scale 1 a centre of (10, 20, 30) becomes (-10, 30,
            // 20).
            session.inside.push_back(Vector3(-c[0] * scale, c[2] * scale, c[1] * scale));
        }
    }
    // A spent provider returns the lowest value of each range, so going on would only repeat
    // choice 0.
    for (int i = 0; i < MAX_CALLS && in.remaining_bytes() > 0; ++i) {
        session.call();
    }
    // Calls after a teardown, then the manager's end with whatever it still holds.
    vm->teardown();
    vm->add_observer(1, Vector3());
    vm->register_entity(AABB());
    memdelete(vm);
    // Every engine object made on the way ends with its owner.
    FUZZ_CHECK(standin::live_object_count() == objects_before);
    // The log and messages outlive a single input, so they are emptied here to keep them from
    // piling up across runs.
    standin::clear_log();
    standin::clear_engine_messages();
    return 0;
}
