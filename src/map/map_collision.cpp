/*
 * Turns a model's node tree into corner lists of convex shapes and decides by texture name and
 * side contents which world faces collide. build_convex_shapes drives the first job: walk_bsp_tree
 * gathers one half-space list per matching leaf, the six grown model box planes close each list,
 * contributing_planes thins it, and compute_cell_vertices solves what is left. Work is priced with
 * corner_solver_work before each solve, so an oversized model is given up before the time is
 * spent. The face tests at the end are independent of the walk and read nothing but the parsed
 * face.
 */
#include "map/map_collision.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "parsers/bsp_parser.h"

namespace tessark {

namespace {

// One open node of the walk. The explicit stack replaces recursion, so a very deep chain of nodes
// uses heap memory and not the call stack.
struct WalkFrame {
    int32_t node;
    int32_t stage; // 0: front next, 1: back next, 2: done
};

bool is_finite(const HullPlane &p) {
    return std::isfinite(p.normal[0]) && std::isfinite(p.normal[1]) && std::isfinite(p.normal[2]) &&
           std::isfinite(p.dist);
}

// The axis and sign of a plane whose normal is exactly a unit axis vector, else -1.
int exact_axis(const HullPlane &p, float &sign) {
    // The comparison is exact on purpose: the caller reads dist as a coordinate bound, which a
    // slightly tilted plane would not give. `sign` is written only when an axis is found.
    for (int a = 0; a < 3; ++a) {
        const float v = p.normal[a];
        if ((v == 1.0f || v == -1.0f) && p.normal[(a + 1) % 3] == 0.0f && p.normal[(a + 2) % 3] == 0.0f) {
            sign = v;
            return a;
        }
    }
    return -1;
}

} // namespace

bool walk_bsp_tree(const std::vector<BSPNode> &nodes, const std::vector<BSPLeaf> &leafs,
                   const std::vector<BSPPlane> &planes, int32_t node_index, std::vector<HullPlane> &accumulated,
                   std::vector<ConvexCell> &out_cells, int32_t target_contents, size_t max_planes) {
    // Planes the caller passed in stay at the front of every cell; the walk pushes and pops only
    // above this mark.
    const size_t base = accumulated.size();
    // Children are 16-bit, so only the head can lie beyond the first 32768 nodes, and
    // it is never reached again; the flags cover what children can name.
    std::vector<uint8_t> entered(std::min<size_t>(nodes.size(), size_t(1) << 15), 0);
    bool head_entered = false;
    std::vector<WalkFrame> stack;
    size_t stored = 0;
    bool complete = true;

    // Handles one child: a leaf becomes a cell or nothing; a node that may be entered
    // becomes a frame.
    auto reach = [&](int32_t index) {
        if (index < 0) {
            const int64_t leaf = -1 - static_cast<int64_t>(index);
            if (static_cast<uint64_t>(leaf) >= leafs.size() ||
                leafs[static_cast<size_t>(leaf)].contents != target_contents) {
                return;
            }
            // Written as a subtraction that cannot wrap, where a sum could overflow. With
            // max_planes 10 and 8 stored, a path of 3 planes exceeds the 2 left and stops the
            // whole walk.
            if (accumulated.size() > max_planes - std::min(max_planes, stored)) {
                complete = false;
                return;
            }
            stored += accumulated.size();
            out_cells.push_back(ConvexCell{accumulated});
            return;
        }
        if (static_cast<size_t>(index) >= nodes.size()) {
            return;
        }
        const BSPNode &node = nodes[static_cast<size_t>(index)];
        // Checked before a frame is pushed, which is why the loop below can index nodes and planes
        // without testing them again.
        if (node.planenum < 0 || static_cast<size_t>(node.planenum) >= planes.size()) {
            return;
        }
        // Shared or looping subtrees (never in a tree) end here, so the walk is bounded
        // by the node count and the stack by the depth.
        const size_t at = static_cast<size_t>(index);
        if (at < entered.size()) {
            if (entered[at]) {
                return;
            }
            entered[at] = 1;
        } else {
            if (head_entered) {
                return;
            }
            head_entered = true;
        }
        stack.push_back({index, 0});
    };

    // A negative start index is a leaf itself; its cell then holds just the planes passed in.
    reach(node_index);
    while (!stack.empty() && complete) {
        // A copy, because reach() may push a frame and reallocate the stack. For the same reason
        // the stage is advanced before reach() is called: afterwards back() may be the child's
        // frame.
        const WalkFrame frame = stack.back();
        const BSPNode &node = nodes[static_cast<size_t>(frame.node)];
        const BSPPlane &plane = planes[static_cast<size_t>(node.planenum)];
        if (frame.stage == 0) {
            stack.back().stage = 1;
            // The front side is dot(n, p) >= dist. Negating both normal and dist turns it into the
            // "inside when <=" form of HullPlane: x >= 5 becomes -x <= -5.
            accumulated.push_back({{-plane.normal[0], -plane.normal[1], -plane.normal[2]}, -plane.dist});
            reach(node.children[0]);
        } else if (frame.stage == 1) {
            stack.back().stage = 2;
            // All frames above this one have popped their own plane by now, so back() is the plane
            // this node pushed at stage 0, and it is overwritten with the back half-space.
            accumulated.back() = {{plane.normal[0], plane.normal[1], plane.normal[2]}, plane.dist};
            reach(node.children[1]);
        } else {
            accumulated.pop_back();
            stack.pop_back();
        }
    }
    // Has an effect when the limit stopped the walk early, with the planes of still open nodes
    // left on the list.
    accumulated.resize(base);
    return complete;
}

// Intersects each unordered triple i < j < k by Cramer's rule with cross products, then tests the
// point against the remaining planes. For x <= 1, y <= 2, z <= 3 the denominator is 1 and the
// point is (1, 2, 3). The cost grows with the fourth power of the plane count, hence the thinning
// and the work limit in build_convex_shapes.
std::vector<CellVertex> compute_cell_vertices(const std::vector<HullPlane> &planes, float epsilon) {
    std::vector<CellVertex> corners;
    const size_t np = planes.size();
    if (np < 3) {
        return corners;
    }
    for (size_t i = 0; i + 2 < np; ++i) {
        const HullPlane &pi = planes[i];
        const double ni[3] = {pi.normal[0], pi.normal[1], pi.normal[2]};
        for (size_t j = i + 1; j + 1 < np; ++j) {
            const HullPlane &pj = planes[j];
            const double nj[3] = {pj.normal[0], pj.normal[1], pj.normal[2]};
            for (size_t k = j + 1; k < np; ++k) {
                const HullPlane &pk = planes[k];
                const double nk[3] = {pk.normal[0], pk.normal[1], pk.normal[2]};
                const double jk[3] = {nj[1] * nk[2] - nj[2] * nk[1], nj[2] * nk[0] - nj[0] * nk[2],
                                      nj[0] * nk[1] - nj[1] * nk[0]};
                // The triple product of the normals: near zero when two planes are almost parallel
                // or all three share a direction, so that no single point exists.
                const double denom = ni[0] * jk[0] + ni[1] * jk[1] + ni[2] * jk[2];
                // Written so that a denominator that is not a number is refused as well.
                if (!(std::fabs(denom) >= 1e-10)) {
                    continue;
                }
                const double ki[3] = {nk[1] * ni[2] - nk[2] * ni[1], nk[2] * ni[0] - nk[0] * ni[2],
                                      nk[0] * ni[1] - nk[1] * ni[0]};
                const double ij[3] = {ni[1] * nj[2] - ni[2] * nj[1], ni[2] * nj[0] - ni[0] * nj[2],
                                      ni[0] * nj[1] - ni[1] * nj[0]};
                const double inv = 1.0 / denom;
                const double di = pi.dist;
                const double dj = pj.dist;
                const double dk = pk.dist;
                CellVertex p;
                for (int a = 0; a < 3; ++a) {
                    p.tk[a] = static_cast<float>((di * jk[a] + dj * ki[a] + dk * ij[a]) * inv);
                }
                // A point at infinity (huge or broken planes) is no corner of a shape.
                if (!std::isfinite(p.tk[0]) || !std::isfinite(p.tk[1]) || !std::isfinite(p.tk[2])) {
                    continue;
                }
                bool inside = true;
                for (size_t m = 0; m < np && inside; ++m) {
                    // The point lies on its own three planes by construction, up to rounding, so
                    // only the others can reject it.
                    if (m == i || m == j || m == k) {
                        continue;
                    }
                    const HullPlane &pm = planes[m];
                    const float d = pm.normal[0] * p.tk[0] + pm.normal[1] * p.tk[1] + pm.normal[2] * p.tk[2];
                    if (d > pm.dist + epsilon) {
                        inside = false;
                    }
                }
                if (!inside) {
                    continue;
                }
                bool duplicate = false;
                // A corner where more than three planes meet is found once per triple: the tip of
                // a four-sided pyramid comes up four times. The first find is kept.
                for (const CellVertex &c : corners) {
                    const float dx = p.tk[0] - c.tk[0];
                    const float dy = p.tk[1] - c.tk[1];
                    const float dz = p.tk[2] - c.tk[2];
                    if (std::sqrt(dx * dx + dy * dy + dz * dz) < epsilon) {
                        duplicate = true;
                        break;
                    }
                }
                if (!duplicate) {
                    corners.push_back(p);
                }
            }
        }
    }
    return corners;
}

// Builds a box from the exact axis planes, grows it, and drops each plane whose farthest box
// corner is still well inside. With the box at -10 to 10 on each axis, the plane (0.7, 0.7, 0)
// with dist 100 reaches at most about 15.5 and goes. If a plane is not finite or a side is open,
// the list comes back whole.
std::vector<HullPlane> contributing_planes(const std::vector<HullPlane> &planes, bool &empty) {
    empty = false;
    for (const HullPlane &p : planes) {
        if (!is_finite(p)) {
            return planes; // no bound to reason with; the solver copes on its own
        }
    }
    // The axis-aligned bound of the cell from its axis planes.
    double lo[3];
    double hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = -std::numeric_limits<double>::infinity();
        hi[a] = std::numeric_limits<double>::infinity();
    }
    for (const HullPlane &p : planes) {
        float sign = 0.0f;
        const int a = exact_axis(p, sign);
        if (a < 0) {
            continue;
        }
        // A normal of +1 bounds the axis from above at dist; a normal of -1 means -x <= dist, so x
        // >= -dist. The tightest of several planes wins.
        if (sign > 0.0f) {
            hi[a] = std::min(hi[a], static_cast<double>(p.dist));
        } else {
            lo[a] = std::max(lo[a], -static_cast<double>(p.dist));
        }
    }
    double reach = 0.0;
    for (int a = 0; a < 3; ++a) {
        reach = std::max(reach, std::max(std::fabs(lo[a]), std::fabs(hi[a])));
    }
    if (!std::isfinite(reach)) {
        return planes; // an open side: nothing is provably outside the cell
    }
    // Every corner the solver accepts lies within its tolerance of all planes and, up to
    // rounding, on its own three; growing the bound by a whole unit (more for far-away
    // coordinates) covers both with room to spare.
    const double grow = EPSILON + 1.0 + 1e-5 * reach;
    for (int a = 0; a < 3; ++a) {
        lo[a] -= grow;
        hi[a] += grow;
        // Tested after growing, so bounds that cross by less than twice `grow` still go to the
        // solver. A low of 20 against a high of 10 becomes about 18.9 against 11.1 and is empty.
        if (lo[a] > hi[a]) {
            empty = true;
            return {};
        }
    }
    std::vector<HullPlane> kept;
    kept.reserve(planes.size());
    for (const HullPlane &p : planes) {
        // Largest dot(normal, p) over the grown box: each axis takes the end that its normal
        // component points to.
        double top = 0.0;
        double weight = 0.0;
        for (int a = 0; a < 3; ++a) {
            const double n = p.normal[a];
            if (n > 0.0) {
                top += n * hi[a];
            } else if (n < 0.0) {
                top += n * lo[a];
            }
            weight += std::fabs(n);
        }
        // Scales with the size of the terms, so that float rounding in the solver's own inside
        // test cannot make a dropped plane matter at large coordinates.
        const double margin = 1.0 + 1e-5 * (weight * (reach + grow) + std::fabs(static_cast<double>(p.dist)));
        if (top < static_cast<double>(p.dist) - margin) {
            continue; // the whole bound lies clearly inside this plane
        }
        kept.push_back(p);
    }
    return kept;
}

