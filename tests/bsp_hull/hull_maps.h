#pragma once

#include <cstdint>
#include <vector>

#include "map/hull_mesh.h"
#include "parsers/bsp_parser.h"
#include "support/bytes.h"
#include "support/map_writer.h"
#include "support/small_maps.h"

namespace hulltest {

// A map holding only planes, clip nodes and models: all a clip hull needs.
struct HullMap {
    std::vector<tessark::BSPPlane> planes;
    std::vector<tessark::BSPClipNode> clipnodes;
    std::vector<tessark::BSPModel> models;

    // Adds an axis plane and a clip node on it; returns the node's index.
    int16_t node(int axis, float dist, int16_t front, int16_t back) {
        const float n[3] = {axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
        return node_on(testsupport::make_plane(n[0], n[1], n[2], dist), front, back);
    }

    int16_t node_on(const tessark::BSPPlane &plane, int16_t front, int16_t back) {
        planes.push_back(plane);
        tessark::BSPClipNode c{};
        c.planenum = static_cast<int32_t>(planes.size() - 1);
        c.children[0] = front;
        c.children[1] = back;
        clipnodes.push_back(c);
        return static_cast<int16_t>(clipnodes.size() - 1);
    }

    // A model whose three clip hulls all start at `root`.
    void model(const float mins[3], const float maxs[3], int32_t root) {
        tessark::BSPModel m{};
        for (int i = 0; i < 3; ++i) {
            m.mins[i] = mins[i];
            m.maxs[i] = maxs[i];
        }
        m.headnode[0] = -1;
        m.headnode[1] = m.headnode[2] = m.headnode[3] = root;
        models.push_back(m);
    }

    testsupport::Bytes bytes() const {
        testsupport::MapWriter w;
        w.records(tessark::LUMP_PLANES, planes).records(tessark::LUMP_CLIPNODES, clipnodes);
        w.records(tessark::LUMP_MODELS, models);
        return w.build();
    }

    tessark::BSPData parsed() const {
        const testsupport::Bytes b = bytes();
        tessark::BSPParser parser;
        parser.parse(b.data(), b.size());
        return parser.get_data();
    }
};

constexpr int16_t EMPTY = -1;
constexpr int16_t SOLID = -2;

// Solid box [lo, hi] on every axis, empty around it; the tree's nodes are appended to
// `map` and the root returned. Children are filled from the innermost node outwards.
inline int16_t solid_cube(HullMap &map, float lo, float hi, int16_t inside = SOLID) {
    int16_t child = inside;
    for (int axis = 2; axis >= 0; --axis) {
        child = map.node(axis, hi, EMPTY, child); // below hi: go on
        child = map.node(axis, lo, child, EMPTY); // at or above lo: go on
    }
    return child;
}

} // namespace hulltest
