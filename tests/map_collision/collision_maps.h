#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "map/map_collision.h"
#include "parsers/bsp_data.h"
#include "parsers/bsp_records.h"
#include "support/face_vertices.h"

// Hand-made records for the collision tests: trees of planes and leaves, and faces with
// positions only.
namespace colltest {

using namespace tessark;

inline BSPPlane plane(float nx, float ny, float nz, float dist) {
    BSPPlane p{};
    p.normal[0] = nx;
    p.normal[1] = ny;
    p.normal[2] = nz;
    p.dist = dist;
    return p;
}

inline BSPNode node(int32_t planenum, int16_t front, int16_t back) {
    BSPNode n{};
    n.planenum = planenum;
    n.children[0] = front;
    n.children[1] = back;
    return n;
}

constexpr int16_t leaf_child(int leaf) { return static_cast<int16_t>(-1 - leaf); }

inline BSPLeaf leaf(int32_t contents) {
    BSPLeaf l{};
    l.contents = contents;
    l.visofs = -1;
    return l;
}

inline BSPModel model(int32_t headnode, float lo, float hi) {
    BSPModel m{};
    m.headnode[0] = headnode;
    for (int a = 0; a < 3; ++a) {
        m.mins[a] = lo;
        m.maxs[a] = hi;
    }
    return m;
}

inline HullPlane hp(float nx, float ny, float nz, float dist) { return HullPlane{{nx, ny, nz}, dist}; }

// The cube [lo, hi]^3 as six planes in the order of a model box.
inline std::vector<HullPlane> cube(float lo, float hi) {
    return {hp(1, 0, 0, hi), hp(-1, 0, 0, -lo), hp(0, 1, 0, hi), hp(0, -1, 0, -lo), hp(0, 0, 1, hi), hp(0, 0, -1, -lo)};
}

inline ParsedFace face(const std::string &texture, int32_t model_index, const std::vector<std::array<float, 3>> &corners) {
    ParsedFace f{};
    f.texture_name = texture;
    f.model_index = model_index;
    std::vector<ParsedVertex> vertices;
    for (const auto &c : corners) {
        ParsedVertex v{};
        v.pos[0] = c[0];
        v.pos[1] = c[1];
        v.pos[2] = c[2];
        vertices.push_back(v);
    }
    f.vertices = testsupport::kept_vertices(std::move(vertices));
    return f;
}

inline bool same_corners(const std::vector<CellVertex> &a, const std::vector<CellVertex> &b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            if (a[i].tk[k] != b[i].tk[k]) {
                return false;
            }
        }
    }
    return true;
}

// A map of a box split by x = 0 into a solid back and, in front, a split by z = 0 into
// water below and empty space above; leaf 3 is slime and leaf 4 lava under a y split.
//   node 0: x = 0  front -> node 1, back -> leaf 0 (solid)
//   node 1: z = 0  front -> leaf 1 (empty), back -> node 2
//   node 2: y = 0  front -> leaf 2 (water), back -> node 3
//   node 3: y = -32 front -> leaf 3 (slime), back -> leaf 4 (lava)
inline BSPData split_box_map() {
    BSPData d;
    d.planes = {plane(1, 0, 0, 0), plane(0, 0, 1, 0), plane(0, 1, 0, 0), plane(0, 1, 0, -32)};
    d.nodes = {node(0, 1, leaf_child(0)), node(1, leaf_child(1), 2), node(2, leaf_child(2), 3),
               node(3, leaf_child(3), leaf_child(4))};
    d.leafs = {leaf(CONTENTS_SOLID), leaf(CONTENTS_EMPTY), leaf(CONTENTS_WATER), leaf(CONTENTS_SLIME),
               leaf(CONTENTS_LAVA)};
    d.models = {model(0, -64, 64)};
    return d;
}

} // namespace colltest
