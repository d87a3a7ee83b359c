// Inputs that the fuzz targets (fuzz/) once found to crash, hang or exhaust the host,
// each rebuilt in its smallest form with the format writers.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <standin/inspect.hpp>

#include "bsp_hull/hull_maps.h"
#include "map/hull_mesh.h"
#include "map/light_grid.h"
#include "nodes/tessark_bsp.h"
#include "parsers/bsp_parser.h"
#include "support/map_writer.h"
#include "support/node_helpers.h"
#include "support/small_maps.h"

using namespace tessark;
using testsupport::Bytes;

namespace {

// A lit map whose world box is a needle `height` units tall, inverted across by more than
// a cell so that a 64-unit light grid has a single cell per layer and very many layers.
Bytes needle_map(float height) {
    BSPModel world = testsupport::make_world(0);
    world.mins[0] = world.mins[1] = 100.0f;
    world.maxs[0] = world.maxs[1] = 0.0f;
    world.mins[2] = -height / 2;
    world.maxs[2] = height / 2;
    const std::vector<BSPPlane> planes = {testsupport::make_plane(1, 0, 0, 0)};
    const std::vector<BSPNode> nodes = {testsupport::make_node(0, testsupport::leaf_child(1), testsupport::leaf_child(0))};
    const std::vector<BSPLeaf> leafs = {testsupport::make_leaf(CONTENTS_SOLID), testsupport::make_leaf(CONTENTS_EMPTY)};
    testsupport::MapWriter writer;
    writer.records(LUMP_PLANES, planes).records(LUMP_NODES, nodes).records(LUMP_LEAFS, leafs);
    writer.records(LUMP_MODELS, std::vector<BSPModel>{world}).lump(LUMP_LIGHTING, Bytes(75, 128));
    return writer.build();
}

// Found by fuzz_bsp_node: a 4 KB map asked the light grid for 1 x 2 x 840935 cells, under
// the cell limit, and the bake made six images per layer (five million) until the host
// ran out of memory. Layers now count against the limit; this needle has 800002 cells.
TEST(FuzzRegressions, LightGridRefusesAGridOfMillionsOfThinLayers) {
    const Bytes bytes = needle_map(64.0f * 800000.0f);
    BSPParser parser;
    ASSERT_TRUE(parser.parse(bytes.data(), bytes.size()));
    float mins[3];
    int32_t dims[3];
    EXPECT_FALSE(light_grid_dims(parser.get_data(), 64.0f, LightGridLimits().max_bytes, mins, dims));
    LightGridVolumes grid;
    EXPECT_EQ(bake_light_grid_volumes(parser.get_data(), 64.0f, grid), LightGridStatus::too_much_memory);

    standin::set_echo(false);
    godot::Time::get_singleton(); // the engine clock lives as long as the process
    const size_t objects_before = standin::live_object_count();
    godot::TessarkBSP *map = memnew(godot::TessarkBSP);
    ASSERT_EQ(map->load_bsp_from_data(testsupport::packed(bytes)), godot::OK);
    EXPECT_TRUE(map->bake_light_grid(64.0f).is_empty());
    memdelete(map);
    EXPECT_EQ(standin::live_object_count(), objects_before);
    standin::set_echo(true);
}

// The same needle, short enough that its layers fit, still bakes one image per layer.
TEST(FuzzRegressions, LightGridStillBakesANeedleOfFewLayers) {
    const Bytes bytes = needle_map(64.0f * 100.0f);
    BSPParser parser;
    ASSERT_TRUE(parser.parse(bytes.data(), bytes.size()));
    float mins[3];
    int32_t dims[3];
    ASSERT_TRUE(light_grid_dims(parser.get_data(), 64.0f, LightGridLimits().max_bytes, mins, dims));
    EXPECT_EQ(dims[0], 1);
    EXPECT_EQ(dims[1], 1);
    EXPECT_EQ(dims[2], 102);
}

// Found by fuzz_bsp_node: a 12 KB map whose clip tree loops spent the whole clip budget
// (64 million clips, over a minute under the sanitizers) on hulls of 13 cells, as every
// face of a cell that met the loop went round it 8192 times before counting as solid. A
// face now gives up past the depth where the cell walk stops. Here the cell x < 0 has its
// face on x = 0 sent round the loop A -> B -> A where y >= 0, and open space where y < 0.
TEST(FuzzRegressions, HullFacesGoRoundALoopingClipTreeOnlyAsDeepAsCellsLie) {
    hulltest::HullMap map;
    map.node(0, 0, 1, hulltest::SOLID);      // A: x >= 0 on to B, solid behind
    map.node(1, 0, 0, hulltest::EMPTY);      // B: y >= 0 back to A, open behind
    const float mins[3] = {-16, -16, -16};
    const float maxs[3] = {16, 16, 16};
    map.model(mins, maxs, 0);
    const BSPData data = map.parsed();

    std::vector<ClipV3> out;
    HullMeshStats stats;
    ASSERT_EQ(build_hull_triangles(data, 0, 1, out, HullMeshLimits(), &stats), HullMeshStatus::ok);
    EXPECT_EQ(stats.cells, 1u);
    EXPECT_LE(stats.clips, static_cast<uint64_t>(2 * CLIP_MAX_FACE_STEPS)) << "one face on the loop, a few clips more";
    // The open half of the face on x = 0, two triangles; the looping half counts as solid.
    ASSERT_EQ(out.size(), 6u);
    for (const ClipV3 &p : out) {
        EXPECT_FLOAT_EQ(p.x, 0.0f);
        EXPECT_LE(p.y, CLIP_ON_EPS);
    }
}

} // namespace
