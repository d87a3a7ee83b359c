/*
 * Runs the collision code over the real map fixtures and checks rules that must hold whatever the
 * map contains. The tests skip without fixtures, then take the parsed maps from
 * testsupport::real_maps() one by one. The first two group faces by model: one checks the corners
 * of the finished convex shapes, the other solves cells with and without the planes that
 * contributing_planes drops. The third builds the world's triangle body under a fresh node and
 * reads it back through the engine classes. An ASSERT that fails leaves its test at once, so later
 * maps then go unchecked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/concave_polygon_shape3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/core/memory.hpp>

#include "map/map_collision.h"
#include "nodes/map_collision_nodes.h"
#include "parsers/bsp_parser.h"
#include "support/engine_log.h"
#include "support/fixtures.h"
#include "support/real_maps.h"

using namespace tessark;

namespace {

// The steady clock cannot be set back while a map is being measured, so the difference is never
// negative.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Models that own parsed faces, as the build makes nodes only for them.
std::map<int32_t, std::vector<int32_t>> faces_by_model(const BSPData &data) {
    // An ordered map gives the models in rising order. The key is copied from the face unchecked,
    // so callers must test it against data.models before they index with it.
    std::map<int32_t, std::vector<int32_t>> out;
    for (size_t i = 0; i < data.faces.size(); ++i) {
        out[data.faces[i].model_index].push_back(static_cast<int32_t>(i));
    }
    return out;
}

} // namespace

// The convex shapes of every brush model and the world's water cells: finite corners
// inside the grown model box, at least four per shape, within the limits.
TEST(CollisionRealMaps, ConvexShapesAreFiniteAndInsideTheGrownModelBoxes) {
    SKIP_WITHOUT_FIXTURES();
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        const std::string &path = map.path;
        SCOPED_TRACE(path);
        ASSERT_TRUE(map.parsed);
        const BSPData &data = map.data();
        const auto start = std::chrono::steady_clock::now();
        size_t brush_shapes = 0;
        size_t brush_models = 0;
        size_t most_shapes = 0;
        size_t water_shapes = 0;
        ConvexBuildStats totals;
        for (const auto &entry : faces_by_model(data)) {
            const int32_t m = entry.first;
            // The sign is tested first, because a negative index cast to size_t would become a
            // huge number.
            if (m < 0 || static_cast<size_t>(m) >= data.models.size()) {
                continue;
            }
            const BSPModel &model = data.models[static_cast<size_t>(m)];
            // A list of one value, so the body runs once per model: the world asks for its water
            // cells, any other model passes 0.
            for (const int32_t filter : {m == 0 ? CONTENTS_WATER : 0}) {
                std::vector<std::vector<CellVertex>> shapes;
                ConvexBuildStats stats;
                // The limits grow out of the model's own face count, and a model that ends with
                // any status but ok fails here.
                ASSERT_EQ(build_convex_shapes(data, m, filter, shapes, convex_limits_for_faces(entry.second.size()),
                                              &stats),
                          ConvexBuildStatus::ok)
                    << "model " << m;
                totals.cells += stats.cells;
                totals.walk_planes += stats.walk_planes;
                totals.solved_planes += stats.solved_planes;
                totals.solver_work += stats.solver_work;
                for (const std::vector<CellVertex> &corners : shapes) {
                    // Fewer than four corners cannot enclose a volume.
                    ASSERT_GE(corners.size(), 4u);
                    for (const CellVertex &v : corners) {
                        for (int a = 0; a < 3; ++a) {
                            ASSERT_TRUE(std::isfinite(v.tk[a]));
                            // Corners are compared in map units with the unscaled model box. Cells
                            // may reach CELL_BOX_GROWTH beyond it, and EPSILON leaves room for
                            // rounding in the solver.
                            ASSERT_GE(v.tk[a], model.mins[a] - CELL_BOX_GROWTH - EPSILON) << "model " << m;
                            ASSERT_LE(v.tk[a], model.maxs[a] + CELL_BOX_GROWTH + EPSILON) << "model " << m;
                        }
                    }
                }
                if (m == 0) {
                    water_shapes = shapes.size();
                } else {
                    ++brush_models;
                    brush_shapes += shapes.size();
                    most_shapes = std::max(most_shapes, shapes.size());
                }
            }
        }
        // The time counts from before the faces were grouped, so it includes the checks above as
        // well as the building.
        std::printf("%s: %zu water shapes; %zu brush models with %zu shapes (at most %zu); %zu cells, %zu walk "
                    "planes, %zu solved planes, solver work %llu; %.3f s\n",
                    path.c_str(), water_shapes, brush_models, brush_shapes, most_shapes, totals.cells,
                    totals.walk_planes, totals.solved_planes, static_cast<unsigned long long>(totals.solver_work),
                    seconds_since(start));
    }
}

// On every cell of the real maps that is small enough to solve in full, the planes left
// out change no corner.
TEST(CollisionRealMaps, LeavingOutClearPlanesChangesNoCorner) {
    SKIP_WITHOUT_FIXTURES();
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        const std::string &path = map.path;
        SCOPED_TRACE(path);
        ASSERT_TRUE(map.parsed);
        const BSPData &data = map.data();
        size_t compared = 0;
        for (const auto &entry : faces_by_model(data)) {
            const int32_t m = entry.first;
            if (m < 0 || static_cast<size_t>(m) >= data.models.size()) {
                continue;
            }
            const BSPModel &model = data.models[static_cast<size_t>(m)];
            // Both contents are tried on every model, so this covers more cells than the shapes of
            // the test above, where the world is asked for water alone.
            for (const int32_t contents : {CONTENTS_SOLID, CONTENTS_WATER}) {
                std::vector<HullPlane> stack;
                std::vector<ConvexCell> cells;
                ASSERT_TRUE(walk_bsp_tree(data.nodes, data.leafs, data.planes, model.headnode[0], stack, cells, contents));
                for (ConvexCell &cell : cells) {
                    // The 40 is counted before the six box planes are added, so up to 46 planes
                    // are solved. At most 4001 cells are compared per map; past that the loop goes
                    // on without solving, and the trees of the remaining models are still walked
                    // and checked.
                    if (cell.planes.size() > 40 || compared > 4000) {
                        continue;
                    }
                    const float g = CELL_BOX_GROWTH;
                    // Each plane keeps the side n.p <= d. For a lower side the normal is negated:
                    // with mins[0] = -64 and g = 1, d is 65, and -x <= 65 means x >= -65.
                    const HullPlane box[6] = {
                        {{1, 0, 0}, model.maxs[0] + g}, {{-1, 0, 0}, g - model.mins[0]},
                        {{0, 1, 0}, model.maxs[1] + g}, {{0, -1, 0}, g - model.mins[1]},
                        {{0, 0, 1}, model.maxs[2] + g}, {{0, 0, -1}, g - model.mins[2]},
                    };
                    // A leaf at the edge of the tree can be open on one side. The box closes it,
                    // and must be added before both solves so that they start from the same
                    // planes.
                    cell.planes.insert(cell.planes.end(), box, box + 6);
                    bool empty = false;
                    const std::vector<HullPlane> kept = contributing_planes(cell.planes, empty);
                    const std::vector<CellVertex> all = compute_cell_vertices(cell.planes, EPSILON);
                    if (empty) {
                        // A cell reported as empty must have no corners in the full solve either.
                        EXPECT_TRUE(all.empty());
                    } else {
                        const std::vector<CellVertex> fewer = compute_cell_vertices(kept, EPSILON);
                        // Equal sizes are required first, as the loop below indexes both lists
                        // with the same i.
                        ASSERT_EQ(fewer.size(), all.size()) << "model " << m;
                        for (size_t i = 0; i < all.size(); ++i) {
                            for (int a = 0; a < 3; ++a) {
                                // The comparison is exact and by position, so leaving planes out
                                // may neither shift a corner by a rounding step nor change the
                                // order of the corners.
                                ASSERT_EQ(fewer[i].tk[a], all[i].tk[a]) << "model " << m;
                            }
                        }
                    }
                    ++compared;
                }
            }
        }
        std::printf("%s: %zu cells compared\n", path.c_str(), compared);
    }
}

// The world's triangle body of every real map: finite corners, whole triangles.
TEST(CollisionRealMaps, WorldTriangleBodiesAreFinite) {
    SKIP_WITHOUT_FIXTURES();
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        const std::string &path = map.path;
        SCOPED_TRACE(path);
        ASSERT_TRUE(map.parsed);
        const BSPData &data = map.data();
        godot::Node3D *root = memnew(godot::Node3D);
        // Throws away lines logged earlier, so that the log taken after the build holds that
        // build's lines alone.
        testsupport::take_log();
        const auto start = std::chrono::steady_clock::now();
        add_triangle_body(root, data, 0, 0, "WorldCollision", 1, 0.025f);
        // Read before the log and the shape are examined, so the figure covers the build alone.
        const double seconds = seconds_since(start);
        const std::vector<standin::LogLine> log = testsupport::take_log();
        bool world_collides = false;
        for (const ParsedFace &f : data.faces) {
            // Works out from the faces whether a body is due: one world face with three or more
            // vertices that collides is enough.
            world_collides = world_collides || (f.model_index == 0 && f.vertices.size() >= 3 && face_collides_as_world(f));
        }
        if (!world_collides) {
            // A world without such a face must get no body at all, not an empty one.
            EXPECT_EQ(root->get_child_count(), 0);
            memdelete(root);
            continue;
        }
        ASSERT_EQ(root->get_child_count(), 1);
        // The build must log exactly one line, which is printed below as the map's summary.
        ASSERT_EQ(log.size(), 1u);
        // The body is the child of root, and its first child holds the shape.
        const godot::CollisionShape3D *shape_node =
            godot::Object::cast_to<godot::CollisionShape3D>(root->get_child(0)->get_child(0));
        ASSERT_NE(shape_node, nullptr);
        const godot::Ref<godot::ConcavePolygonShape3D> shape = shape_node->get_shape();
        const godot::PackedVector3Array faces = shape->get_faces();
        // The array holds three points per triangle with no index list, so a remainder would mean
        // a broken triangle.
        EXPECT_EQ(faces.size() % 3, 0);
        for (const godot::Vector3 &p : faces) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
        std::printf("%s: %s; %.3f s\n", path.c_str(), log[0].text.c_str(), seconds);
        // Nodes are not reference counted, so root has to be freed by hand before the next map;
        // its children go with it.
        memdelete(root);
    }
}
