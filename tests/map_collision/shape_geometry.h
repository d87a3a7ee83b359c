#pragma once

#include <gtest/gtest.h>

#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/convex_polygon_shape3d.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "parsers/bsp_data.h"

// Checks of a model's convex shapes against its render tree that share nothing with the
// code that made them: the shapes are taken as point clouds, their facets found afresh,
// and points are placed in leaves by a plain walk down the tree.
namespace shapegeometry {

using Point = std::array<double, 3>;

// The outer planes of a point cloud: every plane through three of its points with all
// points on one side (within `tolerance`). Each bounds the cloud's hull; together they are
// the hull's facets, so a point inside all of them is inside the hull.
struct Hull {
    std::vector<std::array<double, 4>> planes; // n.x <= d, with unit n
    Point lo{}, hi{};
    bool facets_found = false;
};

inline void find_facets(Hull &hull, const std::vector<Point> &points, double tolerance) {
    hull.facets_found = true;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            for (size_t k = j + 1; k < n; ++k) {
                const Point &a = points[i];
                const Point &b = points[j];
                const Point &c = points[k];
                const Point u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const Point v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                Point nrm = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
                const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
                if (len < 1e-3) {
                    continue; // three points on a line fix no plane
                }
                for (double &x : nrm) {
                    x /= len;
                }
                const double d = nrm[0] * a[0] + nrm[1] * a[1] + nrm[2] * a[2];
                double above = 0.0;
                double below = 0.0;
                for (const Point &p : points) {
                    const double s = nrm[0] * p[0] + nrm[1] * p[1] + nrm[2] * p[2] - d;
                    above = std::max(above, s);
                    below = std::min(below, s);
                }
                if (above <= tolerance) {
                    hull.planes.push_back({nrm[0], nrm[1], nrm[2], d});
                }
                if (below >= -tolerance) {
                    hull.planes.push_back({-nrm[0], -nrm[1], -nrm[2], -d});
                }
            }
        }
    }
}

// The largest distance of `q` beyond a facet: at most 0 inside the hull.
inline double beyond(const Hull &hull, const Point &q) {
    double worst = -1e30;
    for (const std::array<double, 4> &p : hull.planes) {
        worst = std::max(worst, p[0] * q[0] + p[1] * q[1] + p[2] * q[2] - p[3]);
    }
    return worst;
}

// The contents of the leaf `p` reaches from `head`, front side where n.p >= d, and its
// distance to the nearest plane on the way. False when the walk meets a bad index.
inline bool leaf_at(const tessark::BSPData &data, int32_t head, const Point &p, int32_t &contents, double &nearest) {
    nearest = 1e30;
    int32_t index = head;
    for (size_t steps = 0; index >= 0; ++steps) {
        if (static_cast<size_t>(index) >= data.nodes.size() || steps > data.nodes.size()) {
            return false;
        }
        const tessark::BSPNode &node = data.nodes[static_cast<size_t>(index)];
        if (node.planenum < 0 || static_cast<size_t>(node.planenum) >= data.planes.size()) {
            return false;
        }
        const tessark::BSPPlane &plane = data.planes[static_cast<size_t>(node.planenum)];
        const double s = plane.normal[0] * p[0] + plane.normal[1] * p[1] + plane.normal[2] * p[2] - plane.dist;
        nearest = std::min(nearest, std::fabs(s));
        index = s >= 0 ? node.children[0] : node.children[1];
    }
    const size_t leaf = static_cast<size_t>(-1 - static_cast<int64_t>(index));
    if (leaf >= data.leafs.size()) {
        return false;
    }
    contents = data.leafs[leaf].contents;
    return true;
}

// The convex shapes among the children of `holder`, back in map units.
inline std::vector<std::vector<Point>> convex_shapes_of(godot::Node *holder, float scale) {
    std::vector<std::vector<Point>> out;
    for (int32_t i = 0; holder != nullptr && i < holder->get_child_count(); ++i) {
        auto *shape_node = godot::Object::cast_to<godot::CollisionShape3D>(holder->get_child(i));
        if (shape_node == nullptr) {
            continue;
        }
        const godot::Ref<godot::ConvexPolygonShape3D> shape = shape_node->get_shape();
        if (shape.is_null()) {
            continue;
        }
        std::vector<Point> points;
        for (const godot::Vector3 &v : shape->get_points()) {
            points.push_back({-v.x / scale, v.z / scale, v.y / scale}); // engine (-x, z, y)
        }
        out.push_back(std::move(points));
    }
    return out;
}

struct Tally {
    size_t filled = 0; // samples in collected leaves, found inside a shape
    size_t clear = 0;  // samples in other leaves, found inside none
};

