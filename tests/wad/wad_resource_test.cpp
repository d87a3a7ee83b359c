/*
 * Exercises the WAD texture resource from outside: tests write archives to temporary files, load
 * them by path, then check lookups, listed names, texel data, error codes and the captured engine
 * log. Texture fills are palette indices, so a texel read back tells which stored texture it was
 * decoded from. Loads add log lines of their own, so a test that checks a later load's message
 * clears the log just before that load. Expected outcomes differ by failure: a file that cannot be
 * opened leaves the earlier archive in place, while one that opens but does not parse leaves the
 * resource empty.
 */
#include <gtest/gtest.h>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <string>
#include <vector>

#include "nodes/tessark_wad.h"
#include "support/engine_log.h"
#include "wad_test_helpers.h"

using godot::Image;
using godot::ImageTexture;
using godot::PackedStringArray;
using godot::Ref;
using godot::String;
using godot::TessarkWAD;
using namespace wadtests;
using testsupport::path_string;

namespace {

class ArchiveResource : public ::testing::Test {
protected:
    void SetUp() override {
        // A default Ref is null, so the object must be created before a test calls through it.
        // Clearing the log afterwards lets tests count lines from zero.
        wad.instantiate();
        standin::clear_log();
    }

    Ref<TessarkWAD> wad;
};

// The names stay the same whatever the fill, so two archives built with different fills differ
// only in the colour of "brick". That is how the reload test tells old data from new.
WADWriter brick_archive(uint8_t fill) {
    WADWriter w;
    w.add_texture(solid_texture("brick", 8, 4, fill)).add_texture(solid_texture("{grate", 2, 2, 255));
    return w;
}

} // namespace

TEST_F(ArchiveResource, EmptyResourceAnswersEmpty) {
    EXPECT_TRUE(wad->get_texture("brick").is_null());
    EXPECT_FALSE(wad->has_texture("brick"));
    EXPECT_TRUE(wad->get_texture_names().is_empty());
    EXPECT_EQ(wad->get_texture_count(), 0);
    // Lookups on a resource that has loaded nothing are ordinary misses and must not log anything.
    EXPECT_TRUE(testsupport::take_log().empty());
}

TEST_F(ArchiveResource, LoadWritesTheLoadedLineWithTheDistinctCount) {
    WADWriter w;
    // These two names differ only in case, so they count as one texture: three entries are listed
    // below, but the count is 2. Fills 1 and 2 show which entry won.
    w.add_texture(solid_texture("Stone", 2, 2, 1)).add_texture(solid_texture("STONE", 2, 2, 2));
    w.add_texture(solid_texture("moss", 2, 2, 3));
    const std::string path = write_wad("wad_resource_cases.wad", w);
    ASSERT_EQ(wad->load_wad(path_string(path)), godot::OK);
    const auto lines = testsupport::take_log();
    // Has to be an ASSERT, because the lines after it index lines[0], which would be out of range
    // on an empty log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].error);
    EXPECT_EQ(lines[0].text, "[Tessark] Loaded WAD: " + path + " (2 textures)");

    EXPECT_EQ(utf8_names(wad->get_texture_names()), (std::vector<std::string>{"Stone", "STONE", "moss"}));
    EXPECT_EQ(wad->get_texture_count(), 2);
    // The texture kept for the name is the one decoded last.
    const Ref<ImageTexture> stone = wad->get_texture("Stone");
    ASSERT_TRUE(stone.is_valid());
    EXPECT_EQ(first_texel(stone), test_colour(2));
}

