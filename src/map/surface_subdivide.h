#pragma once

#include <cstddef>
#include <vector>

#include "parsers/bsp_data.h"

namespace tessark {

// Grid step, in source units, of the pieces a waving liquid face is cut into.
constexpr float WATER_SUBDIVIDE = 128.0f;
// Deepest recursion of one face: at most 2 to the 13th pieces.
constexpr int WATER_SUBDIVIDE_MAX_DEPTH = 13;
// Vertices that cutting may produce over one map build. A crafted map of huge or many-sided
// wavy faces would otherwise multiply its vertices without bound; once the budget is spent,
// faces are kept whole (they still draw, only without the finer grid).
constexpr size_t WATER_SUBDIVIDE_VERTEX_BUDGET = size_t(1) << 19;

struct SubdivisionBudget {
    size_t remaining = WATER_SUBDIVIDE_VERTEX_BUDGET;
};

using Polygon = std::vector<ParsedVertex>;

// Cuts a polygon at the grid lines nearest its centre, axis by axis, until no piece spans
// more than `size`, and appends the pieces to `out` in the face's winding.
void subdivide_water_polygon(const Polygon &poly, float size, std::vector<Polygon> &out, int depth,
                             SubdivisionBudget &budget);
inline void subdivide_water_polygon(VertexRange poly, float size, std::vector<Polygon> &out, int depth,
                                    SubdivisionBudget &budget) {
    subdivide_water_polygon(Polygon(poly.begin(), poly.end()), size, out, depth, budget);
}

} // namespace tessark
