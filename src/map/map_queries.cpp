/*
 * Places a point in the world's node tree and picks the world face that best fits a direction near
 * a point. world_root supplies the start index, find_point_leaf follows one child per plane test
 * until a negative index names a leaf, and find_face_for_axes scans the face list without using
 * the tree.
 */
#include "map/map_queries.h"

namespace tessark {


bool world_root(const BSPData &data, int32_t &root) {
    if (data.nodes.empty() || data.leafs.empty() || data.models.empty()) {
        return false;
    }
    // The root is passed on unchecked, so the caller must range-check it; on false `root` is not
    // written.
    root = data.models[0].headnode[0];
    return true;
}

int32_t find_point_leaf(const BSPData &data, const float p[3]) {
    int32_t index;
    if (!world_root(data, index)) {
        return -1;
    }
    const size_t node_count = data.nodes.size();
    const size_t plane_count = data.planes.size();
    size_t steps = 0;
    while (index >= 0) {
        if (static_cast<size_t>(index) >= node_count) {
            return -1;
        }
        const BSPNode &node = data.nodes[static_cast<size_t>(index)];
        if (node.planenum < 0 || static_cast<size_t>(node.planenum) >= plane_count) {
            return -1;
        }
        if (steps == node_count) {
            return -1; // a path through a sound tree never needs more steps
        }
        ++steps;
        const BSPPlane &plane = data.planes[static_cast<size_t>(node.planenum)];
        const float d = plane.normal[0] * p[0] + plane.normal[1] * p[1] + plane.normal[2] * p[2];
        // A point exactly on the plane goes to the front child, as a box with lo equal to dist
        // does in collect_leaves_in_box.
        index = d >= plane.dist ? node.children[0] : node.children[1];
    }
    // The loop ends only on a negative index, so the complement is never negative: -1 gives leaf
    // 0, -5 gives leaf 4.
    const int32_t leaf = detail::child_leaf(index);
    return static_cast<size_t>(leaf) < data.leafs.size() ? leaf : -1;
}

int32_t find_face_for_axes(const BSPData &data, const float p[3], const float normal[3]) {
    constexpr float MIN_ALIGNMENT = 0.9f;
    int32_t best = -1;
    float best_dist = 1e30f;
    for (size_t i = 0; i < data.faces.size(); ++i) {
        const ParsedFace &face = data.faces[i];
        if (face.model_index != 0) {
            continue;
        }
        const float alignment = face.normal[0] * normal[0] + face.normal[1] * normal[1] + face.normal[2] * normal[2];
        // Written as a negation so that a NaN alignment is rejected too.
        if (!(alignment >= MIN_ALIGNMENT)) {
            continue;
        }
        // Distances stay squared, which keeps their order. A face without vertices keeps 1e30 and
        // cannot pass the strict test below.
        float dist = 1e30f;
        for (const ParsedVertex &v : face.vertices) {
            const float dx = v.pos[0] - p[0];
            const float dy = v.pos[1] - p[1];
            const float dz = v.pos[2] - p[2];
            const float d = dx * dx + dy * dy + dz * dz;
            if (d < dist) {
                dist = d;
            }
        }
        if (dist < best_dist) {
            best_dist = dist;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

} // namespace tessark
