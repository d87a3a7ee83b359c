/*
 * Bakes light grids through the map node and checks what a caller sees: the returned dictionary,
 * converted to engine axes and scale, and the exact lines logged. Each test gets a new node
 * without a map, loads bytes built in memory and then bakes. Taking the log also empties it, so
 * each check sees only the lines since the last take. Refusals come back as an empty dictionary,
 * with an error line only when a lit map is loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/vector3i.hpp>

#include "light_grid/room_map.h"
#include "nodes/tessark_bsp.h"
#include "support/bad_numbers.h"
#include "support/engine_log.h"
#include "support/node_helpers.h"

using godot::Array;
using godot::Dictionary;
using godot::Image;
using godot::Ref;
using godot::TessarkBSP;

namespace {

class LightGridNode : public ::testing::Test {
protected:
    void SetUp() override { node = memnew(TessarkBSP); }
    void TearDown() override { memdelete(node); }

    // Throws away whatever loading logged, so that the line counts in the tests cover the bake
    // alone.
    void load(const testsupport::Bytes &bytes) {
        ASSERT_EQ(node->load_bsp_from_data(testsupport::packed(bytes)), godot::OK);
        testsupport::take_log();
    }

    TessarkBSP *node = nullptr;
};

// The std::string copies the characters while the temporary UTF-8 buffer is still alive; returning
// its data pointer would dangle.
std::string text_of(const godot::String &s) { return std::string(s.utf8().get_data()); }

} // namespace

TEST_F(LightGridNode, DictionaryHoldsTheGridInEngineSpace) {
    load(lightgrid::RoomMap().bytes());
    const Dictionary d = node->bake_light_grid(64);
    // A Dictionary keeps insertion order, so this pins the order of the keys as well as their
    // names.
    const Array keys = d.keys();
    ASSERT_EQ(keys.size(), 4);
    const char *expected_keys[] = {"grid_origin", "grid_dims", "cell_size", "dir_slices"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(text_of(keys[i]), expected_keys[i]);
    }
    // The grid starts one cell outside the room's corner at 0, at source (-64, -64, -64). Scaled
    // by 0.025 that is 1.6 per axis; engine x is source -x, hence the positive sign, while engine
    // y and z take source z and y and stay negative.
    const godot::Vector3 origin = d["grid_origin"];
    EXPECT_FLOAT_EQ(origin.x, 1.6f);
    EXPECT_FLOAT_EQ(origin.y, -1.6f);
    EXPECT_FLOAT_EQ(origin.z, -1.6f);
    // Equal sides cannot show a swap of axes; LogCountsCellsInSourceOrder uses unequal ones for
    // that.
    EXPECT_EQ(godot::Vector3i(d["grid_dims"]), godot::Vector3i(4, 4, 4));
    EXPECT_FLOAT_EQ(float(d["cell_size"]), 64 * 0.025f);

    const Array slices = d["dir_slices"];
    ASSERT_EQ(slices.size(), 6);
    // Cell (1, 1, 1): texel (1, 1) of layer 1. Engine +X looks along source -x (the x = 0
    // wall), engine +Y along source +z (the black sky), engine +Z along source +y.
    const int expected_red[6] = {10, 40, 0, 130, 100, 70};
    // The outer array goes by engine direction, the inner one by source z layer. The 0 at index 2
    // is the black sky seen along engine +Y.
    for (int k = 0; k < 6; ++k) {
        const Array layers = slices[k];
        ASSERT_EQ(layers.size(), 4);
        const Ref<Image> image = layers[1];
        ASSERT_TRUE(image.is_valid());
        EXPECT_EQ(image->get_width(), 4);
        EXPECT_EQ(image->get_height(), 4);
        EXPECT_EQ(image->get_format(), Image::FORMAT_RGB8);
        EXPECT_FALSE(image->has_mipmaps());
        const godot::PackedByteArray bytes = image->get_data();
        // 4 x 4 texels of 3 bytes, with no padding between rows. The red byte of texel (1, 1) is
        // therefore at (1 * 4 + 1) * 3 = 15.
        ASSERT_EQ(bytes.size(), 48);
        EXPECT_EQ(bytes[(1 * 4 + 1) * 3], expected_red[k]) << "engine direction " << k;
    }

    const std::vector<standin::LogLine> log = testsupport::take_log();
    ASSERT_EQ(log.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The bake time
    // differs from run to run, so the second line is compared by its start and its end only.
    EXPECT_EQ(log[0].text.rfind("[Tessark] Light grid flood-fill: ", 0), 0u) << log[0].text;
    EXPECT_NE(log[0].text.find(" cells filled"), std::string::npos);
    // Traced and solid cells add up to the whole grid: 8 + 56 = 4 * 4 * 4.
    EXPECT_EQ(log[1].text.rfind("[Tessark] Light grid baked: 4x4x4 (8 traced, 56 solid, 0 sunlit, ", 0), 0u)
        << log[1].text;
    EXPECT_EQ(log[1].text.substr(log[1].text.size() - 3), "ms)");
}

TEST_F(LightGridNode, LogCountsCellsInSourceOrder) {
    facemap::FaceMap m = lightgrid::RoomMap().map();
    // Makes the three sides differ. With a cell of margin at each end, y gives (80 + 2 * 16) / 16
    // = 7 cells and z gives (32 + 2 * 16) / 16 = 4. The dictionary lists them in engine order as
    // 10, 4, 7, the log in source order as 10x7x4.
    m.models[0].maxs[1] = 80;
    m.models[0].maxs[2] = 32;
    load(m.build());
    const Dictionary d = node->bake_light_grid(16);
    EXPECT_EQ(godot::Vector3i(d["grid_dims"]), godot::Vector3i(10, 4, 7));
    const std::vector<standin::LogLine> log = testsupport::take_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].text.rfind("[Tessark] Light grid baked: 10x7x4 (", 0), 0u) << log[1].text;
}

TEST_F(LightGridNode, EmptyWithoutAMapOrWhenTheGridWouldBeHuge) {
    // Having no map, or a map without lighting, counts as nothing to bake and not as an error, so
    // both cases stay silent.
    EXPECT_TRUE(node->bake_light_grid(64).is_empty());
    EXPECT_TRUE(testsupport::take_log().empty());
    facemap::FaceMap no_light = lightgrid::RoomMap().map();
    no_light.lighting.clear();
    load(no_light.build());
    EXPECT_TRUE(node->bake_light_grid(64).is_empty());
    EXPECT_TRUE(testsupport::take_log().empty());

    load(lightgrid::RoomMap().bytes());
    // 0.001 is finite and above 0, so it passes the check on the number itself and is turned down
    // for the memory the grid would take.
    EXPECT_TRUE(node->bake_light_grid(0.001f).is_empty());
    const std::vector<standin::LogLine> log = testsupport::take_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].error);
    EXPECT_EQ(log[0].text, "[Tessark] Light grid not baked: cell size 0.001 needs more than 256 MB");
}

// A cell size that is not a finite number above 0 lays no grid over the map (one cell over
// a corner, or an origin that is not a number): it is refused with one error line naming
// it. A tiny positive size is refused by the memory bound, its line showing the size.
TEST_F(LightGridNode, CellSizesThatAreNotFiniteOrAboveZeroAreRefused) {
    load(lightgrid::RoomMap().bytes());
    std::vector<testsupport::NumberCase> bad = testsupport::not_finite_or_zero();
    // One ordinary negative size and one very close to zero, so a check that rounds or tests only
    // for equality with 0 would be caught.
    bad.push_back({-64.0f, "-64"});
    bad.push_back({-1e-30f, "-1e-30"});
    for (const testsupport::NumberCase &c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(node->bake_light_grid(c.value).is_empty());
        const std::vector<standin::LogLine> log = testsupport::take_log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(log[0].error);
        EXPECT_EQ(log[0].text, "[Tessark] Light grid not baked: cell size must be finite and above 0, got " + c.text);
    }
    // A room over 64 units wide would need more than 1e31 cells per axis, far past what int32_t
    // holds, so the bound has to refuse the size before the count is narrowed to an integer.
    EXPECT_TRUE(node->bake_light_grid(1e-30f).is_empty());
    std::vector<standin::LogLine> log = testsupport::take_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "[Tessark] Light grid not baked: cell size 1e-30 needs more than 256 MB");

    // The same node bakes its usual grid after all the refusals, so a refused size leaves the
    // loaded map usable.
    const Dictionary d = node->bake_light_grid(64);
    EXPECT_EQ(godot::Vector3i(d["grid_dims"]), godot::Vector3i(4, 4, 4));
    log = testsupport::take_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[1].error);
    // Without a map nothing is said, whatever the size.
    TessarkBSP *empty = memnew(TessarkBSP);
    // On a loaded node a size of 0 logs an error. Silence here shows that the missing map is
    // noticed before the size is judged.
    EXPECT_TRUE(empty->bake_light_grid(0).is_empty());
    memdelete(empty);
    EXPECT_TRUE(testsupport::take_log().empty());
}
