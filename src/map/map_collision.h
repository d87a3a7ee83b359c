#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "parsers/bsp_data.h"

namespace tessark {

// Convex collision cells of a model's render node tree: each leaf of the wanted contents
// becomes the intersection of the half-spaces met on the way down to it, closed by the
// model box, and its corners are found by solving every plane triple. Source coordinates.

// Inside when dot(normal, p) <= dist.
struct HullPlane {
    float normal[3];
    float dist;
};

// The planes on the way from the root to one leaf, root first; later the six box planes.
struct ConvexCell {
    std::vector<HullPlane> planes;
};

struct CellVertex {
    float tk[3];
};

// Tolerance of the corner solver, in source units: how far beyond a plane a corner may
// lie and still count as inside, and how close two corners must be to count as one.
constexpr float EPSILON = 0.1f;
// Growth of the model box that closes every cell.
constexpr float CELL_BOX_GROWTH = 1.0f;

// Planes a single walk may store in its cells. A real tree needs (cells x depth) planes,
// far below this; a crafted chain of nodes would need the square of its node count.
constexpr size_t DEFAULT_MAX_WALK_PLANES = size_t(1) << 22;

// Depth first, front child first, from `node_index`: appends one cell per leaf reached
// whose contents equal `target_contents`, holding `accumulated` followed by the path's
// half-spaces. A leaf, node or plane index out of range, or a node already entered in
// this walk, ends that branch. `accumulated` is as it was on return. Returns false when
// the cells would hold more than `max_planes` planes in all; the cells found until then
// stay in `out_cells`.
bool walk_bsp_tree(const std::vector<BSPNode> &nodes, const std::vector<BSPLeaf> &leafs,
                   const std::vector<BSPPlane> &planes, int32_t node_index, std::vector<HullPlane> &accumulated,
                   std::vector<ConvexCell> &out_cells, int32_t target_contents,
                   size_t max_planes = DEFAULT_MAX_WALK_PLANES);

// Corners of the cell bounded by `planes`: every triple of planes with a single, finite
// intersection point that lies inside all other planes (up to `epsilon`), in discovery
// order, dropping points closer than `epsilon` to a corner already kept.
std::vector<CellVertex> compute_cell_vertices(const std::vector<HullPlane> &planes, float epsilon);

// The planes of a cell that can contribute to compute_cell_vertices(planes, EPSILON), in
// their order. A plane that every point of the cell's axis-aligned bound (grown well past
// the tolerance) lies clearly inside can neither give a corner nor reject one, so leaving
// it out changes nothing but the time. Sets `empty` when that bound is empty: then the
// cell has no corner at all.
std::vector<HullPlane> contributing_planes(const std::vector<HullPlane> &planes, bool &empty);

// Work of compute_cell_vertices on `plane_count` planes: triples times planes tested.
uint64_t corner_solver_work(size_t plane_count);

struct ConvexBuildLimits {
    size_t max_walk_planes = DEFAULT_MAX_WALK_PLANES;
    // Summed corner_solver_work over the cells of one call; real maps stay far below.
    uint64_t max_solver_work = 1500ull * 1000 * 1000;
};

// What one model may cost, from the parsed faces it owns. Real models need at most about
// 16000 units of solver work and 6 walk planes per face; a model gets four times that
// and a small allowance, so a map's whole convex collision costs a bounded amount per
// face it holds, however its models share or nest their trees.
constexpr uint64_t CONVEX_WORK_BASE = 64ull * 1024;
constexpr uint64_t CONVEX_WORK_PER_FACE = 64ull * 1024;
constexpr uint64_t CONVEX_WALK_PLANES_BASE = 64ull * 1024;
constexpr uint64_t CONVEX_WALK_PLANES_PER_FACE = 256;
ConvexBuildLimits convex_limits_for_faces(size_t face_count);

enum class ConvexBuildStatus {
    ok,
    refused,   // model index out of range
    too_large, // a limit was reached; no shape is returned
};

struct ConvexBuildStats {
    size_t cells = 0;
    size_t walk_planes = 0;
    size_t solved_planes = 0;
    uint64_t solver_work = 0;
};

// Corner lists of the convex shapes of model `model_index`: the cells of leaves with
// contents `contents_filter`, or, for 0, the solid cells followed by the water cells,
// each closed by the model box grown by CELL_BOX_GROWTH. Cells with fewer than 4 corners
// give no shape.
ConvexBuildStatus build_convex_shapes(const BSPData &data, int32_t model_index, int32_t contents_filter,
                                      std::vector<std::vector<CellVertex>> &out_shapes,
                                      const ConvexBuildLimits &limits = ConvexBuildLimits(),
                                      ConvexBuildStats *stats = nullptr);

// Whether a world face is the surface of a liquid volume, whatever its texture: one side
// opens onto a liquid (at once, or past a few units of open space, as under a thin sheet
// laid over the liquid) and the other side is open space or liquid, so that the tree
// lets a player through it either way. A pair of such faces usually covers a liquid, one
// seen from above with the liquid behind it, one seen from inside with the air behind
// it. Faces between a liquid and solid (pool floors and walls) are none.
bool is_liquid_surface(const ParsedFace &face);

// Whether the world's triangle body takes a face: everything but liquids (by name or as
// a liquid's surface) and sky.
bool face_collides_as_world(const ParsedFace &face);

} // namespace tessark