// Shapes of model `model` (`collected` says which leaf contents they stand for):
// every point inside the model box grown by its one-unit closing margin and the solver's
// tolerance; random points of the model box in collected leaves inside some shape, in
// other leaves inside none. Points near a plane of their leaf's path are not judged.
inline void expect_shapes_fill_their_leaves(const tessark::BSPData &data, int32_t model,
                                            const std::vector<std::vector<Point>> &shapes,
                                            bool (*collected)(int32_t contents), size_t uniform_samples,
                                            size_t samples_per_shape, Tally &tally) {
    const tessark::BSPModel &record = data.models[static_cast<size_t>(model)];
    std::vector<Hull> hulls(shapes.size());
    for (size_t s = 0; s < shapes.size(); ++s) {
        Hull &h = hulls[s];
        h.lo = {1e30, 1e30, 1e30};
        h.hi = {-1e30, -1e30, -1e30};
        for (const Point &p : shapes[s]) {
            for (int a = 0; a < 3; ++a) {
                ASSERT_GE(p[a], record.mins[a] - 1.2) << "model " << model << " shape " << s;
                ASSERT_LE(p[a], record.maxs[a] + 1.2) << "model " << model << " shape " << s;
                h.lo[a] = std::min(h.lo[a], p[a]);
                h.hi[a] = std::max(h.hi[a], p[a]);
            }
        }
    }
    // A fixed seed per model: the same points on every run.
    std::mt19937 random(static_cast<uint32_t>(1000003u * static_cast<uint32_t>(model) + 17u));
    auto sample_in = [&](const double lo[3], const double hi[3]) {
        Point q;
        for (int a = 0; a < 3; ++a) {
            q[static_cast<size_t>(a)] = std::uniform_real_distribution<double>(lo[a], hi[a])(random);
        }
        return q;
    };
    std::vector<Point> samples;
    const double box_lo[3] = {record.mins[0], record.mins[1], record.mins[2]};
    const double box_hi[3] = {record.maxs[0], record.maxs[1], record.maxs[2]};
    for (size_t i = 0; i < uniform_samples; ++i) {
        samples.push_back(sample_in(box_lo, box_hi));
    }
    // Around each shape as well, so that small cells are met.
    for (const Hull &h : hulls) {
        double lo[3];
        double hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::max(box_lo[a], h.lo[static_cast<size_t>(a)] - 8.0);
            hi[a] = std::min(box_hi[a], h.hi[static_cast<size_t>(a)] + 8.0);
        }
        if (lo[0] >= hi[0] || lo[1] >= hi[1] || lo[2] >= hi[2]) {
            continue;
        }
        for (size_t i = 0; i < samples_per_shape; ++i) {
            samples.push_back(sample_in(lo, hi));
        }
    }

    const double margin = 0.3;
    for (const Point &q : samples) {
        int32_t contents = 0;
        double nearest = 0.0;
        if (!leaf_at(data, record.headnode[0], q, contents, nearest) || nearest < 1.0) {
            continue;
        }
        const bool wanted = collected(contents);
        bool inside = false;
        for (size_t s = 0; s < hulls.size() && !inside; ++s) {
            Hull &h = hulls[s];
            bool in_box = true;
            for (int a = 0; a < 3; ++a) {
                in_box = in_box && q[static_cast<size_t>(a)] >= h.lo[static_cast<size_t>(a)] - margin &&
                         q[static_cast<size_t>(a)] <= h.hi[static_cast<size_t>(a)] + margin;
            }
            if (!in_box) {
                continue;
            }
            if (!h.facets_found) {
                find_facets(h, shapes[s], 0.2);
            }
            // Filled leaves may sit up to the margin outside a shape; clear ones must not
            // reach more than the margin into one.
            inside = beyond(h, q) <= (wanted ? margin : -margin);
        }
        const std::string where = "model " + std::to_string(model) + " point (" + std::to_string(q[0]) + ", " +
                                  std::to_string(q[1]) + ", " + std::to_string(q[2]) + ") in a leaf of contents " +
                                  std::to_string(contents);
        if (wanted) {
            EXPECT_TRUE(inside) << where << " is in no shape";
            tally.filled += inside ? 1 : 0;
        } else {
            EXPECT_FALSE(inside) << where << " is in a shape";
            tally.clear += inside ? 0 : 1;
        }
        if (::testing::Test::HasFailure()) {
            return; // one point tells enough
        }
    }
}

inline bool solid_or_water(int32_t contents) {
    return contents == tessark::CONTENTS_SOLID || contents == tessark::CONTENTS_WATER;
}

inline bool water(int32_t contents) { return contents == tessark::CONTENTS_WATER; }

} // namespace shapegeometry
