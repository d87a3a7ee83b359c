// The map node on any bytes: load_bsp_from_data, then every query on the loaded map (the
// clip-hull mesh, the light grid and the lightstyles included), with positions, boxes and
// leaf numbers taken from the map itself and from the input's last bytes. The reduced blob must load back and answer the point and leaf questions as the
// map did.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/vector3.hpp>
#include <standin/inspect.hpp>

#include "engine_fuzzing.h"
#include "fuzz_check.h"
#include "nodes/tessark_bsp.h"

using godot::AABB;
using godot::PackedByteArray;
using godot::PackedInt32Array;
using godot::TessarkBSP;
using godot::Vector3;

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();

float any_float(FuzzedDataProvider &in) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return 0.0f;
    case 1: return INF;
    case 2: return -INF;
    case 3: return NAN_F;
    case 4: return std::numeric_limits<float>::max();
    case 5: return in.ConsumeFloatingPointInRange<float>(-1.0f, 1.0f);
    case 6: return in.ConsumeFloatingPoint<float>();
    default: return in.ConsumeFloatingPointInRange<float>(-8192.0f, 8192.0f);
    }
}

Vector3 any_vector(FuzzedDataProvider &in) {
    const float x = any_float(in);
    const float y = any_float(in);
    const float z = any_float(in);
    return Vector3(x, y, z);
}

// Engine positions that land inside the map: face corners and the centres of leaf boxes.
std::vector<Vector3> map_positions(const tessark::BSPData &data, float scale) {
    std::vector<Vector3> out;
    for (size_t i = 0; i < data.faces.size() && out.size() < 16; i += 1 + data.faces.size() / 8) {
        for (const tessark::ParsedVertex &v : data.faces[i].vertices) {
            out.push_back(Vector3(-v.pos[0] * scale, v.pos[2] * scale, v.pos[1] * scale));
            break;
        }
    }
    for (size_t i = 0; i < data.leafs.size() && out.size() < 32; i += 1 + data.leafs.size() / 8) {
        const tessark::BSPLeaf &leaf = data.leafs[i];
        const float c[3] = {0.5f * (leaf.mins[0] + leaf.maxs[0]), 0.5f * (leaf.mins[1] + leaf.maxs[1]),
                            0.5f * (leaf.mins[2] + leaf.maxs[2])};
        out.push_back(Vector3(-c[0] * scale, c[2] * scale, c[1] * scale));
    }
    return out;
}

std::vector<AABB> boxes(FuzzedDataProvider &in, const std::vector<Vector3> &positions) {
    std::vector<AABB> out = {
        AABB(Vector3(), Vector3()),
        AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)),
        AABB(Vector3(5, 5, 5), Vector3(-10, -10, -10)), // inverted
        AABB(Vector3(-1e30f, -1e30f, -1e30f), Vector3(2e30f, 2e30f, 2e30f)),
        AABB(Vector3(-INF, -INF, -INF), Vector3(INF, INF, INF)),
        AABB(Vector3(NAN_F, 0, 0), Vector3(1, NAN_F, 1)),
        AABB(Vector3(-4096, -4096, -4096), Vector3(8192, 8192, 8192)),
    };
    for (const Vector3 &p : positions) {
        out.push_back(AABB(p - Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 1, 1)));
        if (out.size() > 16) {
            break;
        }
    }
    for (int i = 0; i < 4; ++i) {
        const Vector3 position = any_vector(in);
        const Vector3 size = any_vector(in);
        out.push_back(AABB(position, size));
    }
    return out;
}