TEST_F(ArchiveResource, ServesOneMipmappedTextureObjectPerNameInAnyCase) {
    ASSERT_EQ(wad->load_wad(path_string(write_wad("wad_resource_same.wad", brick_archive(5)))), godot::OK);
    const Ref<ImageTexture> lower = wad->get_texture("brick");
    ASSERT_TRUE(lower.is_valid());
    // Comparing Refs compares object identity, not pixels, so a second texture decoded from the
    // same data would fail here.
    EXPECT_TRUE(wad->get_texture("BRICK") == lower);
    EXPECT_TRUE(wad->get_texture("Brick") == lower);
    EXPECT_TRUE(wad->has_texture("BrIcK"));

    EXPECT_EQ(lower->get_width(), 8);
    EXPECT_EQ(lower->get_height(), 4);
    EXPECT_EQ(lower->get_format(), Image::FORMAT_RGBA8);
    const Ref<Image> image = lower->get_image();
    EXPECT_TRUE(image->has_mipmaps());
    EXPECT_EQ(image->get_mipmap_count(), 3); // 4x2, 2x1, 1x1
    // For 8x4 the levels take 128 + 32 + 8 + 4 = 172 bytes.
    EXPECT_EQ(image->get_data().size(), mip_chain_bytes(8, 4));
    EXPECT_EQ(first_texel(lower), test_colour(5));

    const Ref<ImageTexture> grate = wad->get_texture("{GRATE");
    ASSERT_TRUE(grate.is_valid());
    // The fill of 255 would be the opaque colour (255, 0, 165, 255) in the test palette. Under a
    // name starting with "{" that index comes out fully transparent, with its colour zeroed as
    // well.
    EXPECT_EQ(first_texel(grate), (Rgba{0, 0, 0, 0}));
}

TEST_F(ArchiveResource, MipLevelsAverageTheLevelAbove) {
    // Indices 0, 4, 8, 12 have colours whose averages are whole numbers: (6, 249, 88).
    MipTextureSpec t = solid_texture("quad", 2, 2, 0);
    // Red averages (0+4+8+12)/4 = 6, green (255+251+247+243)/4 = 249 and blue (90+94+82+86)/4 =
    // 88, so the check doesn't depend on how the engine rounds.
    t.indices = {0, 4, 8, 12};
    WADWriter w;
    w.add_texture(t);
    ASSERT_EQ(wad->load_wad(path_string(write_wad("wad_resource_mips.wad", w))), godot::OK);
    const godot::PackedByteArray data = wad->get_texture("quad")->get_image()->get_data();
    // Four texels of level 0 and one of level 1 at 4 bytes each. Pixel 4 below is therefore the
    // whole 1x1 level.
    ASSERT_EQ(data.size(), 20);
    EXPECT_EQ(rgba_at(data.ptr(), 0), test_colour(0));
    EXPECT_EQ(rgba_at(data.ptr(), 3), test_colour(12));
    EXPECT_EQ(rgba_at(data.ptr(), 4), (Rgba{6, 249, 88, 255}));
}

TEST_F(ArchiveResource, AbsentNamesAreNeverCached) {
    ASSERT_EQ(wad->load_wad(path_string(write_wad("wad_resource_absent.wad", brick_archive(5)))), godot::OK);
    // Repeating the pair catches a miss that leaves an entry behind, which would make a later
    // lookup report the name as present.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(wad->get_texture("marble").is_null());
        EXPECT_FALSE(wad->has_texture("marble"));
    }
    EXPECT_TRUE(testsupport::take_log().size() == 1); // only the loaded line
}

TEST_F(ArchiveResource, ReloadEmptiesTheCache) {
    ASSERT_EQ(wad->load_wad(path_string(write_wad("wad_resource_first.wad", brick_archive(5)))), godot::OK);
    const Ref<ImageTexture> first = wad->get_texture("brick");
    ASSERT_TRUE(first.is_valid());
    ASSERT_EQ(wad->load_wad(path_string(write_wad("wad_resource_second.wad", brick_archive(6)))), godot::OK);
    const Ref<ImageTexture> second = wad->get_texture("BRICK");
    ASSERT_TRUE(second.is_valid());
    // Both archives hold the same name, so a cache kept across loads would return the first object
    // here.
    EXPECT_FALSE(second == first);
    EXPECT_EQ(first_texel(second), test_colour(6));
    EXPECT_EQ(first_texel(first), test_colour(5)); // still valid for whoever holds it
    EXPECT_TRUE(wad->get_texture("brick") == second);
}

