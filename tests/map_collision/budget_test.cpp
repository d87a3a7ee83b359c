#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <godot_cpp/classes/animatable_body3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/core/memory.hpp>

#include <cmath>

#include "map/map_collision.h"
#include "nodes/tessark_bsp.h"
#include "support/engine_log.h"
#include "support/face_map.h"
#include "support/fixtures.h"
#include "support/node_helpers.h"
#include "support/real_maps.h"

using namespace tessark;

// The convex budget is there for crafted trees: every model of the real maps, and the
// world's water, must stay far below the share of it their faces give them.
TEST(ConvexBudget, RealModelsUseASmallShareOfIt) {
    SKIP_WITHOUT_FIXTURES();
    double most_work = 0.0;
    double most_planes = 0.0;
    std::string where_work;
    std::string where_planes;
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        SCOPED_TRACE(map.path);
        ASSERT_TRUE(map.parsed);
        const BSPData &data = map.data();
        double map_work = 0.0;
        std::map<int32_t, size_t> faces;
        for (const ParsedFace &f : data.faces) {
            ++faces[f.model_index];
        }
        for (const auto &[m, count] : faces) {
            if (m < 0 || static_cast<size_t>(m) >= data.models.size()) {
                continue;
            }
            const ConvexBuildLimits limits = convex_limits_for_faces(count);
            std::vector<std::vector<CellVertex>> shapes;
            ConvexBuildStats stats;
            ASSERT_EQ(build_convex_shapes(data, m, m == 0 ? CONTENTS_WATER : 0, shapes, limits, &stats),
                      ConvexBuildStatus::ok)
                << "model " << m;
            const double work = static_cast<double>(stats.solver_work) / static_cast<double>(limits.max_solver_work);
            const double planes =
                static_cast<double>(stats.walk_planes) / static_cast<double>(limits.max_walk_planes);
            const std::string here = map.path.substr(map.path.rfind('/') + 1) + " model " + std::to_string(m) +
                                     " (" + std::to_string(count) + " faces)";
            map_work = std::max(map_work, work);
            if (work > most_work) {
                most_work = work;
                where_work = here;
            }
            if (planes > most_planes) {
                most_planes = planes;
                where_planes = here;
            }
        }
        std::printf("%s: at most %.1f %% of a model's solver work\n", map.path.c_str(), 100.0 * map_work);
    }
    std::printf("largest share of the convex budget: solver work %.1f %% (%s), walk planes %.1f %% (%s)\n",
                100.0 * most_work, where_work.c_str(), 100.0 * most_planes, where_planes.c_str());
    EXPECT_LT(most_work, 0.3);
    EXPECT_LT(most_planes, 0.3);
}

