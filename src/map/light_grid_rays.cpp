#include "map/light_grid_rays.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "parsers/bsp_parser.h"

namespace tessark {

namespace {

float dot3(const float a[3], const float b[3]) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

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

} // namespace

float ray_polygon_intersect(const float origin[3], const float dir[3], const ParsedFace &face) {
    const float *n = face.normal;
    const float denom = dot3(n, dir);
    if (std::fabs(denom) < 1e-8f || face.vertices.empty()) {
        return -1.0f;
    }
    const float t = (dot3(n, face.vertices[0].pos) - dot3(n, origin)) / denom;
    // Also refuses a distance that is not a number.
    if (!(t > 0.001f)) {
        return -1.0f;
    }
    const float h[3] = {origin[0] + dir[0] * t, origin[1] + dir[1] * t, origin[2] + dir[2] * t};
    bool positive = false;
    bool negative = false;
    const size_t count = face.vertices.size();
    for (size_t i = 0; i < count; ++i) {
        const float *a = face.vertices[i].pos;
        const float *b = face.vertices[(i + 1) % count].pos;
        const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float q[3] = {h[0] - a[0], h[1] - a[1], h[2] - a[2]};
        const float c[3] = {e[1] * q[2] - e[2] * q[1], e[2] * q[0] - e[0] * q[2], e[0] * q[1] - e[1] * q[0]};
        const float s = dot3(n, c);
        if (s > 0.1f) {
            positive = true;
        } else if (s < -0.1f) {
            negative = true;
        }
        if (positive && negative) {
            return -1.0f;
        }
    }
    return t;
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
    : data_(data), ranges_(data.nodes.size()), entered_stamp_(data.nodes.size(), 0) {
    // A map stores each face on exactly one node, so node face ranges never overlap; a
    // range that overlaps one taken before is damaged data and is not tested at all.
    const uint32_t raw_count = static_cast<uint32_t>(std::min<size_t>(data.raw_to_parsed.size(), UINT32_MAX));
    std::map<uint32_t, uint32_t> taken; // first -> end, disjoint
    for (size_t i = 0; i < data.nodes.size(); ++i) {
        const uint32_t first = data.nodes[i].firstface;
        const uint32_t end = std::min<uint32_t>(first + data.nodes[i].numfaces, raw_count);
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
        ranges_[i] = {first, end - first};
    }
}

void LightGridTracer::test_faces(const FaceRange &range, const float origin[3], const float dir[3], float t_min,
                                 float t_max, LightGridRayHit &best_hit) {
    for (uint32_t raw = range.first; raw < range.first + range.count; ++raw) {
        const int32_t index = data_.raw_to_parsed[raw];
        if (index < 0 || static_cast<size_t>(index) >= data_.faces.size()) {
            continue;
        }
        const ParsedFace &face = data_.faces[static_cast<size_t>(index)];
        if (face.model_index != 0 || face.vertices.size() < 3) {
            continue;
        }
        work_ += face.vertices.size();
        const float t = ray_polygon_intersect(origin, dir, face);
        if (t > 0.0f && t < best_hit.t && t >= t_min && t <= t_max) {
            best_hit.face_index = index;
            best_hit.t = t;
            for (int k = 0; k < 3; ++k) {
                best_hit.hit_pos[k] = origin[k] + dir[k] * t;
            }
        }
    }
}

void LightGridTracer::trace(int32_t node_index, const float origin[3], const float dir[3], float t_min,
                            float t_max, LightGridRayHit &best_hit) {
    if (++stamp_ == 0) {
        std::fill(entered_stamp_.begin(), entered_stamp_.end(), 0);
        stamp_ = 1;
    }
    stack_.clear();
    stack_.push_back({node_index, t_min, t_max});
    while (!stack_.empty()) {
        const Segment seg = stack_.back();
        stack_.pop_back();
        // Nothing beyond the nearest hit so far can replace it: acceptance needs
        // t_min <= t < best_hit.t.
        if (!(seg.t_min < seg.t_max) || seg.t_min >= best_hit.t || seg.node < 0 ||
            static_cast<size_t>(seg.node) >= data_.nodes.size()) {
            continue;
        }
        const size_t ni = static_cast<size_t>(seg.node);
        const BSPNode &node = data_.nodes[ni];
        if (node.planenum < 0 || static_cast<size_t>(node.planenum) >= data_.planes.size()) {
            continue;
        }
        if (entered_stamp_[ni] == stamp_) {
            continue; // the node graph leads back to a node of this ray
        }
        entered_stamp_[ni] = stamp_;
        ++work_;

        test_faces(ranges_[ni], origin, dir, seg.t_min, seg.t_max, best_hit);

        const BSPPlane &plane = data_.planes[static_cast<size_t>(node.planenum)];
        const float *n = plane.normal;
        const float start[3] = {origin[0] + dir[0] * seg.t_min, origin[1] + dir[1] * seg.t_min,
                                origin[2] + dir[2] * seg.t_min};
        const float end[3] = {origin[0] + dir[0] * seg.t_max, origin[1] + dir[1] * seg.t_max,
                              origin[2] + dir[2] * seg.t_max};
        const float d_start = dot3(n, start) - plane.dist;
        const float d_end = dot3(n, end) - plane.dist;
        if (d_start >= 0.0f && d_end >= 0.0f) {
            stack_.push_back({node.children[0], seg.t_min, seg.t_max});
            continue;
        }
        if (d_start < 0.0f && d_end < 0.0f) {
            stack_.push_back({node.children[1], seg.t_min, seg.t_max});
            continue;
        }
        const float denom = dot3(n, dir);
        float t_split;
        if (std::fabs(denom) < 1e-8f) {
            t_split = 0.5f * (seg.t_min + seg.t_max);
        } else {
            t_split = std::min(std::max((plane.dist - dot3(n, origin)) / denom, seg.t_min), seg.t_max);
        }
        const int near_side = d_start >= 0.0f ? 0 : 1;
        // Far first on the stack, so the near side is walked first.
        stack_.push_back({node.children[1 - near_side], t_split, seg.t_max});
        stack_.push_back({node.children[near_side], seg.t_min, t_split});
    }
}

} // namespace tessark