TEST_F(ArchiveResource, UnopenableFileKeepsTheEarlierArchive) {
    ASSERT_EQ(wad->load_wad(path_string(write_wad("wad_resource_kept.wad", brick_archive(5)))), godot::OK);
    const Ref<ImageTexture> before = wad->get_texture("brick");
    // Drops the line written by the successful load, so the single line expected below belongs to
    // the failed one.
    standin::clear_log();
    const std::string missing = testsupport::fixtures_dir() + "/no/such/archive.wad";
    EXPECT_EQ(wad->load_wad(path_string(missing)), godot::ERR_FILE_NOT_FOUND);
    const auto lines = testsupport::take_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].error);
    EXPECT_EQ(lines[0].text, "[Tessark] Cannot open WAD file: " + missing);
    // The same object must come back, so a failed open keeps the cached textures as well as the
    // directory.
    EXPECT_TRUE(wad->get_texture("brick") == before);
    EXPECT_EQ(wad->get_texture_count(), 2);
}

TEST_F(ArchiveResource, RefusedFileLeavesTheResourceEmpty) {
    struct Case {
        const char *file;
        Bytes bytes;
    } cases[] = {
        {"wad_resource_empty.wad", {}},
        {"wad_resource_short.wad", Bytes(11, 0)},
        {"wad_resource_wad4.wad", WADWriter("WAD4").add_texture(solid_texture("brick", 1, 1, 0)).build()},
    };
    for (const Case &c : cases) {
        // Reloading a good archive on each pass gives the refused file something to discard.
        // Otherwise the emptiness checks could pass on what the previous case left.
        ASSERT_EQ(wad->load_wad(path_string(write_wad("wad_resource_good.wad", brick_archive(5)))), godot::OK);
        ASSERT_TRUE(wad->get_texture("brick").is_valid());
        standin::clear_log();
        const std::string path = testsupport::write_temp_file(unique_temp_name(c.file), c.bytes);
        EXPECT_EQ(wad->load_wad(path_string(path)), godot::ERR_PARSE_ERROR) << c.file;
        const auto lines = testsupport::take_log();
        ASSERT_EQ(lines.size(), 1u) << c.file;
        EXPECT_TRUE(lines[0].error);
        EXPECT_EQ(lines[0].text, "[Tessark] Failed to parse WAD file: " + path);
        EXPECT_TRUE(wad->get_texture("brick").is_null()) << c.file;
        EXPECT_FALSE(wad->has_texture("brick")) << c.file;
        EXPECT_TRUE(wad->get_texture_names().is_empty()) << c.file;
        EXPECT_EQ(wad->get_texture_count(), 0) << c.file;
    }
}

TEST_F(ArchiveResource, ListsNamesAsLatin1AndMatchesArgumentsThroughUtf8) {
    // One name stored as the UTF-8 bytes of "café", one with the single Latin-1 byte E9.
    WADWriter w;
    w.add_texture(solid_texture("caf\xC3\xA9", 1, 1, 1)).add_texture(solid_texture("th\xE9", 1, 1, 2));
    ASSERT_EQ(wad->load_wad(path_string(write_wad("wad_resource_latin1.wad", w))), godot::OK);

    const PackedStringArray names = wad->get_texture_names();
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].length(), 5); // c a f U+00C3 U+00A9
    // The plain String constructor reads each byte as one Latin-1 character, giving the same five
    // characters as the listing, whereas String::utf8 would give four.
    EXPECT_TRUE(names[0] == String("caf\xC3\xA9"));
    EXPECT_EQ(names[1].length(), 3);
    EXPECT_EQ(names[1][2], U'\u00E9');

    EXPECT_TRUE(wad->has_texture(String::utf8("caf\xC3\xA9")));
    // Only the ASCII letters differ in case here; the two bytes of the accented letter are
    // identical to the stored ones.
    EXPECT_TRUE(wad->has_texture(String::utf8("CAF\xC3\xA9")));
    EXPECT_TRUE(wad->get_texture(String::utf8("caf\xC3\xA9")).is_valid());
    // A listed name that is not ASCII is not found under the string listed for it.
    EXPECT_FALSE(wad->has_texture(names[0]));
    EXPECT_TRUE(wad->get_texture(names[0]).is_null());
    EXPECT_FALSE(wad->has_texture(names[1]));
}
