/*
 * Drives a TessarkBSP node through its public calls: it loads maps from files and from bytes, then
 * reads back the leaf count, the scale, the lightstyle mode and the leaf under a point. The log is
 * part of the result. SetUp empties it, and take_log hands over the lines written since and clears
 * them, so a count of one line covers just the step before it.
 */
#include <gtest/gtest.h>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <algorithm>
#include <cstring>
#include <string>

#include "nodes/map_coordinates.h"
#include "nodes/tessark_bsp.h"
#include "support/bad_numbers.h"
#include "support/engine_log.h"
#include "support/fixtures.h"
#include "support/map_writer.h"
#include "support/node_helpers.h"
#include "support/small_maps.h"

using godot::Error;
using godot::PackedByteArray;
using godot::String;
using godot::TessarkBSP;
using namespace tessark;
using testsupport::Bytes;
using testsupport::MapWriter;
using testsupport::packed;
using testsupport::path_string;

namespace {

// A map with the given number of leaves and two entities.
Bytes small_map(size_t leaves) {
    std::vector<BSPLeaf> leaf_records(leaves);
    // The argument is the format version: 30 loads, while 31 is refused in RefusedFileDropsTheMap.
    return MapWriter(30)
        .records(LUMP_LEAFS, leaf_records)
        .entities("{\"classname\" \"worldspawn\"}\n{\"classname\" \"light\"}\n")
        .build();
}

class MapNode : public ::testing::Test {
protected:
    void SetUp() override {
        node = memnew(TessarkBSP);
        standin::clear_log();
    }
    void TearDown() override { memdelete(node); }

    TessarkBSP *node = nullptr;
};

} // namespace

TEST_F(MapNode, LoadsAFileAndWritesTheLoadedLine) {
    const std::string path = testsupport::write_temp_file("two_entities.bsp", small_map(3));
    EXPECT_EQ(node->load_bsp(path_string(path)), godot::OK);
    EXPECT_EQ(node->get_leaf_count(), 3);
    const auto lines = testsupport::take_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].error);
    // No face records are written by small_map, hence 0 faces; both entity blocks count,
    // worldspawn included.
    EXPECT_EQ(lines[0].text, "[Tessark] Loaded BSP: " + path + " (0 faces, 2 entities)");
}

TEST_F(MapNode, MissingFileKeepsTheEarlierMap) {
    // A load from bytes logs nothing, so the single line counted below comes from the failed open.
    ASSERT_EQ(node->load_bsp_from_data(packed(small_map(5))), godot::OK);
    const std::string missing = testsupport::fixtures_dir() + "/no/such/map.bsp";
    EXPECT_EQ(node->load_bsp(path_string(missing)), godot::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(node->get_leaf_count(), 5);
    const auto lines = testsupport::take_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].error);
    EXPECT_EQ(lines[0].text, "[Tessark] Cannot open BSP file: " + missing);
}

TEST_F(MapNode, RefusedFileDropsTheMap) {
    ASSERT_EQ(node->load_bsp_from_data(packed(small_map(5))), godot::OK);
    struct Case {
        const char *name;
        Bytes bytes;
    } cases[] = {{"empty.bsp", {}}, {"short.bsp", Bytes(123, 0)}, {"version31.bsp", MapWriter(31).build()}};
    for (const Case &c : cases) {
        const std::string path = testsupport::write_temp_file(c.name, c.bytes);
        EXPECT_EQ(node->load_bsp(path_string(path)), godot::ERR_PARSE_ERROR) << c.name;
        EXPECT_EQ(node->get_leaf_count(), 0) << c.name;
        const auto lines = testsupport::take_log();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_TRUE(lines[0].error);
        EXPECT_EQ(lines[0].text, "[Tessark] Failed to parse BSP file: " + path);
    }
}

TEST_F(MapNode, LoadingBytesWritesNoLine) {
    ASSERT_EQ(node->load_bsp_from_data(packed(small_map(4))), godot::OK);
    // An empty array is turned away with the loaded map untouched, so its 4 leaves stay. The 40
    // zero bytes fail as a parse error instead, and that leaves the node empty.
    EXPECT_EQ(node->load_bsp_from_data(PackedByteArray()), godot::ERR_INVALID_DATA);
    EXPECT_EQ(node->get_leaf_count(), 4);
    EXPECT_EQ(node->load_bsp_from_data(packed(Bytes(40, 0))), godot::ERR_PARSE_ERROR);
    EXPECT_EQ(node->get_leaf_count(), 0);
    EXPECT_TRUE(testsupport::take_log().empty());
}

TEST_F(MapNode, PropertiesKeepWhatIsSet) {
    EXPECT_FLOAT_EQ(node->get_scale_factor(), 0.025f);
    EXPECT_TRUE(node->get_shader_lightstyles());
    for (float scale : {1.0f, -2.5f}) {
        node->set_scale_factor(scale);
        EXPECT_EQ(node->get_scale_factor(), scale);
    }
    node->set_shader_lightstyles(false);
    EXPECT_FALSE(node->get_shader_lightstyles());
    // A load resets neither.
    ASSERT_EQ(node->load_bsp_from_data(packed(small_map(1))), godot::OK);
    EXPECT_EQ(node->get_scale_factor(), -2.5f);
    EXPECT_FALSE(node->get_shader_lightstyles());
}

