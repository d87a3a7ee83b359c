/*
 * Answers questions about the loaded map: leaves, contents, visibility, texture axes, entities and
 * a reduced blob. Positions and boxes arrive in engine space and are converted to map space before
 * the map is searched; directions are converted back on the way out. Nothing is cached, so each
 * call reads the current map and scale.
 */
#include <algorithm>

#include <godot_cpp/variant/dictionary.hpp>

#include "map/map_blob.h"
#include "nodes/entity_values.h"
#include "map/map_queries.h"
#include "nodes/map_coordinates.h"
#include "nodes/tessark_bsp.h"
#include "parsers/bsp_pvs.h"

// The map queries: read-only, answer fixed values without a map, and never log. Game
// servers call point_to_leaf, get_leaf_pvs and get_leaves_in_aabb for every client many
// times a second, so they allocate nothing beyond their result.

namespace godot {

namespace {

// Avoids dividing by zero: a zero axis stays zero instead of becoming NaN.
Vector3 unit_or_zero(const Vector3 &v) {
    const real_t length = v.length();
    return length > 0 ? v / length : Vector3();
}

} // namespace

int32_t TessarkBSP::point_to_leaf(const Vector3 &position) const {
    if (!parser) {
        return -1;
    }
    float p[3];
    godot_to_tessark(position, p);
    return tessark::find_point_leaf(parser->get_data(), p);
}

int32_t TessarkBSP::point_contents(const Vector3 &position) const {
    const int32_t leaf = point_to_leaf(position);
    if (leaf < 0) {
        return tessark::CONTENTS_EMPTY;
    }
    // A leaf of 0 or more also proves that a map is loaded, since point_to_leaf returns -1 without
    // one.
    return parser->get_data().leafs[static_cast<size_t>(leaf)].contents;
}

int32_t TessarkBSP::get_leaf_count() const {
    return parser ? static_cast<int32_t>(parser->get_data().leafs.size()) : 0;
}

// Walks the visible leaves twice, first to count and then to fill, so the result is allocated once
// at its exact size. Both walks must visit the same leaves, or the second would write past the
// end.
PackedInt32Array TessarkBSP::get_leaf_pvs(int32_t leaf_index) const {
    PackedInt32Array result;
    if (!parser) {
        return result;
    }
    const tessark::BSPData &data = parser->get_data();
    size_t count = 0;
    tessark::for_each_visible_leaf(data, leaf_index, [&count](int) { ++count; });
    result.resize(static_cast<int64_t>(count));
    int32_t *out = result.ptrw();
    tessark::for_each_visible_leaf(data, leaf_index, [&out](int leaf) { *out++ = leaf; });
    return result;
}

// Does not check for a map; the caller must have done so.
bool TessarkBSP::_collect_leaves_in_aabb(int32_t node_idx, const float tk_min[3], const float tk_max[3],
                                         tessark::LeafBuffer &result) const {
    return tessark::collect_leaves_in_box(parser->get_data(), node_idx, tk_min, tk_max, result);
}

PackedInt32Array TessarkBSP::get_leaves_in_aabb(const AABB &aabb) const {
    PackedInt32Array result;
    int32_t root;
    // The root is used only after world_root has reported success.
    if (!parser || !tessark::world_root(parser->get_data(), root)) {
        return result;
    }
    // Corner by corner, no sorting: an inverted box stays inverted.
    const Vector3 start = aabb.position;
    const Vector3 end = aabb.position + aabb.size;
    const float s = scale_factor;
    // Map x is the negated engine x, so the box's end gives the minimum there, while y and z swap.
    // At scale 0.5, a box at (1, 2, 3) of size (4, 5, 6) becomes (-10, 6, 4) to (-2, 18, 14).
    const float tk_min[3] = {(-end.x) / s, start.z / s, start.y / s};
    const float tk_max[3] = {(-start.x) / s, end.z / s, end.y / s};
    tessark::LeafBuffer leaves;
    _collect_leaves_in_aabb(root, tk_min, tk_max, leaves);
    result.resize(static_cast<int64_t>(leaves.size()));
    std::copy(leaves.data(), leaves.data() + leaves.size(), result.ptrw());
    return result;
}

// Returns the S axis, then the T axis, of the face found for the point and normal, or an empty
// array when none fits. The lengths are dropped, so texture scale cannot be read from the result.
Array TessarkBSP::get_face_axes(const Vector3 &position, const Vector3 &normal) const {
    Array result;
    if (!parser) {
        return result;
    }
    const tessark::BSPData &data = parser->get_data();
    float p[3];
    float m[3];
    godot_to_tessark(position, p);
    tessark::engine_direction_to_source(normal, m);
    const int32_t best = tessark::find_face_for_axes(data, p, m);
    if (best < 0) {
        return result;
    }
    const tessark::ParsedFace &face = data.faces[static_cast<size_t>(best)];
    result.push_back(unit_or_zero(tessark::source_direction_to_engine(face.s_axis[0], face.s_axis[1], face.s_axis[2])));
    result.push_back(unit_or_zero(tessark::source_direction_to_engine(face.t_axis[0], face.t_axis[1], face.t_axis[2])));
    return result;
}

Array TessarkBSP::get_entities() const {
    Array result;
    if (!parser) {
        return result;
    }
    for (const tessark::ParsedEntity &entity : parser->get_data().entities) {
        result.push_back(tessark::entity_dictionary(entity));
    }
    return result;
}

PackedByteArray TessarkBSP::get_bsp_blob() const {
    PackedByteArray blob;
    if (!parser) {
        return blob;
    }
    const tessark::BSPData &data = parser->get_data();
    const size_t size = tessark::reduced_blob_size(data);
    if (size == 0) {
        return blob;
    }
    // The writer is given a pointer but no length, so the buffer must first have the size computed
    // from the same data.
    blob.resize(static_cast<int64_t>(size));
    tessark::write_reduced_blob(data, blob.ptrw());
    return blob;
}

PackedByteArray TessarkBSP::get_pvs_blob() const { return get_bsp_blob(); }

} // namespace godot
