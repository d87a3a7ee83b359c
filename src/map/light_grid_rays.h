#pragma once

#include <cstdint>
#include <vector>

#include "parsers/bsp_data.h"

namespace tessark {

// Rays of the light-grid bake, in source coordinates, against the world's faces only.

constexpr float LIGHT_GRID_MAX_TRACE = 8192.0f;

struct LightGridRayHit {
    int32_t face_index = -1; // parsed face; -1: nothing hit
    float t = 1e30f;
    float hit_pos[3] = {0.0f, 0.0f, 0.0f};
};

// Distance along the ray to the face's polygon (hit from either side), or -1.
float ray_polygon_intersect(const float origin[3], const float dir[3], const ParsedFace &face);

// The first light-style layer of the face's lightmap at the luxel nearest hit_pos;
// black when the face has no usable lightmap or the luxel lies beyond `lighting`.
void sample_lightmap_at(const ParsedFace &face, const float hit_pos[3], const std::vector<uint8_t> &lighting,
                        float &out_r, float &out_g, float &out_b);

// True when the ray met nothing, or met a sky face.
bool ray_reached_sky(const BSPData &data, const LightGridRayHit &hit);

// Front-to-back walks of the world's node tree, testing the faces stored on the nodes a
// segment crosses. Set up once per map: every raw face is tested from one node only (the
// first, in node order, whose face range holds it), and each walk enters a node at most
// once, so a damaged tree costs at most one visit per node and one test per face per ray.
// The setup copies what the walks read (planes, children, the testable world faces and
// their edges) into packed tables, so a ray touches neither the full node and face
// records nor a face that cannot be hit.
class LightGridTracer {
public:
    explicit LightGridTracer(const BSPData &data);

    void trace(int32_t node_index, const float origin[3], const float dir[3], float t_min, float t_max,
               LightGridRayHit &best_hit);

    // Node visits, face plane tests and polygon corner tests made so far, for the caller's
    // work bound.
    uint64_t work() const { return work_; }

private:
    struct TraceNode {
        float normal[3];
        float dist;
        int32_t children[2];
        uint32_t first_face; // in faces_
        uint32_t face_count;
        bool usable; // its plane index is in range
        int8_t axis; // 0, 1 or 2 when the normal is zero on the two other axes; -1 otherwise
        // When every face of the node has the normal `face_n` or its opposite (as faces
        // on their node's plane do), face_n . first corner of each face, turned to face_n,
        // lies in [face_c_lo, face_c_hi]: a ray then meets all of their planes within one
        // narrow range of distances.
        bool one_plane;
        float face_n[3];
        float face_c_lo;
        float face_c_hi;
    };
    struct TraceFace {
        float normal[3];
        float n_dot_first; // the plane: normal . p for its first corner
        uint32_t first_edge; // in edges_
        uint32_t edge_count;
        int32_t parsed_index;
        // 0, 1 or 2 when the normal is zero on the two other axes and every corner lies
        // within AXIS_FACE_BOUND; -1 otherwise.
        int8_t axis;
    };
    struct Edge {
        float a[3]; // its first corner
        float e[3]; // to the next corner
    };
    struct Segment {
        int32_t node;
        float t_min;
        float t_max;
    };

    void find_common_plane(TraceNode &node) const;
    bool holds(const TraceFace &face, const float h[3]) const;
    template <int Axis>
    bool holds_on_axis(const TraceFace &face, const float h[3]) const;
    void test_faces(const TraceNode &node, const float origin[3], const float dir[3], float t_min, float t_max,
                    LightGridRayHit &best_hit);

    std::vector<TraceNode> nodes_;
    std::vector<TraceFace> faces_;
    std::vector<Edge> edges_;
    bool tree_ = false; // no node can be reached twice, so walks need no marks
    std::vector<uint32_t> entered_stamp_;
    uint32_t stamp_ = 0;
    std::vector<Segment> stack_;
    bool bounded_ray_ = false; // the current ray stays within AXIS_RAY_BOUND
    uint64_t work_ = 0;
};

} // namespace tessark