// Not-a-number, an infinity or zero would spoil every position of a build and every query;
// such a value is refused with one error line naming it and the scale that stays.
TEST_F(MapNode, ScaleFactorRefusesValuesThatAreNotFiniteOrZero) {
    for (float good : testsupport::usable_scales()) {
        node->set_scale_factor(good);
        EXPECT_EQ(node->get_scale_factor(), good);
        for (const testsupport::NumberCase &bad : testsupport::not_finite_or_zero()) {
            SCOPED_TRACE(bad.text);
            node->set_scale_factor(bad.value);
            EXPECT_EQ(node->get_scale_factor(), good);
            const auto lines = testsupport::take_log();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].error);
            // Spells each usable scale as the log prints it. Whatever is not matched falls through
            // to 1e+30, so a new entry in usable_scales needs its own branch here.
            const std::string kept = good == 0.025f ? "0.025" : good == -2.5f ? "-2.5" : good == 1e-30f ? "1e-30" : "1e+30";
            EXPECT_EQ(lines[0].text, "[Tessark] scale_factor must be finite and not 0, got " + bad.text + ": kept " + kept);
        }
    }
    EXPECT_TRUE(testsupport::take_log().empty());
    // Queries go on at the kept scale: a zero would have put every point in one leaf.
    ASSERT_EQ(node->load_bsp_from_data(packed(testsupport::build_map(testsupport::quadrant_map()))), godot::OK);
    // The refused 0 has to leave 0.5 in force, because the points below are converted with 0.5 and
    // the node must undo that with the same scale. Source (-10, 5, 0) becomes engine (5, 0, 2.5)
    // and has to land in leaf 2.
    node->set_scale_factor(0.5f);
    node->set_scale_factor(0.0f);
    EXPECT_EQ(node->get_scale_factor(), 0.5f);
    EXPECT_EQ(node->point_to_leaf(source_point_to_engine(10, 0, 0, 0.5f)), 1);
    EXPECT_EQ(node->point_to_leaf(source_point_to_engine(-10, 5, 0, 0.5f)), 2);
    EXPECT_EQ(node->point_to_leaf(source_point_to_engine(-10, -5, 0, 0.5f)), 3);
}

TEST(MapNodeStatic, PipelineIdIsFixedLowerCaseHex) {
    const String id = TessarkBSP::get_pipeline_id();
    const std::string text = standin::to_utf8(id);
    EXPECT_EQ(text.size(), 16u);
    // The search gives npos only if no character lies outside the set, so a capital letter or a
    // prefix such as 0x fails as well.
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    EXPECT_EQ(standin::to_utf8(TessarkBSP::get_pipeline_id()), text);
}

TEST(MapCoordinates, SourceAndEngineRoundTrip) {
    // Engine x is -X * scale, y is Z * scale and z is Y * scale: -100 * 0.025 = -2.5, 300 * 0.025
    // = 7.5, 200 * 0.025 = 5.
    const godot::Vector3 engine = source_point_to_engine(100.0f, 200.0f, 300.0f, 0.025f);
    EXPECT_FLOAT_EQ(engine.x, -2.5f);
    EXPECT_FLOAT_EQ(engine.y, 7.5f);
    EXPECT_FLOAT_EQ(engine.z, 5.0f);
    float back[3];
    engine_point_to_source(engine, 0.025f, back);
    EXPECT_FLOAT_EQ(back[0], 100.0f);
    EXPECT_FLOAT_EQ(back[1], 200.0f);
    EXPECT_FLOAT_EQ(back[2], 300.0f);

    // The direction map is a rotation: x' . (y' x z') = +1 keeps polygon winding.
    const godot::Vector3 ex = source_direction_to_engine(1, 0, 0);
    const godot::Vector3 ey = source_direction_to_engine(0, 1, 0);
    const godot::Vector3 ez = source_direction_to_engine(0, 0, 1);
    // With the axes of the point map, ex is (-1, 0, 0), ey is (0, 0, 1) and ez is (0, 1, 0). The
    // cross product of ey and ez is (-1, 0, 0), and its dot product with ex is +1; a mirrored map
    // would give -1.
    EXPECT_FLOAT_EQ(ex.dot(ey.cross(ez)), 1.0f);
    float dir[3];
    engine_direction_to_source(source_direction_to_engine(0.25f, -0.5f, 2.0f), dir);
    EXPECT_FLOAT_EQ(dir[0], 0.25f);
    EXPECT_FLOAT_EQ(dir[1], -0.5f);
    EXPECT_FLOAT_EQ(dir[2], 2.0f);
}

TEST(MapNodeRealMaps, EveryRealMapLoads) {
    SKIP_WITHOUT_FIXTURES();
    const auto maps = testsupport::fixture_files("maps", ".bsp");
    // With an empty list the loop would pass without having checked a map.
    ASSERT_FALSE(maps.empty());
    for (const std::string &path : maps) {
        TessarkBSP *node = memnew(TessarkBSP);
        standin::clear_log();
        EXPECT_EQ(node->load_bsp(path_string(path)), godot::OK) << path;
        const auto lines = testsupport::take_log();
        ASSERT_FALSE(lines.empty()) << path;
        // Searching backwards from position 0 makes this a test of how the line starts. The counts
        // after the bracket differ from map to map and are left out.
        EXPECT_EQ(lines.back().text.rfind("[Tessark] Loaded BSP: " + path + " (", 0), 0u) << lines.back().text;
        const Bytes bytes = testsupport::read_file(path);
        BSPHeader header;
        std::memcpy(&header, bytes.data(), sizeof(header));
        // The expected count comes from the raw file, independent of the loader: lump length over
        // record size, with a negative length taken as 0 and a partial last record dropped.
        EXPECT_EQ(node->get_leaf_count(),
                  std::max(0, header.lumps[LUMP_LEAFS].filelen) / static_cast<int32_t>(sizeof(BSPLeaf)))
            << path;
        memdelete(node);
    }
}
