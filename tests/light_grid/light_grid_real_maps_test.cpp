#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/vector3i.hpp>

#include "map/light_grid.h"
#include "nodes/tessark_bsp.h"
#include "parsers/bsp_parser.h"
#include "support/engine_log.h"
#include "support/fixtures.h"
#include "support/real_maps.h"
#include "support/node_helpers.h"

using namespace tessark;

namespace {

constexpr float CELL = 64.0f;

int32_t expected_dim(float lo, float hi) {
    const float count = std::ceil(((hi + CELL) - (lo - CELL)) / CELL);
    return count >= 1.0f ? static_cast<int32_t>(count) : 1;
}

} // namespace

// Every real map with lighting bakes a grid of the documented size whose every cell is
// either traced or solid; the map node hands it out as six stacks of layer images.
TEST(LightGridRealMaps, GridsHaveTheDocumentedShape) {
    SKIP_WITHOUT_FIXTURES();
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        const std::string &path = map.path;
        SCOPED_TRACE(path);
        const testsupport::Bytes &bytes = map.bytes;
        ASSERT_TRUE(map.parsed);
        const BSPData &data = map.data();
        LightGridVolumes grid;
        const auto start = std::chrono::steady_clock::now();
        const LightGridStatus status = bake_light_grid_volumes(data, CELL, grid);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (data.models.empty() || data.lighting.empty()) {
            EXPECT_EQ(status, LightGridStatus::no_map);
            continue;
        }
        ASSERT_EQ(status, LightGridStatus::ok);
        const BSPModel &world = data.models[0];
        int64_t cells = 1;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(grid.dims[i], expected_dim(world.mins[i], world.maxs[i])) << "axis " << i;
            EXPECT_FLOAT_EQ(grid.mins[i], world.mins[i] - CELL);
            cells *= grid.dims[i];
        }
        EXPECT_EQ(grid.counts.traced + grid.counts.solid, cells);
        EXPECT_GT(grid.counts.traced, 0);
        EXPECT_LE(grid.counts.filled, grid.counts.solid);
        size_t lit_bytes = 0;
        for (const std::vector<uint8_t> &v : grid.volumes) {
            ASSERT_EQ(v.size(), static_cast<size_t>(cells) * 3);
            for (uint8_t b : v) {
                lit_bytes += b != 0;
            }
        }
        bool lit_world_face = false;
        for (const ParsedFace &f : data.faces) {
            lit_world_face |= f.model_index == 0 && f.lightmap_offset >= 0;
        }
        // Maps whose world faces all name textures they do not hold keep no world face
        // (the reader drops them as tool faces): their rays meet nothing and stay black.
        EXPECT_EQ(lit_bytes > 0, lit_world_face);
        std::printf("%s: %dx%dx%d cells, %d traced, %d solid, %d sunlit, %d filled, %.0f ms\n", path.c_str(),
                    grid.dims[0], grid.dims[1], grid.dims[2], grid.counts.traced, grid.counts.solid,
                    grid.counts.sunlit, grid.counts.filled, ms);

        godot::TessarkBSP *node = memnew(godot::TessarkBSP);
        ASSERT_EQ(node->load_bsp_from_data(testsupport::packed(bytes)), godot::OK);
        const godot::Dictionary d = node->bake_light_grid(CELL);
        EXPECT_EQ(godot::Vector3i(d["grid_dims"]), godot::Vector3i(grid.dims[0], grid.dims[2], grid.dims[1]));
        const godot::Vector3 origin = d["grid_origin"];
        EXPECT_TRUE(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z));
        const godot::Array slices = d["dir_slices"];
        ASSERT_EQ(slices.size(), 6);
        for (int k = 0; k < 6; ++k) {
            const godot::Array layers = slices[k];
            ASSERT_EQ(layers.size(), grid.dims[2]);
            for (int64_t z = 0; z < layers.size(); ++z) {
                const godot::Ref<godot::Image> image = layers[z];
                ASSERT_TRUE(image.is_valid());
                ASSERT_EQ(image->get_width(), grid.dims[0]);
                ASSERT_EQ(image->get_height(), grid.dims[1]);
                ASSERT_EQ(image->get_format(), godot::Image::FORMAT_RGB8);
            }
        }
        memdelete(node);
        testsupport::take_log();
    }
}

// The largest real map bakes at a 32-unit cell within the default bounds (its grid digest
// test bakes it), and a cell size far below that is refused by its memory alone, before
// anything is allocated or traced, with one error line.
TEST(LightGridRealMaps, FineCellsFitTheBoundAndTinyOnesDoNot) {
    SKIP_WITHOUT_FIXTURES();
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        if (map.path.find("v30_e3m4.bsp") == std::string::npos) {
            continue;
        }
        const uint64_t budget = LightGridLimits().max_bytes;
        float mins[3];
        int32_t dims[3];
        ASSERT_TRUE(light_grid_dims(map.data(), 32.0f, budget, mins, dims));
        EXPECT_EQ(godot::Vector3i(dims[0], dims[1], dims[2]), godot::Vector3i(208, 165, 76));
        EXPECT_LT(light_grid_bytes(dims), budget / 2);
        EXPECT_FALSE(light_grid_dims(map.data(), 16.0f, budget, mins, dims));

        godot::TessarkBSP *node = memnew(godot::TessarkBSP);
        ASSERT_EQ(node->load_bsp_from_data(testsupport::packed(map.bytes)), godot::OK);
        testsupport::take_log();
        EXPECT_TRUE(node->bake_light_grid(4.0f).is_empty());
        const std::vector<standin::LogLine> log = testsupport::take_log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(log[0].error);
        EXPECT_EQ(log[0].text, "[Tessark] Light grid not baked: cell size 4 needs more than 256 MB");
        memdelete(node);
        return;
    }
    GTEST_SKIP() << "v30_e3m4.bsp is not among the fixtures";
}
