#pragma once

#include <cstdint>
#include <vector>

namespace tessarkbench {

struct GeneratedMapShape {
    int cells_x = 80;       // the world is a grid of cells_x x cells_y rooms, one leaf each
    int cells_y = 50;
    int textures = 60;      // embedded, with their own palettes
    int texture_side = 256;
    int entities = 400;
};

// A version-30 map of a grid of rooms: six faces per room (two floor and two ceiling
// triangles, two walls), one leaf per room under a balanced node tree, a visibility row
// per leaf, lighting for every face and a strip of water rooms whose floors get culled.
std::vector<uint8_t> generate_map(const GeneratedMapShape &shape = GeneratedMapShape());

} // namespace tessarkbench
