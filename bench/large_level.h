#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parsers/bsp_records.h"

namespace godot {
class TessarkBSP;
}

namespace tessarkbench {

// The large real level most benchmarks run on, loaded once per run.
struct LargeLevel {
    std::string path;
    std::vector<uint8_t> bytes;   // empty when the file is absent
    godot::TessarkBSP *bsp = nullptr; // loaded from the bytes; null when they do not load
    tessark::BSPModel world{};    // the world model record, for sampling positions
};

const LargeLevel &large_level();

// Positions spread uniformly over the world box, in engine units of the default scale.
struct EnginePoint {
    float x, y, z;
};
std::vector<EnginePoint> world_sample_points(size_t count, uint32_t seed);

} // namespace tessarkbench
