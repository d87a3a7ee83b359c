#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "parsers/bsp_data.h"

namespace tessark {

// Surface of a clipping hull: the boundary between its solid space and the rest, inside
// the model box grown by 64 units. Source coordinates throughout, single precision.

struct ClipV3 {
    float x;
    float y;
    float z;
};

// Inside when dot(n, p) - d >= 0: the normal points into the kept side.
struct ClipHalfSpace {
    ClipV3 n;
    float d;
};

struct ClipBox {
    ClipV3 mn;
    ClipV3 mx;

    // Smallest and largest dot(n, p) over the box.
    void span(const ClipV3 &n, float &lo, float &hi) const;
    bool empty() const;
};

constexpr float CLIP_ON_EPS = 0.01f;
constexpr int CLIP_MAX_DEPTH = 256;
constexpr float CLIP_BOX_GROWTH = 64.0f;
// A point query deeper than this has met a broken tree and answers solid.
constexpr int CLIP_MAX_POINT_STEPS = 8192;
// A cell's face walked down from the hull's root passes at most this many nodes: no cell
// lies deeper than CLIP_MAX_DEPTH, so a longer path has met a loop. Each step is a clip,
// and every face of every cell that meets the loop pays for it.
constexpr int CLIP_MAX_FACE_STEPS = CLIP_MAX_DEPTH + 1;

float clip_dist(const ClipHalfSpace &pl, const ClipV3 &p);

// A clip node child as the map means it: hulls of more than 32767 clip nodes store node
// indices up to 65535 in the 16-bit fields, so a value that names an existing node when
// read unsigned is that node; anything else keeps its signed meaning (negative: a
// contents value; positive: an index past the list).
int32_t clip_child(const BSPData &data, int16_t stored);

// Contents at p, walking from clip node `nodenum`; broken or looping trees answer solid.
int32_t clip_point_contents(const BSPData &data, int32_t nodenum, const ClipV3 &p);

// Keeps the part of `poly` inside `pl`; corners within CLIP_ON_EPS of the plane stay.
std::vector<ClipV3> clip_poly(const std::vector<ClipV3> &poly, const ClipHalfSpace &pl);

// A square of half-size `extent` on the plane of `pl`, counter-clockwise seen from the side
// the normal points to; empty when the normal is degenerate.
std::vector<ClipV3> base_poly(const ClipHalfSpace &pl, float extent);

// Bounds on the work one hull may cost. Real hulls stay far below them; a crafted map
// that would exceed one gets no mesh rather than hours of clipping or gigabytes of output.
struct HullMeshLimits {
    // Polygon-against-half-space clips over the whole hull.
    uint64_t max_clips = 64ull * 1024 * 1024;
    // Triangle corners in the result.
    size_t max_corners = 6u * 1024 * 1024;
};

enum class HullMeshStatus {
    ok,
    refused,   // bad model or hull index, no clip nodes, no hull root
    too_large, // a limit of HullMeshLimits was reached; `out` is emptied
};

struct HullMeshStats {
    size_t cells = 0;
    uint64_t clips = 0;
    size_t nodes_entered = 0;
};

// Triangles of hull `hull_index` (1 to 3) of model `model_index`, appended to `out` as
// corner triples in source coordinates, each triangle counter-clockwise seen from the
// open side. Each solid cell's faces are kept where they border non-solid space, split
// where that changes along a face, so neighbouring pieces meet edge to edge. The clip-node
// walk enters no node twice and stops at CLIP_MAX_DEPTH.
HullMeshStatus build_hull_triangles(const BSPData &data, int32_t model_index, int32_t hull_index,
                                    std::vector<ClipV3> &out, const HullMeshLimits &limits = HullMeshLimits(),
                                    HullMeshStats *stats = nullptr);

} // namespace tessark
