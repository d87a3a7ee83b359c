#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "parsers/bsp_data.h"

namespace tessark {

// A liquid name begins with "!" or "*".
bool is_liquid_texture(const std::string &name);

// The box of a face's vertex positions in source units.
struct FaceAABB {
    float mn[3];
    float mx[3];
};

FaceAABB face_aabb(const ParsedFace &face);

// True when the boxes overlap within `tolerance` on every axis.
bool boxes_overlap(const FaceAABB &a, const FaceAABB &b, float tolerance);

// True when the boxes overlap by more than `tolerance` along at least two axes: boxes of
// coplanar faces then share an area, not just an edge (a plane spans two directions).
bool boxes_share_area(const FaceAABB &a, const FaceAABB &b, float tolerance);

// Normal to 0.01 and distance to half a unit, with the sign flipped so that a plane and its
// reverse share one key.
using PlaneKey = std::array<int32_t, 4>;
PlaneKey plane_key(const ParsedFace &face);

// The solid faces of the world by plane: the surfaces a liquid face may lie on.
class WorldPlaneBoxes {
public:
    // Model-0 faces with vertices whose name is neither a liquid nor a sky name.
    void build(const std::vector<ParsedFace> &faces);

    // True when a solid world face on the same plane has a box that overlaps this face's
    // box within half a unit and shares an area with it. A liquid face that only meets
    // solid faces along its edges (a teleporter in a doorway, a pool level with the floor
    // around it) stays drawn. Each call compares against every box of its plane, so a
    // crafted map of very many coplanar faces would take quadratic time; the box tests of
    // one build are therefore capped, and once they are spent a liquid face counts as
    // uncovered (it is drawn). Real maps stay far below the cap.
    bool covers(const ParsedFace &face);

    static constexpr uint64_t BOX_TEST_BUDGET = uint64_t(1) << 26;

private:
    // Sorted by plane, each plane's boxes in face order: one block per plane, found by a
    // binary search, without a tree node and a list per plane.
    std::vector<std::pair<PlaneKey, FaceAABB>> boxes_;
    uint64_t tests_left_ = BOX_TEST_BUDGET;
};

} // namespace tessark