namespace {

// A world face and a brush-model face over one chain of `depth` slanted planes: every
// cell of the chain's last leaf needs them all, so with one face per model a deep chain
// is far beyond the model's budget and a chain of one plane well within it.
facemap::FaceMap chain_map(int depth, int32_t last_leaf_contents, bool brush_model) {
    facemap::FaceMap m;
    m.textures = {{"wall", 16, 16, {}, {}, 0}};
    m.texinfos = {facemap::texinfo(0)};
    m.planes.push_back(facemap::plane(0, 0, 1, 0));
    for (int i = 0; i < depth; ++i) {
        const float a = 0.05f * static_cast<float>(i);
        m.planes.push_back(facemap::plane(std::cos(a) * 0.6f, std::sin(a) * 0.6f, 0.8f, 10.0f));
        m.nodes.push_back(facemap::node(i + 1, facemap::leaf_child(1),
                                        static_cast<int16_t>(i + 1 < depth ? i + 1 : facemap::leaf_child(0))));
    }
    m.nodes[0].numfaces = 1; // the world's face, so that it is drawn
    m.add_polygon(facemap::square_z(0, 0, 32, 0), 0, 0);
    m.add_polygon(facemap::square_z(0, 0, 16, 8), 0, 0);
    m.leafs = {facemap::leaf(last_leaf_contents), facemap::leaf(CONTENTS_EMPTY)};
    m.models = {facemap::model(0, 0, 1), facemap::model(0, 1, brush_model ? 1 : 0)};
    for (tessark::BSPModel &model : m.models) {
        for (int a = 0; a < 3; ++a) {
            model.mins[a] = -64;
            model.maxs[a] = 64;
        }
    }
    m.entity_text = "{\"classname\" \"worldspawn\"}\n{\"classname\" \"func_wall\" \"model\" \"*1\"}\n";
    return m;
}

// The lines of a build, progress lines without their times.
std::vector<std::string> build_lines(godot::TessarkBSP *bsp, const facemap::FaceMap &m) {
    EXPECT_EQ(bsp->load_bsp_from_data(testsupport::packed(m.build())), godot::OK);
    testsupport::take_log();
    standin::clear_engine_messages();
    bsp->build_mesh();
    std::vector<std::string> lines;
    for (const standin::LogLine &l : testsupport::take_log()) {
        const size_t timed = l.text.find("ms (total ");
        lines.push_back((l.error ? "error: " : "") + (timed == std::string::npos ? l.text : l.text.substr(0, l.text.find(": "))));
    }
    EXPECT_TRUE(standin::engine_messages().empty());
    return lines;
}

godot::Node *child_named(godot::Node *parent, const std::string &name) {
    for (int32_t i = 0; parent != nullptr && i < parent->get_child_count(); ++i) {
        if (standin::to_utf8(godot::String(parent->get_child(i)->get_name())) == name) {
            return parent->get_child(i);
        }
    }
    return nullptr;
}

int32_t convex_shape_count(godot::Node *holder) {
    int32_t count = 0;
    for (int32_t i = 0; holder != nullptr && i < holder->get_child_count(); ++i) {
        const std::string name = standin::to_utf8(godot::String(holder->get_child(i)->get_name()));
        count += name.rfind("ConvexShape_", 0) == 0 ? 1 : 0;
    }
    return count;
}

} // namespace

// A model beyond its budget gets no convex shape at all, and the build says so in exactly
// one line naming the model; everything else is built as it would be within the budget.
TEST(ConvexBudget, AModelBeyondItGetsNoShapeAndOneLine) {
    standin::set_echo(false);
    struct Case {
        const char *what;
        int32_t contents;
        bool brush_model;
        const char *line;
    };
    const Case cases[] = {
        {"a solid brush model", CONTENTS_SOLID, true, "error: [Tessark] Convex collision too complex, not built: model 1"},
        {"the world's water", CONTENTS_WATER, false, "error: [Tessark] Convex collision too complex, not built: model 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        godot::TessarkBSP *within = memnew(godot::TessarkBSP);
        godot::TessarkBSP *beyond = memnew(godot::TessarkBSP);
        std::vector<std::string> expected = build_lines(within, chain_map(1, c.contents, c.brush_model));
        const std::vector<std::string> lines = build_lines(beyond, chain_map(60, c.contents, c.brush_model));
        // The line comes where the model's collision is made: right before the progress
        // line that ends the world's water or the brush models.
        const auto at = std::find(expected.begin(), expected.end(),
                                  c.brush_model ? "[Tessark] brush entity meshes + collision" : "[Tessark] water volumes");
        ASSERT_NE(at, expected.end());
        expected.insert(at, c.line);
        EXPECT_EQ(lines, expected);

        godot::Node *world = child_named(within, "worldspawn");
        godot::Node *holder = c.brush_model ? child_named(within, "func_wall_1") : child_named(world, "WaterVolumes");
        EXPECT_EQ(convex_shape_count(holder), 1);
        world = child_named(beyond, "worldspawn");
        ASSERT_NE(world, nullptr);
        if (c.brush_model) {
            godot::Node *body = child_named(beyond, "func_wall_1");
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(convex_shape_count(body), 0);
            EXPECT_EQ(int64_t(body->get_meta("bsp_model", -1)), 1); // it still carries its meshes
            godot::Node *volume = child_named(body, "Volume");
            ASSERT_NE(volume, nullptr);
            EXPECT_EQ(volume->get_child_count(), 0);
        } else {
            EXPECT_EQ(child_named(world, "WaterVolumes"), nullptr);
        }
        memdelete(within);
        memdelete(beyond);
    }
    standin::set_echo(true);
}
