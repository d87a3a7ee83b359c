/*
 * Reads one fixture map and keeps its raw bytes, its world model record and a map node loaded from
 * it, all shared by the callers of large_level(). world_sample_points() draws positions from that
 * world box, and so triggers the load if nothing has yet.
 */
#include "large_level.h"

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <standin/inspect.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "nodes/tessark_bsp.h"

namespace tessarkbench {

const LargeLevel &large_level() {
    // The lambda runs on the first call only. A file too short for a header leaves bytes empty and
    // bsp null; a failed load leaves only bsp null, so callers must check it.
    static const LargeLevel level = [] {
        LargeLevel l;
        l.path = std::string(TESSARK_FIXTURES_DIR) + "/maps/v30_e3m4.bsp";
        std::ifstream in(l.path, std::ios::binary);
        l.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (l.bytes.size() < sizeof(tessark::BSPHeader)) {
            l.bytes.clear();
            return l;
        }
        standin::set_echo(false);
        tessark::BSPHeader header;
        std::memcpy(&header, l.bytes.data(), sizeof(header));
        const tessark::BSPLump &models = header.lumps[tessark::LUMP_MODELS];
        // The world is the first record of the models lump. If it would reach past the end of the
        // file, the record stays zeroed.
        if (models.fileofs >= 0 && static_cast<size_t>(models.fileofs) + sizeof(l.world) <= l.bytes.size()) {
            std::memcpy(&l.world, l.bytes.data() + models.fileofs, sizeof(l.world));
        }
        godot::PackedByteArray data;
        data.resize(static_cast<int64_t>(l.bytes.size()));
        std::memcpy(data.ptrw(), l.bytes.data(), l.bytes.size());
        l.bsp = memnew(godot::TessarkBSP);
        if (l.bsp->load_bsp_from_data(data) != godot::OK) {
            memdelete(l.bsp);
            l.bsp = nullptr;
        }
        return l;
    }();
    return level;
}

std::vector<EnginePoint> world_sample_points(size_t count, uint32_t seed) {
    const LargeLevel &level = large_level();
    // A fixed seed repeats the same points in each run.
    std::mt19937 rng(seed);
    const float s = 0.025f;
    std::vector<EnginePoint> points;
    for (size_t i = 0; i < count; ++i) {
        float p[3];
        for (int a = 0; a < 3; ++a) {
            p[a] = std::uniform_real_distribution<float>(level.world.mins[a], level.world.maxs[a])(rng);
        }
        // Map axes become engine axes: x is negated, y and z swap, and all are scaled. Map point
        // (100, 200, 40) becomes (-2.5, 1, 5).
        points.push_back({-p[0] * s, p[2] * s, p[1] * s});
    }
    return points;
}

} // namespace tessarkbench
