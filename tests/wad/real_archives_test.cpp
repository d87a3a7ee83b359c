/*
 * Runs archive loading and map lookup on sample files from the fixture directory instead of bytes
 * built in the test. One test walks through the .wad files found there and compares what was
 * loaded with the count in each file's header. The others load a map, attach archives and compare
 * object identity to see which source supplied a texture. The fixture checks in SetUp whether the
 * samples are present.
 */
#include <gtest/gtest.h>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cstring>
#include <iostream>
#include <string>

#include "nodes/tessark_bsp.h"
#include "nodes/tessark_wad.h"
#include "wad_test_helpers.h"

using godot::Image;
using godot::ImageTexture;
using godot::PackedStringArray;
using godot::Ref;
using godot::String;
using godot::TessarkBSP;
using godot::TessarkWAD;
using namespace wadtests;
using testsupport::fixture_path;
using testsupport::path_string;

namespace {

// Uses EXPECT rather than ASSERT because the function returns a value; after a failed load the
// caller still gets the archive object, and the message names the file.
Ref<TessarkWAD> load_fixture_archive(const std::string &relative) {
    Ref<TessarkWAD> wad;
    wad.instantiate();
    EXPECT_EQ(wad->load_wad(path_string(fixture_path(relative))), godot::OK) << relative;
    return wad;
}

class RealArchives : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_FIXTURES();
        standin::set_echo(false);
    }
    void TearDown() override { standin::set_echo(true); }
};

} // namespace

TEST_F(RealArchives, EveryDirectoryEntryLoadsWithItsMipChain) {
    const std::vector<std::string> files = testsupport::fixture_files("wads", ".wad");
    // With an empty list the loop below would check nothing and the test would pass.
    ASSERT_FALSE(files.empty());
    for (const std::string &path : files) {
        const Bytes bytes = testsupport::read_file(path);
        // The header takes 12 bytes, so this guards the copy of the entry count from bytes 4 to 7
        // below. The copy uses the machine's own byte order, which fits the file on a
        // little-endian machine.
        ASSERT_GE(bytes.size(), 12u) << path;
        int32_t numlumps = 0;
        std::memcpy(&numlumps, bytes.data() + 4, 4);

        Ref<TessarkWAD> wad;
        wad.instantiate();
        ASSERT_EQ(wad->load_wad(path_string(path)), godot::OK) << path;
        const PackedStringArray names = wad->get_texture_names();
        // Equality holds only for archives without skipped entries. The count in the next check
        // also needs names that stay distinct when case is ignored, so a new sample with "Brick"
        // and "BRICK" would fail there.
        EXPECT_EQ(names.size(), numlumps) << path;
        EXPECT_EQ(wad->get_texture_count(), numlumps) << path;
        const std::string magic(bytes.data(), bytes.data() + 4);
        std::cout << "[ archive  ] " << path.substr(path.rfind('/') + 1) << " (" << magic << "): " << names.size()
                  << " textures:";
        for (const String &name : names) {
            const Ref<ImageTexture> texture = wad->get_texture(name);
            ASSERT_TRUE(texture.is_valid()) << path << " " << standin::to_utf8(name);
            // Comparing objects shows that a second request, in other case, returns the cached
            // texture rather than decoding again.
            EXPECT_TRUE(wad->get_texture(name.to_lower()) == texture);
            const Ref<Image> image = texture->get_image();
            EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
            EXPECT_TRUE(image->has_mipmaps());
            EXPECT_EQ(image->get_data().size(), mip_chain_bytes(image->get_width(), image->get_height()));
            std::cout << " " << standin::to_utf8(name) << " " << image->get_width() << "x" << image->get_height();
        }
        std::cout << "\n";
    }
}

TEST_F(RealArchives, MixedMapFindsItsExternalTextureThroughAnAttachedArchive) {
    const Ref<TessarkWAD> external = load_fixture_archive("wads/wad3_external.wad");
    const Ref<TessarkWAD> embedded = load_fixture_archive("wads/wad3_embedded.wad");
    TessarkBSP *map = memnew(TessarkBSP);
    ASSERT_EQ(map->load_bsp(path_string(fixture_path("maps/v30_mixed_textures.bsp"))), godot::OK);

    // "EXTERNAL" is only named by the map; before an archive is attached it is found nowhere.
    TessarkBSP *bare = memnew(TessarkBSP);
    // A separate node is needed because a miss is remembered per node: asking "map" here would
    // leave "EXTERNAL" null even after the archives are attached.
    ASSERT_EQ(bare->load_bsp(path_string(fixture_path("maps/v30_mixed_textures.bsp"))), godot::OK);
    EXPECT_TRUE(bare->get_texture("EXTERNAL").is_null());
    memdelete(bare);

    // The archive that does not supply "EXTERNAL" goes first, so the lookup has to move on to the
    // second one.
    map->add_wad(embedded);
    map->add_wad(external);
    const Ref<ImageTexture> found = map->get_texture("EXTERNAL");
    ASSERT_TRUE(found.is_valid());
    EXPECT_TRUE(found == external->get_texture("external"));
    EXPECT_EQ(found->get_width(), 32);
    EXPECT_EQ(found->get_height(), 32);
    EXPECT_TRUE(found->get_image()->has_mipmaps());

    // The map embeds "embedded" itself, so the archive that also holds it is not asked.
    const Ref<ImageTexture> own = map->get_texture("embedded");
    ASSERT_TRUE(own.is_valid());
    EXPECT_FALSE(own == embedded->get_texture("EMBEDDED"));
    EXPECT_TRUE(own->get_image()->has_mipmaps());
    // "found" and "own" are Refs, so they keep their textures alive past the node and release them
    // at the end of the test.
    memdelete(map);
}

TEST_F(RealArchives, QuakeMapFindsATextureOfAQuakeArchive) {
    const Ref<TessarkWAD> hintskip = load_fixture_archive("wads/wad2_hintskip.wad");
    TessarkBSP *map = memnew(TessarkBSP);
    ASSERT_EQ(map->load_bsp(path_string(fixture_path("maps/v29_example.bsp"))), godot::OK);
    map->add_wad(hintskip);
    const Ref<ImageTexture> skip = map->get_texture("skip");
    ASSERT_TRUE(skip.is_valid());
    // The same object under another spelling shows that the texture came from this archive and not
    // from pixels in the map.
    EXPECT_TRUE(skip == hintskip->get_texture("SKIP"));
    EXPECT_EQ(skip->get_width(), 64);
    // The map's other textures live in archives that are not among the samples.
    EXPECT_TRUE(map->get_texture("wood").is_null());
    memdelete(map);
}
