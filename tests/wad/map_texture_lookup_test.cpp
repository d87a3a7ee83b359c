#include <gtest/gtest.h>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/string.hpp>

#include <string>
#include <vector>

#include "nodes/tessark_bsp.h"
#include "nodes/tessark_wad.h"
#include "parsers/bsp_records.h"
#include "support/map_writer.h"
#include "wad_test_helpers.h"

using godot::Image;
using godot::ImageTexture;
using godot::Ref;
using godot::String;
using godot::TessarkBSP;
using godot::TessarkWAD;
using namespace wadtests;
using testsupport::packed;

namespace {

MipTextureSpec name_only(const std::string &name) {
    MipTextureSpec t;
    t.name = name;
    t.width = 16;
    t.height = 16;
    // Zero says that no level is stored in the map, so the name has to be resolved from an
    // archive.
    t.first_level_offset = 0;
    return t;
}

// A map that embeds "wall" (index 1) and names "door" and "Gate" without pixels.
Bytes map_bytes(uint8_t wall_fill = 1) {
    // The fill is a parameter so that a second map can carry a different "wall" under the same
    // name.
    const Bytes lump = testsupport::map_texture_lump(
        {solid_texture("wall", 4, 4, wall_fill), name_only("door"), name_only("Gate")});
    return testsupport::MapWriter(30).lump(tessark::LUMP_TEXTURES, lump).build();
}

Ref<TessarkWAD> archive(const std::string &file, const std::vector<MipTextureSpec> &textures) {
    WADWriter w;
    for (const MipTextureSpec &t : textures) {
        w.add_texture(t);
    }
    return load_archive(file, w);
}

// "door" is in both archives with fills 20 and 30, "late" only in the first and "gate" only in the
// second. "wall" is in the first archive and also embedded in the map, with fill 1.
class MapTextureLookup : public ::testing::Test {
protected:
    void SetUp() override {
        standin::set_echo(false);
        node = memnew(TessarkBSP);
        first = archive("wad_lookup_first.wad", {solid_texture("door", 2, 2, 20), solid_texture("wall", 2, 2, 21),
                                                  solid_texture("late", 2, 2, 22)});
        second = archive("wad_lookup_second.wad", {solid_texture("DOOR", 2, 2, 30), solid_texture("gate", 2, 2, 31)});
    }
    void TearDown() override {
        // The node comes from memnew and has to be freed by hand, while the two archives are
        // released through their Refs.
        memdelete(node);
        standin::set_echo(true);
    }

    // ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper, not
    // the test that called it.
    void load_map() { ASSERT_EQ(node->load_bsp_from_data(packed(map_bytes())), godot::OK); }

    TessarkBSP *node = nullptr;
    Ref<TessarkWAD> first;
    Ref<TessarkWAD> second;
};

} // namespace

TEST_F(MapTextureLookup, WithoutAMapEveryNameIsNullAndNothingIsRemembered) {
    node->add_wad(first);
    EXPECT_TRUE(node->get_texture("door").is_null());
    EXPECT_TRUE(node->get_texture("wall").is_null());
    load_map();
    // The same names gave null a moment ago, so a null answer given before any map is loaded must
    // not enter the cache.
    EXPECT_TRUE(node->get_texture("door").is_valid());
    EXPECT_TRUE(node->get_texture("wall").is_valid());
}

TEST_F(MapTextureLookup, EmbeddedPixelsComeFirstAndAreMipmapped) {
    load_map();
    node->add_wad(first);
    const Ref<ImageTexture> wall = node->get_texture("wall");
    ASSERT_TRUE(wall.is_valid());
    // The attached archive holds a "wall" too, 2 x 2 with fill 21; a different object of width 4
    // shows that the map's own pixels won.
    EXPECT_FALSE(wall == first->get_texture("wall"));
    EXPECT_EQ(wall->get_width(), 4);
    EXPECT_EQ(wall->get_format(), Image::FORMAT_RGBA8);
    EXPECT_TRUE(wall->get_image()->has_mipmaps());
    // For 4 x 4 the levels hold 16 + 4 + 1 = 21 pixels, which is 84 bytes of RGBA8.
    EXPECT_EQ(wall->get_image()->get_data().size(), mip_chain_bytes(4, 4));
    EXPECT_EQ(first_texel(wall), test_colour(1));
    // One object for the name in any case.
    EXPECT_TRUE(node->get_texture("WALL") == wall);
    EXPECT_TRUE(node->get_texture("Wall") == wall);
}

TEST_F(MapTextureLookup, NameOnlyEntriesComeFromTheArchivesInTheOrderAttached) {
    struct Case {
        const char *what;
        bool first_attached_first;
        uint8_t door_fill;
    } cases[] = {{"first, then second", true, 20}, {"second, then first", false, 30}};
    for (const Case &c : cases) {
        // Each case needs a new node, since a "door" cached by the first case would also answer
        // the second.
        TessarkBSP *map = memnew(TessarkBSP);
        ASSERT_EQ(map->load_bsp_from_data(packed(map_bytes())), godot::OK);
        map->set_wad(c.first_attached_first ? first : second);
        map->add_wad(c.first_attached_first ? second : first);
        const Ref<ImageTexture> door = map->get_texture("Door");
        ASSERT_TRUE(door.is_valid()) << c.what;
        EXPECT_EQ(first_texel(door), test_colour(c.door_fill)) << c.what;
        // The archive's own cached texture is handed on, not a copy.
        const Ref<TessarkWAD> &winner = c.first_attached_first ? first : second;
        EXPECT_TRUE(door == winner->get_texture("door")) << c.what;
        // A name only the later archive holds is still found there.
        EXPECT_EQ(first_texel(map->get_texture("GATE")), test_colour(31)) << c.what;
        memdelete(map);
    }
}

