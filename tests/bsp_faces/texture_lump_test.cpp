/*
 * Checks how the textures lump of a map becomes named, sized and, where possible, decoded RGBA
 * textures. Most tests describe textures as MipTexture values, pack them with texture_lump, wrap
 * the lump in a small map and parse it. They then look at which entries keep a name and size,
 * which also get pixels, and which palette coloured them. The version passed to texture_lump and
 * to the map must agree, since it decides whether a palette is stored with each texture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/face_map.h"
#include "parsers/bsp_parser.h"
#include "parsers/texture_decode.h"

using namespace tessark;
using facemap::Bytes;
using facemap::MipTexture;
using facemap::texture_lump;
using testsupport::MapWriter;

namespace {

// The result refers to data held by the reader, so the reader must outlive it. EXPECT is used
// because gtest's ASSERT macros can't return from a function that has a return value.
const BSPData &parse_map(BSPParser &reader, const Bytes &file) {
    EXPECT_TRUE(reader.parse(file.data(), file.size()));
    return reader.get_data();
}

// A palette whose entry i is (i, 255 - i, i / 2), so every index shows where it came from.
Bytes ramp_palette() {
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(static_cast<uint8_t>(i));
        palette.push_back(static_cast<uint8_t>(255 - i));
        palette.push_back(static_cast<uint8_t>(i / 2));
    }
    return palette;
}

// Every pixel gets the same index, so a test that needs distinct pixels replaces the indices
// afterwards. The cast makes the product a size_t rather than a 32-bit value.
MipTexture embedded(const std::string &name, uint32_t w, uint32_t h, uint8_t fill = 1) {
    MipTexture t;
    t.name = name;
    t.width = w;
    t.height = h;
    t.indices.assign(static_cast<size_t>(w) * h, fill);
    t.palette = ramp_palette();
    return t;
}

Bytes map_with_textures(const Bytes &lump, int32_t version = 30) {
    return MapWriter(version).lump(LUMP_TEXTURES, lump).build();
}

} // namespace

TEST(BSPTextureDirectory, BrokenDirectoriesGiveNoTexturesAndBadEntriesStayEmpty) {
    Bytes count_zero;
    testsupport::append(count_zero, int32_t{0});
    Bytes too_short; // count 3, but only 12 bytes in the lump
    testsupport::append(too_short, int32_t{3});
    testsupport::append(too_short, int32_t{-1});
    testsupport::append(too_short, int32_t{-1});
    for (const Bytes &lump : {count_zero, too_short}) {
        BSPParser reader;
        EXPECT_TRUE(parse_map(reader, map_with_textures(lump)).textures.empty());
    }

    // A lump with a negative offset is absent even when offset plus length lies inside.
    {
        BSPParser reader;
        const Bytes file = MapWriter(30)
                               .lump(LUMP_TEXTURES, texture_lump({embedded("wall", 4, 4)}, 30))
                               .entry(LUMP_TEXTURES, -4, 400)
                               .build();
        EXPECT_TRUE(parse_map(reader, file).textures.empty());
    }

    // Entry 0 has no texture, entry 1's header would end past the lump, entry 2 is good.
    MipTexture none;
    // The forced offset goes into the directory in place of the real one; -1 marks an entry that
    // has no texture.
    none.forced_offset = -1;
    MipTexture past_end;
    past_end.forced_offset = 1000;
    BSPParser reader;
    const BSPData &d = parse_map(reader, map_with_textures(texture_lump({none, past_end, embedded("wall", 4, 4)}, 30)));
    ASSERT_EQ(d.textures.size(), 3u);
    // Both bad entries must still take up a slot, or the good texture would move from index 2 and
    // faces would refer to the wrong one.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(d.textures[i].name, "");
        EXPECT_EQ(d.textures[i].width, 0u);
        EXPECT_EQ(d.textures[i].height, 0u);
        EXPECT_TRUE(d.textures[i].data.empty());
        EXPECT_FALSE(d.textures[i].has_data);
    }
    EXPECT_EQ(d.textures[2].name, "wall");
    EXPECT_TRUE(d.textures[2].has_data);
}

TEST(BSPTextureDirectory, EntriesWithoutUsablePixelsKeepNameAndSize) {
    MipTexture name_only;
    name_only.name = "archived";
    name_only.width = 64;
    name_only.height = 32;
    // One more than 4096, the largest side that is decoded, as the next test shows.
    MipTexture too_wide = embedded("wide", 4097, 1);
    MipTexture zero_side = embedded("flat", 4, 4);
    // The height is cleared after the 16 indices were filled in, so the size alone rules this
    // entry out.
    zero_side.height = 0;
    MipTexture full_name = embedded("sixteen_bytes_xx", 2, 2); // no terminating zero byte
    BSPParser reader;
    const BSPData &d =
        parse_map(reader, map_with_textures(texture_lump({name_only, too_wide, zero_side, full_name}, 30)));
    ASSERT_EQ(d.textures.size(), 4u);
    struct Expect {
        const char *name;
        uint32_t w, h;
        bool has_data;
    } expected[] = {{"archived", 64, 32, false}, {"wide", 4097, 1, false}, {"flat", 4, 0, false},
                    {"sixteen_bytes_xx", 2, 2, true}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(d.textures[i].name, expected[i].name);
        EXPECT_EQ(d.textures[i].width, expected[i].w);
        EXPECT_EQ(d.textures[i].height, expected[i].h);
        EXPECT_EQ(d.textures[i].has_data, expected[i].has_data);
        // Decoded pixels take 4 bytes each, so the 2 x 2 texture has 16 bytes; the other entries
        // must have none.
        EXPECT_EQ(d.textures[i].data.size(), expected[i].has_data ? 4u * expected[i].w * expected[i].h : 0u);
    }
}

TEST(BSPTextureDirectory, LargestSideIsDecoded) {
    BSPParser reader;
    const BSPData &d = parse_map(reader, map_with_textures(texture_lump({embedded("big", 4096, 4096, 7)}, 30)));
    ASSERT_EQ(d.textures.size(), 1u);
    ASSERT_TRUE(d.textures[0].has_data);
    ASSERT_EQ(d.textures[0].data.size(), 4u * 4096 * 4096);
    // This is the red byte of the last pixel. Index 7 has the ramp colour (7, 248, 3), so a 7 here
    // shows that decoding reached the end.
    EXPECT_EQ(d.textures[0].data[4 * 4096 * 4096 - 4], 7);
}

// A 4 x 4 texture has 21 bytes of levels; version 30 needs 770 more for the colour count
// and the palette, which starts 23 bytes after the first index.
TEST(BSPTextureDirectory, Version30PaletteMustFitTheLump) {
    MipTexture t = embedded("tiny", 4, 4);
    t.indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255};
    const Bytes lump = texture_lump({t}, 30);
    // The 4-byte count and one 4-byte offset come first, then the 40-byte texture header.
    const size_t first_index = 8 + 40;
    // The 4 x 4, 2 x 2 and 1 x 1 levels hold 16 + 4 + 1 = 21 bytes, and the 770 are a 2-byte
    // colour count plus 256 * 3 palette bytes.
    ASSERT_EQ(lump.size(), first_index + 21 + 770);
    for (const int32_t shorten : {0, 1}) {
        SCOPED_TRACE(shorten);
        MapWriter writer(30);
        writer.lump(LUMP_TEXTURES, lump);
        // Only the length in the header's lump entry changes. With shorten 1 the last palette byte
        // falls outside the lump, although the file still holds it. The lump must be added first,
        // because its offset is read back here.
        writer.entry(LUMP_TEXTURES, writer.offset_of(LUMP_TEXTURES), static_cast<int32_t>(lump.size()) - shorten);
        BSPParser reader;
        const BSPData &d = parse_map(reader, writer.build());
        ASSERT_EQ(d.textures.size(), 1u);
        EXPECT_EQ(d.textures[0].name, "tiny");
        EXPECT_EQ(d.textures[0].has_data, shorten == 0);
        if (shorten == 0) {
            const std::vector<uint8_t> &px = d.textures[0].data;
            ASSERT_EQ(px.size(), 64u);
            // Bytes 12 to 15 are pixel 3, whose index is 3: (3, 255 - 3, 3 / 2) and opaque alpha.
            EXPECT_EQ(std::vector<uint8_t>(px.begin() + 12, px.begin() + 16), (std::vector<uint8_t>{3, 252, 1, 255}));
            // Without "{" index 255 is an ordinary opaque colour.
            EXPECT_EQ(std::vector<uint8_t>(px.end() - 4, px.end()), (std::vector<uint8_t>{255, 0, 127, 255}));
        }
    }
}

// Version 29 takes its colours from the built-in Quake palette, so index 255 is (159, 91, 83);
// version 30 uses the ramp stored with the texture. In both, a name starting with "{" turns index
// 255 into four zero bytes, which clears the colour as well as the alpha.
TEST(BSPTextureDirectory, PaletteAndTransparencyByVersion) {
    struct Case {
        int32_t version;
        const char *name;
        std::vector<uint8_t> index0, index255;
    } cases[] = {
        {29, "stone", {0, 0, 0, 255}, {159, 91, 83, 255}},
        {29, "{grate", {0, 0, 0, 255}, {0, 0, 0, 0}},
        {30, "stone", {0, 255, 0, 255}, {255, 0, 127, 255}},
        {30, "{grate", {0, 255, 0, 255}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.name);
        MipTexture t = embedded(c.name, 2, 1);
        t.indices = {0, 255};
        BSPParser reader;
        const BSPData &d = parse_map(reader, map_with_textures(texture_lump({t}, c.version), c.version));
        ASSERT_EQ(d.textures.size(), 1u);
        ASSERT_TRUE(d.textures[0].has_data);
        const std::vector<uint8_t> &px = d.textures[0].data;
        EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), c.index0);
        EXPECT_EQ(std::vector<uint8_t>(px.begin() + 4, px.end()), c.index255);
    }
    // A version-29 texture needs only its levels inside the lump, no palette.
    MipTexture t = embedded("q1", 4, 4);
    const Bytes lump = texture_lump({t}, 29);
    // The last level ends exactly where the lump does, so asking for even one palette byte would
    // reject this texture.
    ASSERT_EQ(lump.size(), 8u + 40 + 21);
    BSPParser reader;
    EXPECT_TRUE(parse_map(reader, map_with_textures(lump, 29)).textures[0].has_data);
}

TEST(QuakePalette, EndsAndDecodeFollowTheTable) {
    // The bytes are added as ints and can't wrap, so a sum of 0 means all three are 0.
    EXPECT_EQ(QUAKE_PALETTE[0] + QUAKE_PALETTE[1] + QUAKE_PALETTE[2], 0);
    EXPECT_EQ(QUAKE_PALETTE[3 * 255], 159);
    EXPECT_EQ(QUAKE_PALETTE[3 * 255 + 1], 91);
    EXPECT_EQ(QUAKE_PALETTE[3 * 255 + 2], 83);
    EXPECT_EQ(QUAKE_PALETTE[3 * 208 + 2], 255); // entry 208 is pure blue
    const uint8_t indices[] = {208, 255, 254};
    std::vector<uint8_t> out(3, 9); // any earlier content is replaced
    // Three indices replace the three old bytes with 12 new ones. With the flag false, index 255
    // stays opaque.
    decode_palette_pixels(indices, QUAKE_PALETTE, 3, false, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 255, 255, 159, 91, 83, 255, 255, 255, 255, 255}));
}

// Many directory entries may name the same large texture: each one could decode to
// 64 MiB. What a map decodes is bounded by the index bytes its lump really holds, and the
// entries past that keep their names and sizes.
TEST(BSPTextureDirectory, SharedPixelsDecodeOnlyWhatTheLumpHolds) {
    MipTexture shared = embedded("shared", 64, 64);
    std::vector<MipTexture> entries = {shared};
    // The first texture's header sits right after the count and 100 offsets, at byte 404. The
    // other 99 entries point there too, which is why they all report its name and size.
    const int32_t first_offset = 4 + 4 * 100;
    for (int i = 1; i < 100; ++i) {
        MipTexture again;
        again.forced_offset = first_offset;
        entries.push_back(again);
    }
    BSPParser reader;
    const BSPData &d = parse_map(reader, map_with_textures(texture_lump(entries, 30)));
    ASSERT_EQ(d.textures.size(), 100u);
    size_t decoded = 0;
    for (const BSPTextureData &t : d.textures) {
        EXPECT_EQ(t.name, "shared");
        EXPECT_EQ(t.width, 64u);
        decoded += t.has_data;
        EXPECT_EQ(t.data.size(), t.has_data ? 4u * 64 * 64 : 0u);
    }
    EXPECT_TRUE(d.textures[0].has_data);
    // The lump holds one set of 64 x 64 = 4096 full-size indices, while a second decode would
    // bring the total to 8192.
    EXPECT_EQ(decoded, 1u);

    // Distinct textures that really lie in the lump are all decoded.
    BSPParser honest;
    // The counterpart to the shared case: here 4096 + 4096 + 64 full-size indices are really
    // stored, so the bound must not refuse any of them.
    const BSPData &h = parse_map(honest, map_with_textures(texture_lump(
                                             {embedded("a", 64, 64), embedded("b", 64, 64), embedded("c", 8, 8)}, 30)));
    for (const BSPTextureData &t : h.textures) {
        EXPECT_TRUE(t.has_data) << t.name;
    }
}
