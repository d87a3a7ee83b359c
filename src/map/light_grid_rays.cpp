#include "map/light_grid_rays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "parsers/bsp_parser.h"

namespace tessark {

namespace {

float dot3(const float a[3], const float b[3]) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

uint32_t float_bits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// round() with halves away from zero, clamped to [0, hi]; not-a-number goes to 0.
int32_t luxel_index(float v, int32_t hi) {
    const float r = std::round(v);
    if (!(r > 0.0f)) {
        return 0;
    }
    if (r >= static_cast<float>(hi)) {
        return hi;
    }
    return static_cast<int32_t>(r);
}

// Distance along the ray to the plane {p : n . p = n_dot_first}, or -1 when the ray runs
// along it or meets it no further than 0.001 (or the distance is not a number).
float ray_plane_distance(const float origin[3], const float dir[3], const float n[3], float n_dot_first) {
    const float denom = dot3(n, dir);
    if (std::fabs(denom) < 1e-8f) {
        return -1.0f;
    }
    const float t = (n_dot_first - dot3(n, origin)) / denom;
    return t > 0.001f ? t : -1.0f;
}

// Where h lies against the edge from a along e, seen along n: above 0.1 on one side,
// below -0.1 on the other, between the two on the edge line or near it.
float edge_side(const float n[3], const float a[3], const float e[3], const float h[3]) {
    const float q[3] = {h[0] - a[0], h[1] - a[1], h[2] - a[2]};
    const float c[3] = {e[1] * q[2] - e[2] * q[1], e[2] * q[0] - e[0] * q[2], e[0] * q[1] - e[1] * q[0]};
    return dot3(n, c);
}

// Whether h, on the polygon's plane, lies inside it or within 0.1 of an edge line: no two
// edges may see it on opposite sides. `pos(i)` gives corner i.
template <typename Corner>
bool polygon_holds(const float n[3], size_t count, const float h[3], Corner pos) {
    bool positive = false;
    bool negative = false;
    for (size_t i = 0; i < count; ++i) {
        const float *a = pos(i);
        const float *b = pos(i + 1 == count ? 0 : i + 1);
        const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float s = edge_side(n, a, e, h);
        if (s > 0.1f) {
            positive = true;
        } else if (s < -0.1f) {
            negative = true;
        }
        if (positive && negative) {
            return false;
        }
    }
    return true;
}

// True when no walk can reach a node twice: every node is the child of at most one node,
// through one of its two links, and children come after their parents (so no loop).
bool is_tree(const std::vector<BSPNode> &nodes) {
    std::vector<uint8_t> has_parent(nodes.size(), 0);
    for (size_t i = 0; i < nodes.size(); ++i) {
        for (const int16_t child : nodes[i].children) {
            if (child < 0 || static_cast<size_t>(child) >= nodes.size()) {
                continue;
            }
            if (static_cast<size_t>(child) <= i || has_parent[static_cast<size_t>(child)]) {
                return false;
            }
            has_parent[static_cast<size_t>(child)] = 1;
        }
    }
    return true;
}

// Planes whose normal lies along a source axis (most planes of a map) need only one term
// of each dot product with the normal: the other two are products with a zero normal
// component, exactly zero while every value stays finite, and adding a zero changes
// neither a nonzero sum nor how any sum compares with a bound. So a node's side test and
// an edge test keep the one term, and a face's distance along the ray, whose dot
// products either keep their value or leave a zero that refuses the distance anyway,
// does too. Corners within AXIS_FACE_BOUND and rays within AXIS_RAY_BOUND keep every
// value far from overflow.
constexpr float AXIS_FACE_BOUND = 1e6f;
constexpr float AXIS_RAY_BOUND = 1e6f;

// The axis of a normal that is zero on the two others, or -1.
int8_t normal_axis(const float n[3]) {
    for (int8_t axis = 0; axis < 3; ++axis) {
        if (n[(axis + 1) % 3] == 0.0f && n[(axis + 2) % 3] == 0.0f && std::fabs(n[axis]) <= 1.0f) {
            return axis;
        }
    }
    return -1;
}

int8_t face_axis(const ParsedFace &face) {
    for (const ParsedVertex &v : face.vertices) {
        for (const float c : v.pos) {
            if (!(std::fabs(c) <= AXIS_FACE_BOUND)) {
                return -1;
            }
        }
    }
    return normal_axis(face.normal);
}

} // namespace

float ray_polygon_intersect(const float origin[3], const float dir[3], const ParsedFace &face) {
    if (face.vertices.empty()) {
        return -1.0f;
    }
    const float t = ray_plane_distance(origin, dir, face.normal, dot3(face.normal, face.vertices[0].pos));
    if (t < 0.0f) {
        return -1.0f;
    }
    const float h[3] = {origin[0] + dir[0] * t, origin[1] + dir[1] * t, origin[2] + dir[2] * t};
    const bool inside = polygon_holds(face.normal, face.vertices.size(), h,
                                      [&face](size_t i) { return face.vertices[i].pos; });
    return inside ? t : -1.0f;
}

void sample_lightmap_at(const ParsedFace &face, const float hit_pos[3], const std::vector<uint8_t> &lighting,
                        float &out_r, float &out_g, float &out_b) {
    out_r = out_g = out_b = 0.0f;
    if (face.lightmap_offset < 0 || face.lightmap_width <= 0 || face.lightmap_height <= 0) {
        return;
    }
    const float s = dot3(hit_pos, face.s_axis) + face.s_offset;
    const float t = dot3(hit_pos, face.t_axis) + face.t_offset;
    const float u = s / 16.0f - static_cast<float>(face.lm_mins_s);
    const float v = t / 16.0f - static_cast<float>(face.lm_mins_t);
    const int64_t px = luxel_index(u, face.lightmap_width - 1);
    const int64_t py = luxel_index(v, face.lightmap_height - 1);
    // 64-bit: a damaged face may claim a lightmap far larger than the lighting data.
    const int64_t ofs = (py * face.lightmap_width + px) * 3 + face.lightmap_offset;
    if (ofs + 2 >= static_cast<int64_t>(lighting.size())) {
        return;
    }
    out_r = lighting[static_cast<size_t>(ofs)];
    out_g = lighting[static_cast<size_t>(ofs) + 1];
    out_b = lighting[static_cast<size_t>(ofs) + 2];
}

bool ray_reached_sky(const BSPData &data, const LightGridRayHit &hit) {
    if (hit.face_index < 0) {
        return true;
    }
    if (static_cast<size_t>(hit.face_index) >= data.faces.size()) {
        return false;
    }
    return is_sky_texture(data.faces[static_cast<size_t>(hit.face_index)].texture_name);
}

LightGridTracer::LightGridTracer(const BSPData &data)
    : nodes_(data.nodes.size()), entered_stamp_(data.nodes.size(), 0), stack_(data.nodes.size() + 2) {
    tree_ = is_tree(data.nodes);
    // A map stores each face on exactly one node, so node face ranges never overlap; a
    // range that overlaps one taken before is damaged data and is not tested at all.
    const uint32_t raw_count = static_cast<uint32_t>(std::min<size_t>(data.raw_to_parsed.size(), UINT32_MAX));
    std::map<uint32_t, uint32_t> taken; // first -> end, disjoint
    for (size_t i = 0; i < data.nodes.size(); ++i) {
        const BSPNode &source = data.nodes[i];
        TraceNode &node = nodes_[i];
        node.usable = source.planenum >= 0 && static_cast<size_t>(source.planenum) < data.planes.size();
        node.axis = -1;
        if (node.usable) {
            const BSPPlane &plane = data.planes[static_cast<size_t>(source.planenum)];
            std::copy(plane.normal, plane.normal + 3, node.normal);
            node.dist = plane.dist;
            node.axis = normal_axis(node.normal);
        }
        node.children[0] = source.children[0];
        node.children[1] = source.children[1];
        node.first_face = static_cast<uint32_t>(faces_.size());
        node.face_count = 0;

        const uint32_t first = source.firstface;
        const uint32_t end = std::min<uint32_t>(first + source.numfaces, raw_count);
        if (first >= end) {
            continue;
        }
        auto next = taken.lower_bound(first);
        if (next != taken.end() && next->first < end) {
            continue;
        }
        if (next != taken.begin() && std::prev(next)->second > first) {
            continue;
        }
        taken.emplace(first, end);
        if (!node.usable) {
            continue; // a walk never tests the faces of a node without a plane
        }
        for (uint32_t raw = first; raw < end; ++raw) {
            const int32_t index = data.raw_to_parsed[raw];
            if (index < 0 || static_cast<size_t>(index) >= data.faces.size()) {
                continue;
            }
            const ParsedFace &face = data.faces[static_cast<size_t>(index)];
            if (face.model_index != 0 || face.vertices.size() < 3) {
                continue;
            }
            TraceFace packed;
            std::copy(face.normal, face.normal + 3, packed.normal);
            packed.n_dot_first = dot3(face.normal, face.vertices[0].pos);
            packed.first_edge = static_cast<uint32_t>(edges_.size());
            packed.edge_count = static_cast<uint32_t>(face.vertices.size());
            packed.parsed_index = index;
            packed.axis = face_axis(face);
            for (size_t k = 0; k < face.vertices.size(); ++k) {
                const float *a = face.vertices[k].pos;
                const float *b = face.vertices[k + 1 == face.vertices.size() ? 0 : k + 1].pos;
                edges_.push_back({{a[0], a[1], a[2]}, {b[0] - a[0], b[1] - a[1], b[2] - a[2]}});
            }
            faces_.push_back(packed);
            ++node.face_count;
        }
        find_common_plane(node);
    }
}

void LightGridTracer::find_common_plane(TraceNode &node) const {
    node.one_plane = false;
    if (node.face_count == 0) {
        return;
    }
    const TraceFace *first = faces_.data() + node.first_face;
    std::copy(first->normal, first->normal + 3, node.face_n);
    float lo = first->n_dot_first;
    float hi = lo;
    for (uint32_t i = 1; i < node.face_count; ++i) {
        const TraceFace &face = first[i];
        // Bit for bit the same normal or its exact opposite, so that every distance
        // computed with the face's own normal equals the one computed with face_n.
        bool same = true;
        bool opposite = true;
        for (int k = 0; k < 3; ++k) {
            same &= float_bits(face.normal[k]) == float_bits(node.face_n[k]);
            opposite &= float_bits(face.normal[k]) == float_bits(-node.face_n[k]);
        }
        if (!same && !opposite) {
            return;
        }
        const float c = same ? face.n_dot_first : -face.n_dot_first;
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return;
    }
    node.face_c_lo = lo;
    node.face_c_hi = hi;
    node.one_plane = true;
}

void LightGridTracer::test_faces(const TraceNode &node, const float origin[3], const float dir[3], float t_min,
                                 float t_max, LightGridRayHit &best_hit) {
    if (node.one_plane) {
        // The face distances below round c - k and then the quotient, both monotonic in
        // c, so every face's distance lies between the two taken at the ends of
        // [face_c_lo, face_c_hi] (a face with the opposite normal gives exactly the same
        // distance). When no distance in that range can be accepted, no face can be.
        const float denom = dot3(node.face_n, dir);
        if (std::fabs(denom) < 1e-8f) {
            return;
        }
        const float k = dot3(node.face_n, origin);
        const float ta = (node.face_c_lo - k) / denom;
        const float tb = (node.face_c_hi - k) / denom;
        const float lo = std::min(ta, tb);
        const float hi = std::max(ta, tb);
        if (hi <= 0.001f || hi < t_min || lo > t_max || lo >= best_hit.t) {
            return;
        }
    }
    const TraceFace *face = faces_.data() + node.first_face;
    for (const TraceFace *end = face + node.face_count; face != end; ++face) {
        ++work_;
        float t;
        if (bounded_ray_ && face->axis >= 0) {
            const int a = face->axis;
            const float denom = face->normal[a] * dir[a];
            if (std::fabs(denom) < 1e-8f) {
                continue;
            }
            t = (face->n_dot_first - face->normal[a] * origin[a]) / denom;
        } else {
            t = ray_plane_distance(origin, dir, face->normal, face->n_dot_first);
        }
        // The distance decides before the corners are looked at: most faces of a node
        // lie outside the segment's part of the ray or beyond the nearest hit so far.
        if (!(t > 0.001f && t < best_hit.t && t >= t_min && t <= t_max)) {
            continue;
        }
        const float h[3] = {origin[0] + dir[0] * t, origin[1] + dir[1] * t, origin[2] + dir[2] * t};
        work_ += face->edge_count;
        if (!holds(*face, h)) {
            continue;
        }
        best_hit.face_index = face->parsed_index;
        best_hit.t = t;
        for (int k = 0; k < 3; ++k) {
            best_hit.hit_pos[k] = h[k];
        }
    }
}

template <int Axis>
bool LightGridTracer::holds_on_axis(const TraceFace &face, const float h[3]) const {
    // edge_side reduced to its one nonzero term, n[Axis] * c[Axis].
    constexpr int U = (Axis + 1) % 3;
    constexpr int V = (Axis + 2) % 3;
    const float n = face.normal[Axis];
    bool positive = false;
    bool negative = false;
    const Edge *edge = edges_.data() + face.first_edge;
    for (const Edge *last = edge + face.edge_count; edge != last; ++edge) {
        const float qu = h[U] - edge->a[U];
        const float qv = h[V] - edge->a[V];
        const float side = n * (edge->e[U] * qv - edge->e[V] * qu);
        if (side > 0.1f) {
            positive = true;
        } else if (side < -0.1f) {
            negative = true;
        }
        if (positive && negative) {
            return false;
        }
    }
    return true;
}

bool LightGridTracer::holds(const TraceFace &face, const float h[3]) const {
    if (bounded_ray_) {
        switch (face.axis) {
        case 0:
            return holds_on_axis<0>(face, h);
        case 1:
            return holds_on_axis<1>(face, h);
        case 2:
            return holds_on_axis<2>(face, h);
        default:
            break;
        }
    }
    // polygon_holds on the packed edges.
    bool positive = false;
    bool negative = false;
    const Edge *edge = edges_.data() + face.first_edge;
    for (const Edge *last = edge + face.edge_count; edge != last; ++edge) {
        const float side = edge_side(face.normal, edge->a, edge->e, h);
        if (side > 0.1f) {
            positive = true;
        } else if (side < -0.1f) {
            negative = true;
        }
        if (positive && negative) {
            return false;
        }
    }
    return true;
}

void LightGridTracer::trace(int32_t node_index, const float origin[3], const float dir[3], float t_min,
                            float t_max, LightGridRayHit &best_hit) {
    bounded_ray_ = std::fabs(t_min) <= AXIS_RAY_BOUND && std::fabs(t_max) <= AXIS_RAY_BOUND;
    for (int k = 0; k < 3; ++k) {
        bounded_ray_ = bounded_ray_ && std::fabs(origin[k]) <= AXIS_RAY_BOUND && std::fabs(dir[k]) <= 1.0f;
    }
    if (!tree_ && ++stamp_ == 0) {
        std::fill(entered_stamp_.begin(), entered_stamp_.end(), 0);
        stamp_ = 1;
    }
    // Each node entered pushes at most two segments and was popped itself, so the stack
    // never holds more than one segment per node plus the first. Leaves and empty
    // segments would be dropped when popped, so they are never pushed.
    Segment *stack = stack_.data();
    size_t top = 0;
    auto push = [stack, &top](int32_t node, float lo, float hi) {
        if (node >= 0 && lo < hi) {
            stack[top++] = {node, lo, hi};
        }
    };
    push(node_index, t_min, t_max);
    while (top > 0) {
        const Segment seg = stack[--top];
        // Nothing beyond the nearest hit so far can replace it: acceptance needs
        // t_min <= t < best_hit.t.
        if (seg.t_min >= best_hit.t || static_cast<size_t>(seg.node) >= nodes_.size()) {
            continue;
        }
        const size_t ni = static_cast<size_t>(seg.node);
        const TraceNode &node = nodes_[ni];
        if (!node.usable) {
            continue;
        }
        if (!tree_) {
            if (entered_stamp_[ni] == stamp_) {
                continue; // the node graph leads back to a node of this ray
            }
            entered_stamp_[ni] = stamp_;
        }
        ++work_;

        if (node.face_count > 0) {
            test_faces(node, origin, dir, seg.t_min, seg.t_max, best_hit);
        }

        const float *n = node.normal;
        float d_start;
        float d_end;
        if (bounded_ray_ && node.axis >= 0) {
            const int a = node.axis;
            d_start = n[a] * (origin[a] + dir[a] * seg.t_min) - node.dist;
            d_end = n[a] * (origin[a] + dir[a] * seg.t_max) - node.dist;
        } else {
            const float start[3] = {origin[0] + dir[0] * seg.t_min, origin[1] + dir[1] * seg.t_min,
                                    origin[2] + dir[2] * seg.t_min};
            const float end[3] = {origin[0] + dir[0] * seg.t_max, origin[1] + dir[1] * seg.t_max,
                                  origin[2] + dir[2] * seg.t_max};
            d_start = dot3(n, start) - node.dist;
            d_end = dot3(n, end) - node.dist;
        }
        if (d_start >= 0.0f && d_end >= 0.0f) {
            push(node.children[0], seg.t_min, seg.t_max);
            continue;
        }
        if (d_start < 0.0f && d_end < 0.0f) {
            push(node.children[1], seg.t_min, seg.t_max);
            continue;
        }
        const float denom = dot3(n, dir);
        float t_split;
        if (std::fabs(denom) < 1e-8f) {
            t_split = 0.5f * (seg.t_min + seg.t_max);
        } else {
            t_split = std::min(std::max((node.dist - dot3(n, origin)) / denom, seg.t_min), seg.t_max);
        }
        const int near_side = d_start >= 0.0f ? 0 : 1;
        // Far first on the stack, so the near side is walked first.
        push(node.children[1 - near_side], t_split, seg.t_max);
        push(node.children[near_side], seg.t_min, t_split);
    }
}

} // namespace tessark
