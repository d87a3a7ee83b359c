#include "map/hull_mesh.h"

#include <algorithm>
#include <cmath>

namespace tessark {

namespace {

float dot(const ClipV3 &a, const ClipV3 &b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

ClipV3 cross(const ClipV3 &a, const ClipV3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

ClipV3 scaled(const ClipV3 &a, float s) { return {a.x * s, a.y * s, a.z * s}; }
ClipV3 added(const ClipV3 &a, const ClipV3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
ClipV3 subtracted(const ClipV3 &a, const ClipV3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

float &component(ClipV3 &v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
float component(const ClipV3 &v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

void clip_poly_into(const ClipV3 *poly, size_t count, const ClipHalfSpace &pl, std::vector<ClipV3> &out) {
    out.clear();
    if (count < 3) {
        return;
    }
    // Each corner's distance is taken once and carried to the next edge.
    const float d0 = clip_dist(pl, poly[0]);
    float da = d0;
    for (size_t i = 0; i < count; ++i) {
        const ClipV3 &a = poly[i];
        const bool last = i + 1 == count;
        const ClipV3 &b = last ? poly[0] : poly[i + 1];
        const float db = last ? d0 : clip_dist(pl, b);
        if (da >= -CLIP_ON_EPS) {
            out.push_back(a);
        }
        if ((da > CLIP_ON_EPS && db < -CLIP_ON_EPS) || (da < -CLIP_ON_EPS && db > CLIP_ON_EPS)) {
            out.push_back(added(a, scaled(subtracted(b, a), da / (da - db))));
        }
        da = db;
    }
}

void clip_poly_into(const std::vector<ClipV3> &poly, const ClipHalfSpace &pl, std::vector<ClipV3> &out) {
    clip_poly_into(poly.data(), poly.size(), pl, out);
}

// Walks one hull's clip tree, turning each solid cell into its outward faces as soon as
// the cell is found, so only the current path's half-spaces are held at any time.
//
// A cell's face on half-space i is the square on that plane clipped by every other
// half-space of the cell in list order. Cells below one node share the half-spaces above
// it, so the faces are kept clipped level by level along the path: level L holds, for each
// of the first L half-spaces, its square clipped by the other L - 1. Going one level down
// clips each of those by the new half-space and adds the new half-space's own square, in
// the same order a cell on its own would use, so the corners come out bit for bit the
// same. Levels are made only when a solid cell below needs them and are dropped with the
// half-space that made them.
class HullBuilder {
public:
    HullBuilder(const BSPData &data, int32_t head, float extent, std::vector<ClipV3> &out,
                const HullMeshLimits &limits, HullMeshStats &stats)
        : data_(data), head_(head), extent_(extent), out_(out), limits_(limits), stats_(stats),
          entered_(data.clipnodes.size(), false) {}

    std::vector<ClipHalfSpace> region;
    bool over_limit = false;

    void collect(int32_t nodenum, ClipBox box, int depth) {
        if (over_limit || depth > CLIP_MAX_DEPTH || box.empty()) {
            return;
        }
        if (nodenum < 0) {
            if (nodenum == CONTENTS_SOLID) {
                emit_cell();
            }
            return;
        }
        if (static_cast<size_t>(nodenum) >= data_.clipnodes.size()) {
            return;
        }
        const BSPClipNode &node = data_.clipnodes[static_cast<size_t>(nodenum)];
        if (node.planenum < 0 || static_cast<size_t>(node.planenum) >= data_.planes.size()) {
            return;
        }
        // A clip node reached twice means shared or looping subtrees; a tree never does.
        if (entered_[static_cast<size_t>(nodenum)]) {
            return;
        }
        entered_[static_cast<size_t>(nodenum)] = true;
        ++stats_.nodes_entered;

        const BSPPlane &plane = data_.planes[static_cast<size_t>(node.planenum)];
        const ClipV3 n = {plane.normal[0], plane.normal[1], plane.normal[2]};
        const float dist = plane.dist;
        int axis = -1;
        float sign = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float ni = component(n, i);
            if (std::fabs(std::fabs(ni) - 1.0f) < 1e-4f) {
                axis = i;
                sign = ni;
                break;
            }
        }

        for (int side = 0; side < 2; ++side) {
            const ClipHalfSpace hs = side == 0 ? ClipHalfSpace{n, dist} : ClipHalfSpace{scaled(n, -1.0f), -dist};
            float lo;
            float hi;
            box.span(hs.n, lo, hi);
            if (hs.d - CLIP_ON_EPS > hi) {
                continue;
            }
            ClipBox child_box = box;
            if (axis >= 0) {
                const float at = sign > 0.0f ? dist : -dist;
                if ((side == 0) == (sign > 0.0f)) {
                    component(child_box.mn, axis) = std::max(component(child_box.mn, axis), at);
                } else {
                    component(child_box.mx, axis) = std::min(component(child_box.mx, axis), at);
                }
            }
            const bool redundant = lo >= hs.d - CLIP_ON_EPS;
            if (!redundant) {
                region.push_back(hs);
            }
            collect(clip_child(data_, node.children[side]), child_box, depth + 1);
            if (!redundant) {
                region.pop_back();
                drop_levels_above(region.size());
            }
        }
    }

private:
    // Region size `size` is no longer the current path below that depth: its levels go.
    void drop_levels_above(size_t size) { ready_ = std::min(ready_, size); }

    void emit_cell() {
        ++stats_.cells;
        const size_t count = region.size();
        while (ready_ < count && !over_limit) {
            make_next_level();
        }
        for (size_t i = 0; i < count && !over_limit; ++i) {
            const PolySpan span = spans_[first_span(count) + i];
            if (span.count <= 2) {
                continue;
            }
            keep_open_parts(corners_.data() + span.first, span.count, region[i].n);
        }
    }

    struct PolySpan {
        size_t first;
        size_t count;
    };

    // Level L's L faces are spans_[first_span(L) ..].
    static size_t first_span(size_t level) { return level * (level - 1) / 2; }

    bool count_clip() {
        if (++stats_.clips > limits_.max_clips) {
            over_limit = true;
        }
        return !over_limit;
    }

    void append_face(const std::vector<ClipV3> &poly) {
        spans_.push_back({corners_.size(), poly.size()});
        corners_.insert(corners_.end(), poly.begin(), poly.end());
    }

    // Level ready_ + 1 from level ready_ and half-space region[ready_].
    void make_next_level() {
        const size_t level = ready_;
        spans_.resize(first_span(level + 1));
        corners_.resize(level_end_[level]);
        const ClipHalfSpace &added_hs = region[level];
        for (size_t i = 0; i < level; ++i) {
            const PolySpan span = spans_[first_span(level) + i];
            if (span.count <= 2) {
                spans_.push_back({corners_.size(), 0});
                continue;
            }
            if (!count_clip()) {
                return;
            }
            // Into scratch first: appending may move the corners being read.
            clip_poly_into(corners_.data() + span.first, span.count, added_hs, scratch_);
            append_face(scratch_);
        }
        poly_ = base_poly(added_hs, extent_);
        for (size_t j = 0; j < level && poly_.size() > 2; ++j) {
            if (!count_clip()) {
                return;
            }
            clip_poly_into(poly_, region[j], scratch_);
            poly_.swap(scratch_);
        }
        if (poly_.size() <= 2) {
            poly_.clear();
        }
        append_face(poly_);
        if (level_end_.size() < level + 2) {
            level_end_.resize(level + 2);
        }
        level_end_[level + 1] = corners_.size();
        ready_ = level + 1;
    }

    // Emits the parts of `poly` (a face of the current cell, whose outward normal is
    // -inward) that border non-solid space. The face goes down the clip tree as a whole
    // and is split only where a plane crosses it, so a face that borders solid and open
    // space in part keeps exactly its open part, and its pieces meet the faces of the
    // neighbouring cells edge to edge. A face lying on a node's plane follows the side it
    // looks towards.
    void keep_open_parts(const ClipV3 *poly, size_t count, const ClipV3 &inward) {
        pieces_.clear();
        pending_.clear();
        pieces_.insert(pieces_.end(), poly, poly + count);
        pending_.push_back({head_, 0, {0, count}});
        while (!pending_.empty() && !over_limit) {
            Fragment f = pending_.back();
            pending_.pop_back();
            // A fragment that lies on one side of a node goes on down as it is; only a
            // split leaves pieces for later.
            while (!over_limit) {
                if (f.node < 0) {
                    if (f.node != CONTENTS_SOLID) {
                        emit_fan(pieces_.data() + f.poly.first, f.poly.count);
                    }
                    break;
                }
                // Broken or looping trees count as solid, as the point query does.
                if (static_cast<size_t>(f.node) >= data_.clipnodes.size() || ++f.steps > CLIP_MAX_FACE_STEPS) {
                    break;
                }
                const BSPClipNode &node = data_.clipnodes[static_cast<size_t>(f.node)];
                if (node.planenum < 0 || static_cast<size_t>(node.planenum) >= data_.planes.size()) {
                    break;
                }
                if (!count_clip()) {
                    return;
                }
                const BSPPlane &plane = data_.planes[static_cast<size_t>(node.planenum)];
                const ClipV3 n = {plane.normal[0], plane.normal[1], plane.normal[2]};
                const ClipHalfSpace front = {n, plane.dist};
                const ClipV3 *corners = pieces_.data() + f.poly.first;
                float lo = clip_dist(front, corners[0]);
                float hi = lo;
                for (size_t k = 1; k < f.poly.count; ++k) {
                    const float d = clip_dist(front, corners[k]);
                    lo = std::min(lo, d);
                    hi = std::max(hi, d);
                }
                if (lo >= -CLIP_ON_EPS && hi <= CLIP_ON_EPS) {
                    // On the plane: the face looks into the back side when its outward
                    // normal (-inward) points against the plane's normal.
                    lo = hi = dot(n, inward) > 0.0f ? -1.0f : 0.0f;
                }
                const int32_t front_child = clip_child(data_, node.children[0]);
                const int32_t back_child = clip_child(data_, node.children[1]);
                if (lo >= -CLIP_ON_EPS) {
                    f.node = front_child;
                    continue;
                }
                if (hi < CLIP_ON_EPS) {
                    f.node = back_child;
                    continue;
                }
                const PolySpan back_part = add_piece(f.poly, {scaled(n, -1.0f), -front.d});
                const PolySpan front_part = add_piece(f.poly, front);
                // Back below front on the stack: the front part is emitted first.
                if (back_part.count > 2) {
                    pending_.push_back({back_child, f.steps, back_part});
                }
                if (front_part.count > 2) {
                    pending_.push_back({front_child, f.steps, front_part});
                }
                break;
            }
        }
    }

    // The part of piece `from` inside `hs`, added as a new piece.
    PolySpan add_piece(const PolySpan &from, const ClipHalfSpace &hs) {
        clip_poly_into(pieces_.data() + from.first, from.count, hs, scratch_);
        const PolySpan piece = {pieces_.size(), scratch_.size()};
        pieces_.insert(pieces_.end(), scratch_.begin(), scratch_.end());
        return piece;
    }

    void emit_fan(const ClipV3 *poly, size_t count) {
        const size_t corners = 3 * (count - 2);
        if (out_.size() + corners > limits_.max_corners) {
            over_limit = true;
            return;
        }
        for (size_t k = 2; k < count; ++k) {
            out_.push_back(poly[0]);
            out_.push_back(poly[k]);
            out_.push_back(poly[k - 1]);
        }
    }

    struct Fragment {
        int32_t node;
        int steps;
        PolySpan poly; // in pieces_
    };

    const BSPData &data_;
    int32_t head_;
    float extent_;
    std::vector<ClipV3> &out_;
    const HullMeshLimits &limits_;
    HullMeshStats &stats_;
    std::vector<bool> entered_;
    std::vector<ClipV3> poly_;
    std::vector<ClipV3> scratch_;
    // A face on its way down the tree: its pieces, and those still to walk.
    std::vector<ClipV3> pieces_;
    std::vector<Fragment> pending_;
    // Faces of the levels made along the current path, level after level.
    std::vector<ClipV3> corners_;
    std::vector<PolySpan> spans_;
    std::vector<size_t> level_end_ = {0}; // end in corners_ of each level
    size_t ready_ = 0;                    // levels 0 .. ready_ are made
};

} // namespace

void ClipBox::span(const ClipV3 &n, float &lo, float &hi) const {
    lo = 0.0f;
    hi = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float ni = component(n, i);
        if (ni >= 0.0f) {
            lo += ni * component(mn, i);
            hi += ni * component(mx, i);
        } else {
            lo += ni * component(mx, i);
            hi += ni * component(mn, i);
        }
    }
}

bool ClipBox::empty() const { return mn.x > mx.x || mn.y > mx.y || mn.z > mx.z; }

float clip_dist(const ClipHalfSpace &pl, const ClipV3 &p) { return dot(pl.n, p) - pl.d; }

int32_t clip_child(const BSPData &data, int16_t stored) {
    const uint16_t as_unsigned = static_cast<uint16_t>(stored);
    if (as_unsigned < data.clipnodes.size()) {
        return as_unsigned;
    }
    return stored;
}

int32_t clip_point_contents(const BSPData &data, int32_t nodenum, const ClipV3 &p) {
    int steps = 0;
    while (nodenum >= 0) {
        if (++steps > CLIP_MAX_POINT_STEPS || static_cast<size_t>(nodenum) >= data.clipnodes.size()) {
            return CONTENTS_SOLID;
        }
        const BSPClipNode &node = data.clipnodes[static_cast<size_t>(nodenum)];
        if (node.planenum < 0 || static_cast<size_t>(node.planenum) >= data.planes.size()) {
            return CONTENTS_SOLID;
        }
        const BSPPlane &plane = data.planes[static_cast<size_t>(node.planenum)];
        const float d = (plane.normal[0] * p.x + plane.normal[1] * p.y) + plane.normal[2] * p.z - plane.dist;
        nodenum = clip_child(data, node.children[d < 0.0f ? 1 : 0]);
    }
    return nodenum;
}

std::vector<ClipV3> clip_poly(const std::vector<ClipV3> &poly, const ClipHalfSpace &pl) {
    std::vector<ClipV3> out;
    clip_poly_into(poly, pl, out);
    return out;
}

std::vector<ClipV3> base_poly(const ClipHalfSpace &pl, float extent) {
    const ClipV3 &n = pl.n;
    const ClipV3 up = std::fabs(n.z) > 0.9f ? ClipV3{1.0f, 0.0f, 0.0f} : ClipV3{0.0f, 0.0f, 1.0f};
    ClipV3 t1 = cross(up, n);
    const float length = std::sqrt(dot(t1, t1));
    // Written so that a length that is not a number also refuses.
    if (!(length >= 1e-6f)) {
        return {};
    }
    t1 = scaled(t1, 1.0f / length);
    const ClipV3 t2 = cross(n, t1);
    const ClipV3 c = scaled(n, pl.d);
    const ClipV3 a = scaled(t1, extent);
    const ClipV3 b = scaled(t2, extent);
    return {subtracted(subtracted(c, a), b), subtracted(added(c, a), b), added(added(c, a), b),
            added(subtracted(c, a), b)};
}

HullMeshStatus build_hull_triangles(const BSPData &data, int32_t model_index, int32_t hull_index,
                                    std::vector<ClipV3> &out, const HullMeshLimits &limits, HullMeshStats *stats) {
    if (model_index < 0 || static_cast<size_t>(model_index) >= data.models.size() || hull_index < 1 ||
        hull_index > 3 || data.clipnodes.empty()) {
        return HullMeshStatus::refused;
    }
    const BSPModel &model = data.models[static_cast<size_t>(model_index)];
    const int32_t head = model.headnode[hull_index];
    if (head < 0) {
        return HullMeshStatus::refused;
    }

    const float g = CLIP_BOX_GROWTH;
    float largest = g;
    for (int i = 0; i < 3; ++i) {
        largest = std::max(largest, g + std::fabs(model.mins[i]));
        largest = std::max(largest, g + std::fabs(model.maxs[i]));
    }
    const float extent = 2.0f * largest;

    HullMeshStats local_stats;
    HullMeshStats &st = stats ? *stats : local_stats;
    const size_t first_corner = out.size();
    HullBuilder builder(data, head, extent, out, limits, st);
    builder.region = {
        {{1.0f, 0.0f, 0.0f}, model.mins[0] - g}, {{-1.0f, 0.0f, 0.0f}, -(model.maxs[0] + g)},
        {{0.0f, 1.0f, 0.0f}, model.mins[1] - g}, {{0.0f, -1.0f, 0.0f}, -(model.maxs[1] + g)},
        {{0.0f, 0.0f, 1.0f}, model.mins[2] - g}, {{0.0f, 0.0f, -1.0f}, -(model.maxs[2] + g)},
    };
    builder.region.reserve(6 + CLIP_MAX_DEPTH + 1);
    const ClipBox root_box = {{model.mins[0] - g, model.mins[1] - g, model.mins[2] - g},
                              {model.maxs[0] + g, model.maxs[1] + g, model.maxs[2] + g}};
    builder.collect(head, root_box, 0);
    if (builder.over_limit) {
        out.resize(first_corner);
        return HullMeshStatus::too_large;
    }
    return HullMeshStatus::ok;
}

} // namespace tessark
