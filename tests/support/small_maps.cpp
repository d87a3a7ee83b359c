/*
 * Makes small map trees by hand and turns them into map file bytes. build_map hands each list of a
 * MapSpec to MapWriter unchecked, so a test can use child or visibility references that lead
 * nowhere.
 */
#include "support/small_maps.h"

#include "support/map_writer.h"

using namespace tessark;

namespace testsupport {

BSPPlane make_plane(float nx, float ny, float nz, float dist) {
    // Value-initialised, so fields not set below are zero.
    BSPPlane p{};
    p.normal[0] = nx;
    p.normal[1] = ny;
    p.normal[2] = nz;
    p.dist = dist;
    return p;
}

BSPNode make_node(int32_t planenum, int16_t front, int16_t back) {
    BSPNode n{};
    n.planenum = planenum;
    n.children[0] = front;
    n.children[1] = back;
    return n;
}

BSPLeaf make_leaf(int32_t contents, int32_t visofs) {
    BSPLeaf l{};
    l.contents = contents;
    l.visofs = visofs;
    return l;
}

BSPModel make_world(int32_t root) {
    BSPModel m{};
    m.headnode[0] = root;
    return m;
}

Bytes build_map(const MapSpec &m) {
    MapWriter w(m.version);
    w.records(LUMP_PLANES, m.planes).records(LUMP_NODES, m.nodes).records(LUMP_LEAFS, m.leafs);
    w.records(LUMP_MODELS, m.models).lump(LUMP_VISIBILITY, m.visibility);
    if (!m.entities.empty()) {
        w.entities(m.entities);
    }
    return w.build();
}

MapSpec quadrant_map() {
    MapSpec m;
    m.planes = {make_plane(1, 0, 0, 0), make_plane(0, 1, 0, 0)};
    // Node 0 has leaf 1 in front, stored as -2, and node 1 behind; node 1 leads to leaves 2 and 3,
    // stored as -3 and -4.
    m.nodes = {make_node(0, leaf_child(1), 1), make_node(1, leaf_child(2), leaf_child(3))};
    m.leafs = {make_leaf(CONTENTS_SOLID, 0), make_leaf(CONTENTS_EMPTY, 0), make_leaf(CONTENTS_WATER, 0),
               make_leaf(CONTENTS_LAVA, 0)};
    m.models = {make_world(0)};
    // Bit i stands for leaf i + 1, so bits 0 and 2 are leaves 1 and 3.
    m.visibility = {0x05};
    return m;
}

} // namespace testsupport
