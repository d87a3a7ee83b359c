#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parsers/bsp_records.h"
#include "support/bytes.h"

namespace testsupport {

// Record builders for hand-made map trees.
tessark::BSPPlane make_plane(float nx, float ny, float nz, float dist);
tessark::BSPNode make_node(int32_t planenum, int16_t front, int16_t back);
tessark::BSPLeaf make_leaf(int32_t contents, int32_t visofs = -1);
tessark::BSPModel make_world(int32_t root);

// A node child naming leaf i.
constexpr int16_t leaf_child(int i) { return static_cast<int16_t>(-1 - i); }

struct MapSpec {
    std::vector<tessark::BSPPlane> planes;
    std::vector<tessark::BSPNode> nodes;
    std::vector<tessark::BSPLeaf> leafs;
    std::vector<tessark::BSPModel> models;
    Bytes visibility;
    std::string entities;
    int32_t version = 30;
};

Bytes build_map(const MapSpec &m);

// Source x = 0 splits leaf 1 (x >= 0) from a split on y = 0 into leaf 2 (y >= 0) and
// leaf 3. Leaf 0 is solid. Every leaf's visibility row is the single byte 0x05 (leaves
// 1 and 3) at offset 0.
MapSpec quadrant_map();

} // namespace testsupport