void same_answers(const TessarkBSP &map, const TessarkBSP &reloaded, const std::vector<Vector3> &positions,
                  const std::vector<int32_t> &leaves) {
    FUZZ_CHECK(reloaded.get_leaf_count() == map.get_leaf_count());
    for (const Vector3 &p : positions) {
        FUZZ_CHECK(reloaded.point_to_leaf(p) == map.point_to_leaf(p));
        FUZZ_CHECK(reloaded.point_contents(p) == map.point_contents(p));
    }
    for (const int32_t leaf : leaves) {
        const PackedInt32Array a = map.get_leaf_pvs(leaf);
        const PackedInt32Array b = reloaded.get_leaf_pvs(leaf);
        FUZZ_CHECK(a.size() == b.size());
        FUZZ_CHECK(std::equal(a.ptr(), a.ptr() + a.size(), b.ptr()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    prepare_engine_for_fuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The whole input is the map; its last bytes also pick the query arguments.
    FuzzedDataProvider in(data, size);
    const size_t objects_before = standin::live_object_count();
    TessarkBSP *map = memnew(TessarkBSP);
    const float scales[] = {0.025f, 1.0f, 1e-6f, 64.0f};
    const float scale = scales[in.ConsumeIntegralInRange<int>(0, 3)];
    map->set_scale_factor(scale);

    const godot::Error loaded = map->load_bsp_from_data(packed(data, size));
    std::vector<Vector3> positions = {Vector3(), Vector3(INF, -INF, NAN_F), Vector3(1e30f, 1e30f, -1e30f)};
    if (loaded == godot::OK) {
        // The node's own parse of these bytes is private; a second reader sees the same map.
        tessark::BSPParser parser;
        FUZZ_CHECK(parser.parse(data, size));
        const std::vector<Vector3> inside = map_positions(parser.get_data(), scale);
        positions.insert(positions.end(), inside.begin(), inside.end());
    }
    for (int i = 0; i < 4; ++i) {
        positions.push_back(any_vector(in));
    }

    const int32_t leaf_count = map->get_leaf_count();
    FUZZ_CHECK(loaded == godot::OK || leaf_count == 0);
    for (const Vector3 &p : positions) {
        const int32_t leaf = map->point_to_leaf(p);
        FUZZ_CHECK(leaf >= -1 && leaf < leaf_count);
        map->point_contents(p);
        // A box of no size walks every branch the point takes, so unless the walk gave up
        // on a looping tree (an empty answer) it reaches the point's own leaf.
        const PackedInt32Array around = map->get_leaves_in_aabb(AABB(p, Vector3()));
        if (leaf >= 0 && !around.is_empty()) {
            FUZZ_CHECK(std::find(around.ptr(), around.ptr() + around.size(), leaf) != around.ptr() + around.size());
        }
    }

    std::vector<int32_t> leaves = {-1, 0, 1, leaf_count - 1, leaf_count, leaf_count + 1,
                                   std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    for (int i = 0; i < 4; ++i) {
        leaves.push_back(in.ConsumeIntegralInRange<int32_t>(-2, std::max(leaf_count + 1, 2)));
    }
    for (const int32_t leaf : leaves) {
        const PackedInt32Array visible = map->get_leaf_pvs(leaf);
        for (int64_t i = 0; i < visible.size(); ++i) {
            FUZZ_CHECK(visible[i] >= 0 && visible[i] < leaf_count);
        }
    }

    for (const AABB &box : boxes(in, positions)) {
        const PackedInt32Array inside = map->get_leaves_in_aabb(box);
        for (int64_t i = 0; i < inside.size(); ++i) {
            FUZZ_CHECK(inside[i] >= 0 && inside[i] < leaf_count);
        }
    }

    const Vector3 normals[] = {Vector3(0, 1, 0), Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, -1),
                               Vector3(), Vector3(NAN_F, 0, 0), any_vector(in)};
    for (size_t i = 0; i < positions.size(); ++i) {
        const godot::Array axes = map->get_face_axes(positions[i], normals[i % (sizeof(normals) / sizeof(normals[0]))]);
        FUZZ_CHECK(axes.size() == 0 || axes.size() == 2);
    }

    map->get_entities();

    // Clip hulls 1 to 3 answer; the others, and models out of range, answer nothing.
    const int32_t hull_calls[][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 0}, {0, 4}, {-1, 1},
                                     {in.ConsumeIntegralInRange<int32_t>(-1, 64), in.ConsumeIntegralInRange<int32_t>(-1, 4)}};
    for (const auto &call : hull_calls) {
        const godot::PackedVector3Array corners = map->get_hull_mesh(call[0], call[1]);
        FUZZ_CHECK(corners.size() % 3 == 0);
    }

    // The light grid at a usual cell, and at one from the input (tiny, huge, negative or
    // not a number), which must be refused or baked within the limits.
    const float cells[] = {64.0f, 128.0f, in.ConsumeFloatingPoint<float>(), 0.0f, -64.0f, NAN_F};
    {
        const godot::Dictionary grid = map->bake_light_grid(cells[in.ConsumeIntegralInRange<int>(0, 5)]);
        FUZZ_CHECK(grid.is_empty() || grid.size() == 4);
    }

    for (const int32_t style : {-1, 0, 11, 63, 64}) {
        map->set_lightstyle(style, any_float(in));
        map->get_lightstyle(style);
    }
    map->get_lightstyle_image();
    map->get_lightstyle_texture();
    const PackedByteArray blob = map->get_bsp_blob();
    const PackedByteArray pvs_blob = map->get_pvs_blob();
    FUZZ_CHECK(blob.size() == pvs_blob.size());
    if (!blob.is_empty()) {
        TessarkBSP *reloaded = memnew(TessarkBSP);
        reloaded->set_scale_factor(scale);
        FUZZ_CHECK(reloaded->load_bsp_from_data(blob) == godot::OK);
        same_answers(*map, *reloaded, positions, leaves);
        FUZZ_CHECK(reloaded->get_bsp_blob().size() == blob.size());
        memdelete(reloaded);
    }

    // An empty array keeps the map; a refused one drops it.
    FUZZ_CHECK(map->load_bsp_from_data(PackedByteArray()) == godot::ERR_INVALID_DATA);
    FUZZ_CHECK(map->get_leaf_count() == leaf_count);

    memdelete(map);
    // Every engine object made on the way ends with its owner.
    FUZZ_CHECK(standin::live_object_count() == objects_before);
    standin::clear_log();
    standin::clear_engine_messages();
    return 0;
}