// Linear in the face count, computed in 64 bits. 100 faces give 6,619,136 units of solver work and
// 91,136 walk planes; the walk planes stop growing at 16,128 faces, where they meet the default
// cap.
ConvexBuildLimits convex_limits_for_faces(size_t face_count) {
    const uint64_t faces = face_count;
    ConvexBuildLimits limits;
    limits.max_solver_work = CONVEX_WORK_BASE + CONVEX_WORK_PER_FACE * faces;
    limits.max_walk_planes = static_cast<size_t>(
        std::min<uint64_t>(DEFAULT_MAX_WALK_PLANES, CONVEX_WALK_PLANES_BASE + CONVEX_WALK_PLANES_PER_FACE * faces));
    return limits;
}

uint64_t corner_solver_work(size_t plane_count) {
    const uint64_t n = plane_count;
    if (n < 3) {
        return 0;
    }
    // The product of three consecutive numbers divides by 6 exactly. 9 planes make 84 triples, so
    // 756 units. This is an upper bound, since the solver skips a triple's own planes and stops at
    // the first rejection.
    return n * (n - 1) * (n - 2) / 6 * n;
}

// Appends to `out_shapes` and leaves earlier entries alone. All walks finish before the first
// solve, so a walk limit returns with nothing appended, while a solver limit must take back the
// shapes added so far.
ConvexBuildStatus build_convex_shapes(const BSPData &data, int32_t model_index, int32_t contents_filter,
                                      std::vector<std::vector<CellVertex>> &out_shapes,
                                      const ConvexBuildLimits &limits, ConvexBuildStats *stats) {
    if (model_index < 0 || static_cast<size_t>(model_index) >= data.models.size()) {
        return ConvexBuildStatus::refused;
    }
    ConvexBuildStats local;
    ConvexBuildStats &st = stats ? *stats : local;
    const BSPModel &model = data.models[static_cast<size_t>(model_index)];
    const float g = CELL_BOX_GROWTH;
    // The lower sides follow the same "<=" form: with a minimum of -16 and a growth of 1, -x <= 17
    // means x >= -17. These planes bound all three axes, which gives contributing_planes a closed
    // box to work with.
    const HullPlane bbox_planes[6] = {
        {{1.0f, 0.0f, 0.0f}, model.maxs[0] + g}, {{-1.0f, 0.0f, 0.0f}, g - model.mins[0]},
        {{0.0f, 1.0f, 0.0f}, model.maxs[1] + g}, {{0.0f, -1.0f, 0.0f}, g - model.mins[1]},
        {{0.0f, 0.0f, 1.0f}, model.maxs[2] + g}, {{0.0f, 0.0f, -1.0f}, g - model.mins[2]},
    };

    std::vector<ConvexCell> all_cells;
    const int32_t solid_then_water[2] = {CONTENTS_SOLID, CONTENTS_WATER};
    const int32_t *targets = contents_filter != 0 ? &contents_filter : solid_then_water;
    const size_t target_count = contents_filter != 0 ? 1 : 2;
    // One budget for both walks: the water walk gets what the solid walk left. The subtraction
    // below cannot wrap, as a walk never stores more than it was allowed.
    size_t planes_left = limits.max_walk_planes;
    for (size_t t = 0; t < target_count; ++t) {
        std::vector<HullPlane> stack;
        const size_t before = all_cells.size();
        const bool complete = walk_bsp_tree(data.nodes, data.leafs, data.planes, model.headnode[0], stack,
                                            all_cells, targets[t], planes_left);
        for (size_t c = before; c < all_cells.size(); ++c) {
            planes_left -= all_cells[c].planes.size();
            st.walk_planes += all_cells[c].planes.size();
        }
        if (!complete) {
            return ConvexBuildStatus::too_large;
        }
    }
    st.cells = all_cells.size();

    const size_t first_shape = out_shapes.size();
    for (ConvexCell &cell : all_cells) {
        // Added after the walk, so the box planes do not count against the walk budget.
        cell.planes.insert(cell.planes.end(), bbox_planes, bbox_planes + 6);
        bool empty = false;
        const std::vector<HullPlane> planes = contributing_planes(cell.planes, empty);
        // Assigning a new vector gives the memory back, where clear() would keep the capacity for
        // all cells until the end.
        cell.planes = std::vector<HullPlane>(); // the raw path is no longer needed
        if (empty) {
            continue;
        }
        // Priced on the thinned list and checked before solving, so a cell with a long path but
        // few planes that matter stays cheap.
        const uint64_t work = corner_solver_work(planes.size());
        if (work > limits.max_solver_work - std::min(limits.max_solver_work, st.solver_work)) {
            out_shapes.resize(first_shape);
            return ConvexBuildStatus::too_large;
        }
        st.solver_work += work;
        st.solved_planes += planes.size();
        std::vector<CellVertex> corners = compute_cell_vertices(planes, EPSILON);
        // Fewer than four points cannot enclose a volume.
        if (corners.size() >= 4) {
            out_shapes.push_back(std::move(corners));
        }
    }
    return ConvexBuildStatus::ok;
}

namespace {

// Space a player moves through: empty or liquid. A side that reached no leaf counts as
// closed, so a broken tree keeps its faces.
bool is_open_contents(int32_t contents) { return contents == CONTENTS_EMPTY || is_liquid_contents(contents); }

} // namespace

// Pairs the liquid found on one side with the contents of the opposite side, both ways round.
// Water on side 0 and empty space on side 1 qualifies; water against solid does not.
bool is_liquid_surface(const ParsedFace &face) {
    return (is_liquid_contents(face.side_liquids[0]) && is_open_contents(face.side_contents[1])) ||
           (is_liquid_contents(face.side_liquids[1]) && is_open_contents(face.side_contents[0]));
}

// A leading '!' or '*' marks a liquid by name. The side test then catches liquid surfaces that
// carry an ordinary texture name.
bool face_collides_as_world(const ParsedFace &face) {
    const std::string &name = face.texture_name;
    if (!name.empty() && (name[0] == '!' || name[0] == '*')) {
        return false;
    }
    return !is_sky_texture(name) && !is_liquid_surface(face);
}

} // namespace tessark
