#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "parsers/bsp_parser.h"
#include "support/face_map.h"

namespace lightgrid {

// A closed room [0, 128]^3 with solid all around it. Its six walls are faces of the
// world, each stored on the node of its own plane, each lit with one flat colour (the
// first lightmap style). The ceiling (z = 128) is a sky face unless told otherwise.
struct RoomMap {
    // Colour of each wall in the order -x wall (x = 0), +x wall, -y, +y, floor, ceiling.
    std::array<std::array<uint8_t, 3>, 6> colours = {{{10, 20, 30},
                                                      {40, 50, 60},
                                                      {70, 80, 90},
                                                      {100, 110, 120},
                                                      {130, 140, 150},
                                                      {160, 170, 180}}};
    bool sky_ceiling = true;
    std::array<bool, 6> lit = {true, true, true, true, true, true};
    std::array<bool, 6> present = {true, true, true, true, true, true};
    std::string entities;

    facemap::FaceMap map() const {
        using facemap::Point;
        facemap::FaceMap m;
        m.textures = {{"wall", 16, 16, {}, {}, 0}, {"sky", 16, 16, {}, {}, 0}};
        // Projections: walls across x use (y, z), across y use (x, z), across z use (x, y).
        m.texinfos = {facemap::texinfo(0, {0, 1, 0}, 0, {0, 0, 1}, 0), facemap::texinfo(0, {1, 0, 0}, 0, {0, 0, 1}, 0),
                      facemap::texinfo(0, {1, 0, 0}, 0, {0, 1, 0}, 0), facemap::texinfo(1, {1, 0, 0}, 0, {0, 1, 0}, 0)};
        const float lo = 0;
        const float hi = 128;
        for (int axis = 0; axis < 3; ++axis) {
            const float n[3] = {axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
            m.planes.push_back(facemap::plane(n[0], n[1], n[2], lo));
            m.planes.push_back(facemap::plane(n[0], n[1], n[2], hi));
        }
        // Nodes 2k (low wall of axis k) and 2k + 1 (high wall); leaf 0 solid, leaf 1 empty.
        for (int k = 0; k < 6; ++k) {
            const int16_t next = k == 5 ? facemap::leaf_child(1) : static_cast<int16_t>(k + 1);
            const bool low = k % 2 == 0;
            tessark::BSPNode node = low ? facemap::node(k, next, facemap::leaf_child(0))
                                        : facemap::node(k, facemap::leaf_child(0), next);
            node.firstface = static_cast<uint16_t>(m.faces.size());
            if (present[static_cast<size_t>(k)]) {
                const int axis = k / 2;
                const float at = low ? lo : hi;
                std::vector<Point> corners;
                if (axis == 0) {
                    corners = facemap::square_x(at, lo, lo, hi);
                } else if (axis == 1) {
                    corners = {Point{lo, at, lo}, Point{hi, at, lo}, Point{hi, at, hi}, Point{lo, at, hi}};
                } else {
                    corners = facemap::square_z(lo, lo, hi, at);
                }
                const int16_t texinfo = axis == 2 && k == 5 && sky_ceiling ? 3 : static_cast<int16_t>(axis);
                const int32_t lightofs = lit[static_cast<size_t>(k)] ? static_cast<int32_t>(m.lighting.size()) : -1;
                // Walls face into the room: the low wall along +axis, the high one against it.
                m.add_polygon(corners, texinfo, static_cast<int16_t>(k), low ? 0 : 1, lightofs);
                if (lit[static_cast<size_t>(k)]) {
                    // 128 / 16 + 1 = 9 luxels a side.
                    for (int i = 0; i < 81; ++i) {
                        const auto &c = colours[static_cast<size_t>(k)];
                        m.lighting.insert(m.lighting.end(), c.begin(), c.end());
                    }
                }
                node.numfaces = 1;
            }
            m.nodes.push_back(node);
        }
        m.leafs = {facemap::leaf(tessark::CONTENTS_SOLID), facemap::leaf(tessark::CONTENTS_EMPTY)};
        tessark::BSPModel world = facemap::model(0, 0, static_cast<int32_t>(m.faces.size()));
        for (int i = 0; i < 3; ++i) {
            world.mins[i] = lo;
            world.maxs[i] = hi;
        }
        m.models = {world};
        m.entity_text = entities;
        if (m.lighting.empty()) {
            m.lighting = {0, 0, 0};
        }
        return m;
    }

    testsupport::Bytes bytes() const { return map().build(); }
};

// Parses map bytes, keeping the reader alive with the data.
struct Parsed {
    tessark::BSPParser parser;
    explicit Parsed(const testsupport::Bytes &bytes) { parser.parse(bytes.data(), bytes.size()); }
    const tessark::BSPData &data() const { return parser.get_data(); }
};

inline std::string sun_entity(const std::string &keys) {
    return "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"light_environment\"\n" + keys + "}\n";
}

} // namespace lightgrid
