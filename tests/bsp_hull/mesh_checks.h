#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "map/hull_mesh.h"

namespace hulltest {

using tessark::ClipV3;

inline ClipV3 sub(const ClipV3 &a, const ClipV3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double dotd(const ClipV3 &a, const ClipV3 &b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// Signed volume enclosed by the triangles (positive when they face outwards).
inline double signed_volume(const std::vector<ClipV3> &c) {
    double v = 0.0;
    for (size_t i = 0; i + 2 < c.size(); i += 3) {
        const ClipV3 &a = c[i];
        const ClipV3 &b = c[i + 1];
        const ClipV3 &d = c[i + 2];
        v += (double(a.x) * (double(b.y) * d.z - double(b.z) * d.y) - double(a.y) * (double(b.x) * d.z - double(b.z) * d.x) +
              double(a.z) * (double(b.x) * d.y - double(b.y) * d.x)) /
             6.0;
    }
    return v;
}

struct Box {
    float mn[3];
    float mx[3];
};

inline float coord(const ClipV3 &p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

// True when both points lie on one face plane of the box.
inline bool on_same_box_plane(const ClipV3 &a, const ClipV3 &b, const Box &box, float tol) {
    for (int axis = 0; axis < 3; ++axis) {
        for (float plane : {box.mn[axis], box.mx[axis]}) {
            if (std::fabs(coord(a, axis) - plane) <= tol && std::fabs(coord(b, axis) - plane) <= tol) {
                return true;
            }
        }
    }
    return false;
}

// Edges of the triangle soup that are not covered, along their whole length, by edges
// running the other way (so T-junctions are fine) and do not lie on a plane of `box`,
// where the surface is cut open by design. A closed, consistently wound surface has none.
inline size_t open_edges(const std::vector<ClipV3> &c, const Box &box, float tol = 0.1f,
                         std::vector<std::pair<ClipV3, ClipV3>> *found = nullptr) {
    struct Edge {
        ClipV3 a;
        ClipV3 b;
    };
    std::vector<Edge> edges;
    for (size_t i = 0; i + 2 < c.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            edges.push_back({c[i + static_cast<size_t>(k)], c[i + static_cast<size_t>((k + 1) % 3)]});
        }
    }
    // Grid of edge bounding boxes to find candidates quickly.
    const float cell = 64.0f;
    auto key = [cell](float x) { return static_cast<long>(std::floor(x / cell)); };
    std::map<std::tuple<long, long, long>, std::vector<size_t>> grid;
    for (size_t e = 0; e < edges.size(); ++e) {
        const Edge &ed = edges[e];
        // Widened by the tolerance, so edges that meet across a cell border find each other.
        for (long x = key(std::fmin(ed.a.x, ed.b.x) - tol); x <= key(std::fmax(ed.a.x, ed.b.x) + tol); ++x)
            for (long y = key(std::fmin(ed.a.y, ed.b.y) - tol); y <= key(std::fmax(ed.a.y, ed.b.y) + tol); ++y)
                for (long z = key(std::fmin(ed.a.z, ed.b.z) - tol); z <= key(std::fmax(ed.a.z, ed.b.z) + tol); ++z)
                    grid[std::make_tuple(x, y, z)].push_back(e);
    }
    size_t open = 0;
    for (size_t e = 0; e < edges.size(); ++e) {
        const Edge &ed = edges[e];
        const ClipV3 d = sub(ed.b, ed.a);
        const double len = std::sqrt(dotd(d, d));
        if (len <= tol || on_same_box_plane(ed.a, ed.b, box, tol)) {
            continue;
        }
        const double u[3] = {d.x / len, d.y / len, d.z / len};
        auto along = [&](const ClipV3 &p) {
            return (double(p.x) - ed.a.x) * u[0] + (double(p.y) - ed.a.y) * u[1] + (double(p.z) - ed.a.z) * u[2];
        };
        // Distance from the edge's line through the cross product: no cancellation.
        auto off_line = [&](const ClipV3 &p) {
            const double q[3] = {double(p.x) - ed.a.x, double(p.y) - ed.a.y, double(p.z) - ed.a.z};
            const double c[3] = {q[1] * u[2] - q[2] * u[1], q[2] * u[0] - q[0] * u[2], q[0] * u[1] - q[1] * u[0]};
            return c[0] * c[0] + c[1] * c[1] + c[2] * c[2] > double(tol) * tol;
        };
        std::set<size_t> seen;
        std::vector<std::pair<double, double>> cover;
        for (long x = key(std::fmin(ed.a.x, ed.b.x)); x <= key(std::fmax(ed.a.x, ed.b.x)); ++x)
            for (long y = key(std::fmin(ed.a.y, ed.b.y)); y <= key(std::fmax(ed.a.y, ed.b.y)); ++y)
                for (long z = key(std::fmin(ed.a.z, ed.b.z)); z <= key(std::fmax(ed.a.z, ed.b.z)); ++z) {
                    const auto it = grid.find(std::make_tuple(x, y, z));
                    if (it == grid.end()) continue;
                    for (size_t o : it->second) {
                        if (o == e || !seen.insert(o).second) continue;
                        const Edge &other = edges[o];
                        const double s0 = along(other.b);
                        const double s1 = along(other.a);
                        if (s1 <= s0 || off_line(other.a) || off_line(other.b)) continue;
                        cover.push_back({std::fmax(s0, 0.0), std::fmin(s1, len)});
                    }
                }
        std::sort(cover.begin(), cover.end());
        double reached = 0.0;
        for (const auto &iv : cover) {
            if (iv.first > reached + tol) break;
            reached = std::fmax(reached, iv.second);
        }
        if (reached < len - tol) {
            ++open;
            if (found) {
                found->push_back({ed.a, ed.b});
            }
        }
    }
    return open;
}

} // namespace hulltest