TEST_F(MapTextureLookup, AMissIsRememberedUntilTheNextLoad) {
    load_map();
    EXPECT_TRUE(node->get_texture("late").is_null());
    EXPECT_TRUE(node->get_texture("door").is_null());
    node->add_wad(first);
    EXPECT_TRUE(node->get_texture("LATE").is_null());
    EXPECT_TRUE(node->get_texture("door").is_null());
    // A name not asked for before is found in the archive attached since.
    EXPECT_TRUE(node->get_texture("wall").is_valid());
}

TEST_F(MapTextureLookup, SetWadReplacesTheListAndNullDetachesEverything) {
    load_map();
    node->add_wad(first);
    node->set_wad(second);
    // Fill 30 rather than 20 shows that set_wad dropped the first archive instead of adding behind
    // it.
    EXPECT_EQ(first_texel(node->get_texture("door")), test_colour(30));
    node->set_wad(Ref<TessarkWAD>());
    node->add_wad(Ref<TessarkWAD>());
    // "gate" was not asked for before, so this null comes from the emptied list and not from a
    // remembered miss.
    EXPECT_TRUE(node->get_texture("gate").is_null());
}

// A load that succeeds forgets what the earlier map gave: its embedded textures and its
// misses. The archives stay attached and keep their own textures, so a name they hold
// comes back as the same object until the archive itself is reloaded.
TEST_F(MapTextureLookup, ASuccessfulLoadForgetsWhatTheEarlierMapGave) {
    load_map();
    EXPECT_TRUE(node->get_texture("late").is_null()); // a miss, remembered
    node->add_wad(first);
    const Ref<ImageTexture> wall = node->get_texture("wall");
    const Ref<ImageTexture> door = node->get_texture("door");
    ASSERT_TRUE(wall.is_valid());
    ASSERT_TRUE(door.is_valid());

    // Loads that fail keep the cache: no bytes keep the map, refused bytes leave none.
    EXPECT_EQ(node->load_bsp_from_data(godot::PackedByteArray()), godot::ERR_INVALID_DATA);
    EXPECT_TRUE(node->get_texture("wall") == wall);
    EXPECT_TRUE(node->get_texture("late").is_null());

    // Another map with its own "wall".
    ASSERT_EQ(node->load_bsp_from_data(packed(map_bytes(2))), godot::OK);
    const Ref<ImageTexture> new_wall = node->get_texture("WALL");
    ASSERT_TRUE(new_wall.is_valid());
    EXPECT_FALSE(new_wall == wall);
    EXPECT_EQ(first_texel(new_wall), test_colour(2));
    EXPECT_TRUE(node->get_texture("door") == door);
    const Ref<ImageTexture> late = node->get_texture("late"); // asked again, found
    ASSERT_TRUE(late.is_valid());
    EXPECT_EQ(first_texel(late), test_colour(22));

    // The archive reloaded with another "door": the next load shows it.
    WADWriter other;
    other.add_texture(solid_texture("door", 2, 2, 99));
    ASSERT_EQ(first->load_wad(testsupport::path_string(write_wad("wad_lookup_reloaded.wad", other))), godot::OK);
    EXPECT_TRUE(node->get_texture("door") == door); // until then, the cached answer
    ASSERT_EQ(node->load_bsp_from_data(packed(map_bytes(2))), godot::OK);
    const Ref<ImageTexture> reloaded_door = node->get_texture("door");
    ASSERT_TRUE(reloaded_door.is_valid());
    EXPECT_EQ(first_texel(reloaded_door), test_colour(99));
}

TEST_F(MapTextureLookup, NamesAboveAsciiAreMatchedByTheirStoredBytes) {
    // The map names "café" in UTF-8 bytes and the archive stores exactly those bytes.
    const std::string cafe = "caf\xC3\xA9";
    const Bytes lump = testsupport::map_texture_lump({name_only(cafe), name_only("plain")});
    ASSERT_EQ(node->load_bsp_from_data(packed(testsupport::MapWriter(30).lump(tessark::LUMP_TEXTURES, lump).build())),
              godot::OK);
    const Ref<TessarkWAD> wad =
        archive("wad_lookup_cafe.wad", {solid_texture(cafe, 2, 2, 40), solid_texture("plain", 2, 2, 41)});
    node->add_wad(wad);
    // The lookup has to lower "CAF" and yet turn the last character back into the bytes C3 A9, or
    // it would miss the stored name.
    const Ref<ImageTexture> found = node->get_texture(String::utf8("CAF\xC3\xA9"));
    ASSERT_TRUE(found.is_valid());
    EXPECT_EQ(first_texel(found), test_colour(40));
    EXPECT_TRUE(found == wad->get_texture(String::utf8("caf\xC3\xA9")));
    EXPECT_EQ(first_texel(node->get_texture("PLAIN")), test_colour(41));
}
