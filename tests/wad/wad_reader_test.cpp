/*
 * Tests WADParser on archives that WADWriter assembles in memory. The usual path is to add
 * textures, alter an entry or a header field, build the bytes, parse them and query the reader. A
 * broken header or directory makes the whole parse fail, while a bad entry is left out and the
 * rest is still read. Other tests fix the rules for names, palettes, transparency and repeated
 * parses, and the limit on how much one file may make the reader decode.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parsers/texture_decode.h"
#include "parsers/wad_parser.h"
#include "wad_test_helpers.h"

using namespace wadtests;
using tessark::WADParser;
using tessark::WADTexture;
using testsupport::WADEntrySpec;

namespace {

// Callers often pass a temporary that is gone before they query the reader, so the parser has to
// own the names and pixels it returns.
bool parse(WADParser &reader, const Bytes &bytes) { return reader.parse(bytes.data(), bytes.size()); }

std::vector<std::string> decoded_names(const Bytes &bytes) {
    WADParser reader;
    // EXPECT lets the function go on and return whatever names there are, since ASSERT cannot be
    // used where a value is returned.
    EXPECT_TRUE(parse(reader, bytes));
    return reader.get_texture_names();
}

// The archive a texture lands in when nothing else is asked for: one good texture.
WADWriter one_texture(const std::string &magic = "WAD3") {
    WADWriter w(magic);
    w.add_texture(solid_texture("wall", 4, 4, 7));
    return w;
}

} // namespace

TEST(WADReader, RefusesBrokenHeadersAndDirectories) {
    struct Case {
        const char *what;
        std::function<Bytes()> make;
    };
    const std::vector<Case> cases = {
        {"11 bytes", [] {
             Bytes b = one_texture().build();
             // One byte less than the 12-byte header.
             b.resize(11);
             return b;
         }},
        {"other magic", [] { return one_texture("WAD4").build(); }},
        {"magic in small letters", [] { return one_texture("wad3").build(); }},
        {"magic of a map", [] { return one_texture("IBSP").build(); }},
        {"no entries", [] {
             WADWriter w = one_texture();
             // Replaces only the count in the header; the entry itself is still in the file.
             w.numlumps = 0;
             return w.build();
         }},
        {"negative entry count", [] {
             WADWriter w = one_texture();
             w.numlumps = -1;
             return w.build();
         }},
        {"negative directory offset", [] {
             WADWriter w = one_texture();
             // A directory entry takes 32 bytes, so this points one whole entry before the start
             // of the file.
             w.infotableofs = -32;
             return w.build();
         }},
        {"directory one byte past the end", [] {
             Bytes b = one_texture().build();
             // The directory is written last, so dropping one byte cuts into its final entry.
             b.pop_back();
             return b;
         }},
        {"entry count whose directory would wrap 32 bits", [] {
             WADWriter w = one_texture();
             // 0x7FFFFFFF entries of 32 bytes make 2^36 - 32 bytes. Kept in 32 bits that is -32,
             // and a bounds check on the wrapped value would let the directory through.
             w.numlumps = 0x7FFFFFFF;
             return w.build();
         }},
    };
    for (const Case &c : cases) {
        // A new reader for each case, because parsing adds to what a reader already holds.
        WADParser reader;
        EXPECT_FALSE(parse(reader, c.make())) << c.what;
    }
    EXPECT_FALSE(WADParser().parse(nullptr, 0));

    // The directory written last ends exactly at the end of the file.
    for (const char *magic : {"WAD2", "WAD3"}) {
        EXPECT_EQ(decoded_names(one_texture(magic).build()), std::vector<std::string>{"wall"}) << magic;
    }
}

TEST(WADReader, SkipsBadEntriesAndKeepsReadingTheRest) {
    struct Case {
        const char *what;
        std::function<void(WADWriter &)> add_bad_entry;
    };
    const MipTextureSpec good = solid_texture("bad", 4, 4, 1);
    // The exact length of a complete entry, from which the palette case below takes one byte.
    const size_t full = testsupport::mip_texture_bytes(good).size();
    const std::vector<Case> cases = {
        {"type 0x42", [&](WADWriter &w) { w.add_texture(good, 0x42); }},
        {"type 0x45", [&](WADWriter &w) { w.add_texture(good, 0x45); }},
        {"disksize 39", [&](WADWriter &w) {
             w.add_texture(good);
             // The mip header is 40 bytes: 16 for the name, 4 each for width and height, and four
             // offsets of 4. With 39 it cannot be read whole.
             w.entries.back().disksize = 39;
         }},
        {"disksize 0", [&](WADWriter &w) {
             w.add_texture(good);
             w.entries.back().disksize = 0;
         }},
        {"negative filepos", [&](WADWriter &w) {
             w.add_texture(good);
             w.entries.back().filepos = -1;
         }},
        {"data past the end of the file", [&](WADWriter &w) {
             w.add_texture(good);
             // 1 MiB is far more than this small file holds, while filepos itself stays valid.
             w.entries.back().disksize = 1 << 20;
         }},
        {"filepos and disksize whose sum wraps 32 bits", [&](WADWriter &w) {
             w.add_texture(good);
             w.entries.back().filepos = 0x7FFFFFF0;
             // The sum is 0xFFFFFFE0, which is -32 as a signed 32-bit number and would pass for an
             // end inside the file. The check has to be made in a wider type or without adding.
             w.entries.back().disksize = 0x7FFFFFF0;
         }},
        {"width 0", [&](WADWriter &w) {
             MipTextureSpec t = good;
             t.width = 0;
             w.add_texture(t);
         }},
        {"height 0", [&](WADWriter &w) {
             MipTextureSpec t = good;
             t.height = 0;
             w.add_texture(t);
         }},
        {"offsets[0] 0", [&](WADWriter &w) {
             MipTextureSpec t = good;
             w.add_texture(t);
             // offsets[0] sits at byte 24, behind the name (16), width (4) and height (4). It is
             // patched in the finished entry, so the rest of the entry keeps its normal layout.
             testsupport::put(w.entries.back().data, 24, uint32_t{0});
         }},
        {"4097 wide", [&](WADWriter &w) { w.add_texture(solid_texture("bad", 4097, 1, 1)); }},
        {"4097 high", [&](WADWriter &w) { w.add_texture(solid_texture("bad", 1, 4097, 1)); }},
        {"palette one byte short", [&](WADWriter &w) {
             w.add_texture(good);
             w.entries.back().disksize = static_cast<int32_t>(full - 1);
         }},
        {"no palette in a WAD3 archive", [&](WADWriter &w) {
             MipTextureSpec t = good;
             // A WAD3 entry has no palette to fall back on, unlike the WAD2 entries tested further
             // down.
             t.palette.clear();
             w.add_texture(t);
         }},
        {"first level far past the entry", [&](WADWriter &w) {
             w.add_texture(good);
             // In 32 bits, 0xFFFFFFF0 plus the 21 bytes of levels wraps to 5, so the sum alone
             // would look as if it lay inside the entry.
             testsupport::put(w.entries.back().data, 24, uint32_t{0xFFFFFFF0});
         }},
    };
    for (const Case &c : cases) {
        WADWriter w;
        // The bad entry stands between two good ones: "before" shows that earlier results are
        // kept, and "after" that the loop goes on.
        w.add_texture(solid_texture("before", 2, 2, 1));
        c.add_bad_entry(w);
        w.add_texture(solid_texture("after", 2, 2, 1));
        WADParser reader;
        ASSERT_TRUE(parse(reader, w.build())) << c.what;
        EXPECT_EQ(reader.get_texture_names(), (std::vector<std::string>{"before", "after"})) << c.what;
        EXPECT_FALSE(reader.has_texture("bad")) << c.what;
        EXPECT_EQ(reader.get_texture_count(), 2) << c.what;
    }
}

TEST(WADReader, ArchiveOfSkippedEntriesParsesEmpty) {
    WADWriter w;
    w.add_texture(solid_texture("tool", 2, 2, 1), 0x42);
    w.add_texture(solid_texture("wide", 5000, 1, 1));
    WADParser reader;
    // Parsing succeeds although nothing survives: one entry has a skipped type and the other is
    // wider than 4096.
    ASSERT_TRUE(parse(reader, w.build()));
    EXPECT_EQ(reader.get_texture_count(), 0);
    EXPECT_TRUE(reader.get_texture_names().empty());
    EXPECT_FALSE(reader.has_texture("tool"));
    // The empty name is a valid key that an archive can really hold, so it must not be reported as
    // present by default.
    EXPECT_FALSE(reader.has_texture(""));
    EXPECT_EQ(reader.get_texture("wide"), nullptr);
}

TEST(WADReader, NamesDifferingInCaseShareOneEntryHoldingTheLaterTexture) {
    WADWriter w;
    w.add_texture(solid_texture("Brick", 2, 2, 10));
    w.add_texture(solid_texture("other", 2, 2, 30));
    w.add_texture(solid_texture("BRICK", 2, 2, 20));
    w.add_texture(solid_texture("other", 2, 2, 40));
    WADParser reader;
    ASSERT_TRUE(parse(reader, w.build()));
    // The list has one name per decoded entry, in directory order and original spelling. The count
    // goes by names without regard to case, so four names here stand for two textures.
    EXPECT_EQ(reader.get_texture_names(), (std::vector<std::string>{"Brick", "other", "BRICK", "other"}));
    EXPECT_EQ(reader.get_texture_count(), 2);
    for (const char *spelling : {"Brick", "BRICK", "brick", "bRiCk"}) {
        const WADTexture *t = reader.get_texture(spelling);
        ASSERT_NE(t, nullptr) << spelling;
        // The stored name is replaced together with the pixels, so every spelling reports that of
        // the later texture.
        EXPECT_EQ(t->name, "BRICK") << spelling;
        EXPECT_EQ(rgba_at(t->data.data(), 0), test_colour(20)) << spelling;
    }
    EXPECT_EQ(rgba_at(reader.get_texture("OTHER")->data.data(), 3), test_colour(40));
}

TEST(WADReader, TakesTheNameFromTheMipHeader) {
    // Sixteen characters fill the name field with no room for a closing zero, so the reader has to
    // stop at the field's end.
    MipTextureSpec full_field = solid_texture("sixteen_letters!", 1, 1, 0);
    // The explicit length keeps the leading zero byte in the string. A name ends at its first
    // zero, so this one is empty and "hidden" is ignored.
    MipTextureSpec empty = solid_texture(std::string("\0hidden", 7), 1, 1, 0);
    MipTextureSpec renamed = solid_texture("real", 1, 1, 0);
    WADWriter w;
    w.add_texture(full_field).add_texture(empty).add_texture(renamed);
    // Gives the last entry a directory name that differs from its mip header; only "real" may be
    // found.
    w.entries.back().directory_name = "listed";
    WADParser reader;
    ASSERT_TRUE(parse(reader, w.build()));
    EXPECT_EQ(reader.get_texture_names(), (std::vector<std::string>{"sixteen_letters!", "", "real"}));
    EXPECT_TRUE(reader.has_texture("SIXTEEN_LETTERS!"));
    EXPECT_TRUE(reader.has_texture(""));
    EXPECT_FALSE(reader.has_texture("hidden"));
    EXPECT_TRUE(reader.has_texture("real"));
    EXPECT_FALSE(reader.has_texture("listed"));
}

TEST(WADReader, LowersOnlyAsciiCapitals) {
    EXPECT_EQ(WADParser::to_lower("AZaz09{!*+~"), "azaz09{!*+~");
    // In Latin-1 the first three bytes are capital letters, yet they must come back unchanged.
    const std::string latin1 = "\xC0\xC9\xDE\xE9";
    EXPECT_EQ(WADParser::to_lower(latin1), latin1);
    // A name with a byte above 127 is found by exactly its bytes, capitals aside.
    WADWriter w;
    w.add_texture(solid_texture("Caf\xC9", 1, 1, 0));
    WADParser reader;
    ASSERT_TRUE(parse(reader, w.build()));
    EXPECT_TRUE(reader.has_texture("CAF\xC9"));
    // C9 and E9 are the capital and small form of one letter in Latin-1, but they count as
    // different bytes here.
    EXPECT_FALSE(reader.has_texture("caf\xE9"));
}

TEST(WADReader, FindsThePaletteBehindTheFourLevelsAndTheColourCount) {
    // A 4 x 4 texture has 16 + 4 + 1 + 0 = 21 bytes of levels: its palette starts 23
    // bytes after offsets[0]. Every index differs, so a palette read from anywhere else
    // gives other colours. The first level deliberately starts behind a gap.
    MipTextureSpec t = solid_texture("ramp", 4, 4, 0);
    for (uint8_t i = 0; i < 16; ++i) {
        // Gives 3, 19, 35 and so on up to 243, all different and within a byte.
        t.indices[i] = static_cast<uint8_t>(i * 16 + 3);
    }
    t.first_level_offset = 64;
    const Bytes entry = testsupport::mip_texture_bytes(t);
    // The gap and header take 64 bytes, the levels 21, the colour count 2 and the palette 256 * 3
    // = 768, or 855 in all. The palette thus starts at byte 87.
    ASSERT_EQ(entry.size(), 64u + 21 + 2 + 768);
    WADWriter w;
    w.add_texture(t);
    WADParser reader;
    ASSERT_TRUE(parse(reader, w.build()));
    const WADTexture *decoded = reader.get_texture("ramp");
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->width, 4u);
    EXPECT_EQ(decoded->height, 4u);
    // Only the first level is kept, as 16 pixels of four bytes.
    ASSERT_EQ(decoded->data.size(), 64u);
    for (size_t p = 0; p < 16; ++p) {
        EXPECT_EQ(rgba_at(decoded->data.data(), p), test_colour(static_cast<int>(p * 16 + 3))) << "pixel " << p;
    }
}

TEST(WADReader, BraceNamesMakeIndex255SeeThrough) {
    struct Case {
        const char *name;
        Rgba index_255;
        bool flag;
    } cases[] = {
        {"{fence", {0, 0, 0, 0}, true},
        {"fence", test_colour(255), false},
        {"a{fence", test_colour(255), false},
    };
    for (const Case &c : cases) {
        MipTextureSpec t = solid_texture(c.name, 2, 1, 255);
        // Index 254 sits beside 255 to show that only the last index becomes see-through.
        t.indices[1] = 254;
        WADWriter w;
        w.add_texture(t);
        WADParser reader;
        ASSERT_TRUE(parse(reader, w.build())) << c.name;
        const WADTexture *decoded = reader.get_texture(c.name);
        ASSERT_NE(decoded, nullptr) << c.name;
        EXPECT_EQ(decoded->has_transparency, c.flag) << c.name;
        // A see-through pixel loses its colour as well as its alpha. The brace counts only as the
        // first character, so "a{fence" keeps the palette's colour 255.
        EXPECT_EQ(rgba_at(decoded->data.data(), 0), c.index_255) << c.name;
        EXPECT_EQ(rgba_at(decoded->data.data(), 1), test_colour(254)) << c.name;
    }
}

TEST(WADReader, QuakeArchivesWithoutPalettesUseTheQuakePalette) {
    const auto quake_colour = [](int i, uint8_t alpha = 255) {
        // The palette is a flat array of three bytes per colour, so colour i starts at 3 * i.
        return Rgba{tessark::QUAKE_PALETTE[3 * i], tessark::QUAKE_PALETTE[3 * i + 1], tessark::QUAKE_PALETTE[3 * i + 2],
                    alpha};
    };
    MipTextureSpec bare = solid_texture("bare", 2, 1, 1);
    bare.indices[1] = 255;
    bare.palette.clear();
    MipTextureSpec fence = bare;
    fence.name = "{fence";
    MipTextureSpec own = solid_texture("own", 2, 1, 1);
    MipTextureSpec short_levels = bare;
    short_levels.name = "short";

    WADWriter w("WAD2");
    w.add_texture(bare, 0x44).add_texture(fence, 0x44).add_texture(own, 0x44).add_texture(short_levels, 0x44);
    // The built-in palette stands in for a missing one, but an entry cut short by a byte is still
    // dropped, and "short" is absent from the names below.
    w.entries.back().disksize = static_cast<int32_t>(w.entries.back().data.size() - 1);
    WADParser reader;
    ASSERT_TRUE(parse(reader, w.build()));
    EXPECT_EQ(reader.get_texture_names(), (std::vector<std::string>{"bare", "{fence", "own"}));
    EXPECT_EQ(rgba_at(reader.get_texture("bare")->data.data(), 0), quake_colour(1));
    EXPECT_EQ(rgba_at(reader.get_texture("bare")->data.data(), 1), quake_colour(255));
    EXPECT_EQ(rgba_at(reader.get_texture("{fence")->data.data(), 1), (Rgba{0, 0, 0, 0}));
    // A palette of its own still wins.
    EXPECT_EQ(rgba_at(reader.get_texture("own")->data.data(), 0), test_colour(1));
}

TEST(WADReader, DecodedPixelsAreBoundedByTheArchiveSize) {
    // One honest 4096 x 4096 texture (the largest side accepted) and six more directory
    // entries that point at the same bytes: 64 MiB of RGBA each if all were decoded.
    WADWriter w;
    w.add_texture(solid_texture("big", 4096, 4096, 9));
    for (int i = 0; i < 6; ++i) {
        WADEntrySpec alias;
        // An alias adds a directory entry but no pixel data, so a tiny growth of the file could
        // ask for another full decode.
        alias.filepos = w.data_offset(0);
        alias.disksize = static_cast<int32_t>(w.entries[0].data.size());
        w.add_entry(alias);
    }
    w.add_texture(solid_texture("small", 8, 8, 2));
    WADParser reader;
    ASSERT_TRUE(parse(reader, w.build()));
    // The four levels of "big" take 22,282,240 bytes in the file, and decoding it uses 16,777,216
    // pixels of that allowance. Under 6 million remain, too few for an alias but enough for the 64
    // pixels of "small". A refused entry therefore must not end the loop.
    EXPECT_EQ(reader.get_texture_names(), (std::vector<std::string>{"big", "small"}));
    const WADTexture *big = reader.get_texture("big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->data.size(), 4096u * 4096u * 4u);
    EXPECT_EQ(rgba_at(big->data.data(), 4096u * 4096u - 1), test_colour(9));

    // Many aliases of a small texture: what is decoded never exceeds the file's bytes.
    WADWriter many;
    many.add_texture(solid_texture("tile", 64, 64, 3));
    for (int i = 0; i < 200; ++i) {
        WADEntrySpec alias;
        alias.filepos = many.data_offset(0);
        alias.disksize = static_cast<int32_t>(many.entries[0].data.size());
        many.add_entry(alias);
    }
    const Bytes file = many.build();
    const std::vector<std::string> names = decoded_names(file);
    ASSERT_FALSE(names.empty());
    // Repeated names stay in the list, so its length counts the decodes. The file holds 5440 bytes
    // of levels, 768 of palette and 201 * 32 = 6432 of directory, plus small headers. That is
    // below 4 * 4096 = 16,384, so at most three of the 201 entries may be decoded.
    EXPECT_LE(names.size() * 64 * 64, file.size());
}

TEST(WADReader, SecondParseAddsToTheFirst) {
    WADWriter a;
    a.add_texture(solid_texture("one", 1, 1, 1));
    WADWriter b;
    b.add_texture(solid_texture("ONE", 1, 1, 2)).add_texture(solid_texture("two", 1, 1, 3));
    WADParser reader;
    ASSERT_TRUE(parse(reader, a.build()));
    // Nothing is cleared between parses: names are appended to the list, and "ONE" takes the place
    // of "one" just as a later entry of the same archive would.
    ASSERT_TRUE(parse(reader, b.build()));
    EXPECT_EQ(reader.get_texture_names(), (std::vector<std::string>{"one", "ONE", "two"}));
    EXPECT_EQ(reader.get_texture_count(), 2);
    EXPECT_EQ(rgba_at(reader.get_texture("one")->data.data(), 0), test_colour(2));
}
