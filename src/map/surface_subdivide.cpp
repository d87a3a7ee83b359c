/*
 * Cuts a polygon into pieces along grid lines at multiples of `size`, one straight cut per call,
 * and recurses on both halves until no axis gives a usable cut. Finished pieces all go through
 * keep_whole, which appends them to `out` and charges their vertices to the budget. The budget is
 * passed by reference, so one object limits every face cut with it.
 */
#include "map/surface_subdivide.h"

#include <cmath>

namespace tessark {

namespace {

// The cut axis is set to `mid` itself rather than the interpolated value, so rounding cannot leave
// the new corner slightly off the grid line.
ParsedVertex cut_vertex(const ParsedVertex &a, const ParsedVertex &b, float f, int axis, float mid) {
    ParsedVertex v = a; // the normal is a's
    for (int k = 0; k < 3; ++k) {
        v.pos[k] = a.pos[k] + f * (b.pos[k] - a.pos[k]);
    }
    for (int k = 0; k < 2; ++k) {
        v.uv[k] = a.uv[k] + f * (b.uv[k] - a.uv[k]);
        v.lightmap_uv[k] = a.lightmap_uv[k] + f * (b.lightmap_uv[k] - a.lightmap_uv[k]);
    }
    v.pos[axis] = mid;
    return v;
}

// The subtraction stops at 0, because an unsigned count would otherwise wrap to a huge budget when
// a kept polygon is larger than what is left.
void keep_whole(const Polygon &poly, std::vector<Polygon> &out, SubdivisionBudget &budget) {
    budget.remaining = poly.size() < budget.remaining ? budget.remaining - poly.size() : 0;
    out.push_back(poly);
}

} // namespace

void subdivide_water_polygon(const Polygon &poly, float size, std::vector<Polygon> &out, int depth,
                             SubdivisionBudget &budget) {
    if (poly.size() < 3) {
        return;
    }
    if (depth >= WATER_SUBDIVIDE_MAX_DEPTH) {
        keep_whole(poly, out, budget);
        return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        float mn = poly[0].pos[axis];
        float mx = mn;
        for (const ParsedVertex &v : poly) {
            mn = std::fmin(mn, v.pos[axis]);
            mx = std::fmax(mx, v.pos[axis]);
        }
        // Written as a negated test so that a NaN extent also skips the axis.
        if (!(mx - mn > size)) {
            continue;
        }
        // Rounds the centre to the nearest multiple of `size`: with a range of 10 to 300 and size
        // 128, 155 / 128 + 0.5 is 1.71, so the cut is at 128.
        const float mid = std::floor(0.5f * (mn + mx) / size + 0.5f) * size;
        // Refuses cuts within 0.1 of either end: a range of 0 to 128.05 gives a cut at 128 and
        // stays whole on this axis, which avoids sliver pieces.
        if (!(mn + 0.1f < mid && mid < mx - 0.1f)) {
            continue;
        }
        Polygon front;
        Polygon back;
        for (size_t i = 0; i < poly.size(); ++i) {
            const ParsedVertex &a = poly[i];
            const ParsedVertex &b = poly[(i + 1) % poly.size()];
            const float da = a.pos[axis] - mid;
            const float db = b.pos[axis] - mid;
            // A vertex exactly on the line goes to both sides, and the edge test below then adds
            // no second vertex there.
            if (da >= 0.0f) {
                front.push_back(a);
            }
            if (da <= 0.0f) {
                back.push_back(a);
            }
            if ((da > 0.0f) != (db > 0.0f) && da != 0.0f && db != 0.0f) {
                // The signed distances give the fraction along the edge: 32 and -96 give 32 / 128
                // = 0.25.
                const ParsedVertex cut = cut_vertex(a, b, da / (da - db), axis, mid);
                front.push_back(cut);
                back.push_back(cut);
            }
        }
        // Pieces that would not fit the rest of the budget are not made at all, so neither
        // the output nor the lists held along the recursion outgrow it.
        if (front.size() + back.size() > budget.remaining) {
            keep_whole(poly, out, budget);
            return;
        }
        // Each half starts again at the first axis, so the remaining axes are handled deeper in
        // the recursion.
        subdivide_water_polygon(front, size, out, depth + 1, budget);
        subdivide_water_polygon(back, size, out, depth + 1, budget);
        return;
    }
    keep_whole(poly, out, budget);
}

} // namespace tessark
