#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "bsp_hull/mesh_checks.h"
#include "nodes/tessark_bsp.h"
#include "support/engine_log.h"
#include "support/node_helpers.h"
#include "map/hull_mesh.h"
#include "parsers/bsp_parser.h"
#include "support/fixtures.h"
#include "support/real_maps.h"

using namespace tessark;

// Every hull of every model of the real maps: a closed surface (cut open only on the
// planes of the grown model box, where the solid runs on beyond it), wound consistently,
// finite, and inside that box.
TEST(HullRealMaps, EveryHullIsClosedFiniteAndInsideTheGrownBox) {
    SKIP_WITHOUT_FIXTURES();
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        const std::string &path = map.path;
        SCOPED_TRACE(path);
        ASSERT_TRUE(map.parsed);
        const BSPData &data = map.data();
        size_t total = 0;
        for (size_t m = 0; m < data.models.size(); ++m) {
            const BSPModel &model = data.models[m];
            const hulltest::Box box = {{model.mins[0] - 64, model.mins[1] - 64, model.mins[2] - 64},
                                       {model.maxs[0] + 64, model.maxs[1] + 64, model.maxs[2] + 64}};
            for (int hull = 1; hull <= 3; ++hull) {
                std::vector<ClipV3> tris;
                const HullMeshStatus status = build_hull_triangles(data, static_cast<int>(m), hull, tris);
                if (data.clipnodes.empty() || model.headnode[hull] < 0) {
                    EXPECT_EQ(status, HullMeshStatus::refused);
                    continue;
                }
                ASSERT_EQ(status, HullMeshStatus::ok) << "model " << m << " hull " << hull;
                ASSERT_EQ(tris.size() % 3, 0u);
                total += tris.size() / 3;
                for (const ClipV3 &p : tris) {
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
                    for (int axis = 0; axis < 3; ++axis) {
                        ASSERT_GE(hulltest::coord(p, axis), box.mn[axis] - 0.1f) << "model " << m << " hull " << hull;
                        ASSERT_LE(hulltest::coord(p, axis), box.mx[axis] + 0.1f) << "model " << m << " hull " << hull;
                    }
                }
                // Cells thinner than single precision resolves can leave pinholes of a unit
                // or so in the largest hulls; anything more is a real gap.
                EXPECT_LE(hulltest::open_edges(tris, box, 0.25f), tris.size() / 3 / 2000)
                    << "model " << m << " hull " << hull << " (" << tris.size() / 3 << " triangles)";
            }
        }
        std::printf("%s: %zu hull triangles over %zu models\n", path.c_str(), total, data.models.size());
    }
}

// A server that keeps only the reduced blob draws the same hulls.
TEST(HullRealMaps, TheReducedBlobGivesTheSameMeshes) {
    SKIP_WITHOUT_FIXTURES();
    for (const std::string &path : testsupport::fixture_files("maps", ".bsp")) {
        SCOPED_TRACE(path);
        godot::TessarkBSP *full = memnew(godot::TessarkBSP);
        godot::TessarkBSP *reduced = memnew(godot::TessarkBSP);
        ASSERT_EQ(full->load_bsp_from_data(testsupport::packed(testsupport::read_file(path))), godot::OK);
        const godot::PackedByteArray blob = full->get_bsp_blob();
        if (!blob.is_empty()) {
            ASSERT_EQ(reduced->load_bsp_from_data(blob), godot::OK);
            for (int hull = 1; hull <= 3; ++hull) {
                EXPECT_TRUE(full->get_hull_mesh(0, hull) == reduced->get_hull_mesh(0, hull)) << "hull " << hull;
            }
        }
        memdelete(reduced);
        memdelete(full);
    }
    testsupport::take_log();
}
