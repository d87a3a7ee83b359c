/*
 * Writes sprites with SPRWriter, parses them and checks what SPRParser accepts and how it decodes
 * frames. Each input passes through parse_prefix, directly or by way of parses, and the tests then
 * read the result from get_data. Palette indices in the input come out as four bytes per pixel,
 * red, green, blue and alpha, and the expected colours are taken from the writer's test palette.
 * Frames inside groups end up in one flat list with the single frames.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "parsers/spr_parser.h"
#include "support/spr_writer.h"

using tessark::SPRData;
using tessark::SPRFrame;
using tessark::SPRParser;
using tessark_test::make_spr_frame;
using tessark_test::SPRTestFrame;
using tessark_test::SPRWriter;

namespace {

// Parses a copy of exactly `size` bytes, so that a read past the end is caught by the
// address sanitizer.
bool parse_prefix(const std::vector<uint8_t> &bytes, size_t size, SPRParser &parser) {
    // `size` must not be larger than the input. The copy is gone when this returns, while the
    // tests go on reading get_data, so whatever the parser keeps must not point into the bytes it
    // was given.
    std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    return parser.parse(copy.data(), copy.size());
}

// For tests that need the verdict alone; the parser and its frames are dropped.
bool parses(const std::vector<uint8_t> &bytes) {
    SPRParser parser;
    return parse_prefix(bytes, bytes.size(), parser);
}

// Two single frames around a group of two, with origins and sizes that tell them apart.
SPRWriter mixed_sprite() {
    // The arguments are width, height, first palette index and origin. The sprite has three
    // entries but four frames, since the group is one entry that holds two.
    SPRWriter writer;
    writer.add_frame(make_spr_frame(2, 2, 10, -1, 1));
    writer.add_group({make_spr_frame(1, 3, 20, -2, 2), make_spr_frame(3, 1, 30, -3, 3)});
    writer.add_frame(make_spr_frame(2, 1, 40, -4, 4));
    return writer;
}

// Tries each length from 0 up to one byte short. That includes cuts that fall exactly between two
// entries, where what is left is well formed but holds fewer entries than the header declares.
TEST(SPRParser, RefusesEveryTruncation) {
    const std::vector<uint8_t> bytes = mixed_sprite().build();
    for (size_t size = 0; size < bytes.size(); ++size) {
        SPRParser parser;
        EXPECT_FALSE(parse_prefix(bytes, size, parser)) << "accepted " << size << " of " << bytes.size() << " bytes";
    }
    // The whole input has to pass, which shows that the refusals above come from the cut and not
    // from a fault in the sprite.
    SPRParser parser;
    ASSERT_TRUE(parse_prefix(bytes, bytes.size(), parser));
    EXPECT_EQ(parser.get_data().frames.size(), 4u);
}

TEST(SPRParser, ReadsPixelsThatEndAtTheEndOfTheInput) {
    SPRWriter writer;
    writer.add_frame(make_spr_frame(2, 2));
    const std::vector<uint8_t> bytes = writer.build();
    // Fixing the total size shows that nothing follows the pixels. The last 4 are the 2 x 2
    // palette indices, one byte each, which become 4 * 4 = 16 bytes when decoded. A bounds check
    // that is one byte too strict would refuse this sprite.
    ASSERT_EQ(bytes.size(), 810u + 4u + 16u + 4u);
    SPRParser parser;
    ASSERT_TRUE(parse_prefix(bytes, bytes.size(), parser));
    ASSERT_EQ(parser.get_data().frames.size(), 1u);
    EXPECT_EQ(parser.get_data().frames[0].data.size(), 16u);
}

TEST(SPRParser, RefusesBadHeadersPalettesAndEmptySprites) {
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(SPRWriter &);
    };
    // An entry is not yet a frame: a sprite whose one entry is a group with a count of 0 or -1 has
    // no frames and is refused. The same groups are accepted in GroupCountsAndFrameTypes, where a
    // single frame follows them.
    const Case cases[] = {
        {"wrong magic", [](SPRWriter &w) { w.magic = 0x50534448; }},
        {"version 1", [](SPRWriter &w) { w.version = 1; }},
        {"version 3", [](SPRWriter &w) { w.version = 3; }},
        {"255 colours", [](SPRWriter &w) { w.colour_count = 255; }},
        {"257 colours", [](SPRWriter &w) { w.colour_count = 257; }},
        {"no frame entries", [](SPRWriter &w) { w.num_frames = 0; }},
        {"negative frame count", [](SPRWriter &w) { w.num_frames = -3; }},
        {"only an empty group", [](SPRWriter &w) { w.entries.clear(), w.add_group_count(0); }},
        {"only a group of -1", [](SPRWriter &w) { w.entries.clear(), w.add_group_count(-1); }},
        {"more entries declared than written", [](SPRWriter &w) { w.num_frames = 2; }},
    };
    for (const Case &c : cases) {
        SPRWriter writer;
        writer.add_frame(make_spr_frame(2, 2));
        // The change is made to a writer that already holds a good frame, so each case differs
        // from a valid sprite in the one point it names.
        c.change(writer);
        EXPECT_FALSE(parses(writer.build())) << c.name;
    }
}

TEST(SPRParser, RefusesFrameSidesOutsideOneTo4096) {
    struct Case {
        int32_t width;
        int32_t height;
        bool accepted;
    };
    // Both limits are tested from either side and on each axis: 4096 passes and 4097 does not, 1
    // passes and 0 does not.
    const Case cases[] = {
        {4096, 1, true}, {1, 4096, true}, {0, 1, false}, {1, 0, false}, {4097, 1, false},
        {1, 4097, false}, {-1, 1, false}, {1, -2, false},
    };
    for (const Case &c : cases) {
        // The second round puts the frame behind a good one. A bad size must then fail the whole
        // sprite; skipping the frame and keeping the first is not enough.
        for (bool after_good_frame : {false, true}) {
            SPRWriter writer;
            if (after_good_frame) {
                writer.add_frame(make_spr_frame(2, 2));
            }
            // The pixels a good size calls for; a bad size is refused before its pixels matter.
            SPRTestFrame frame = c.accepted ? make_spr_frame(c.width, c.height) : make_spr_frame(1, 1);
            frame.width = c.width;
            frame.height = c.height;
            writer.add_frame(frame);
            EXPECT_EQ(parses(writer.build()), c.accepted)
                << c.width << " x " << c.height << (after_good_frame ? " after a good frame" : "");
        }
    }
}

// Expects the group's two frames between the single ones, in the order they were written. The
// sizes 1 x 3 and 3 x 1 would show width and height exchanged, and the origins have opposite signs
// so that x and y cannot be confused.
TEST(SPRParser, FlattensGroupsInFileOrder) {
    SPRParser parser;
    const std::vector<uint8_t> bytes = mixed_sprite().build();
    ASSERT_TRUE(parse_prefix(bytes, bytes.size(), parser));
    const std::vector<SPRFrame> &frames = parser.get_data().frames;
    ASSERT_EQ(frames.size(), 4u);
    const struct {
        int32_t origin_x, origin_y;
        uint32_t width, height;
        uint8_t first_index;
    } expected[] = {{-1, 1, 2, 2, 10}, {-2, 2, 1, 3, 20}, {-3, 3, 3, 1, 30}, {-4, 4, 2, 1, 40}};
    const std::vector<uint8_t> palette = tessark_test::spr_test_palette();
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].origin_x, expected[i].origin_x) << i;
        EXPECT_EQ(frames[i].origin_y, expected[i].origin_y) << i;
        EXPECT_EQ(frames[i].width, expected[i].width) << i;
        EXPECT_EQ(frames[i].height, expected[i].height) << i;
        // Asserted rather than expected, because the next check reads the first byte. The palette
        // has three bytes per colour, so for first index 20 that byte is compared with
        // palette[60].
        ASSERT_EQ(frames[i].data.size(), 4u * expected[i].width * expected[i].height) << i;
        // The first pixel proves the frame's own pixels, not the group's intervals, were decoded.
        EXPECT_EQ(frames[i].data[0], palette[3u * expected[i].first_index]) << i;
    }
}

TEST(SPRParser, GroupCountsAndFrameTypes) {
    struct Case {
        const char *name;
        void (*entries)(SPRWriter &);
        size_t frames;
    };
    // `frames` is the number after flattening: a group of three and a single frame give 4. Types 7
    // and -1 are read as groups, just like the type add_group writes by default.
    const Case cases[] = {
        {"group of 3 then a single frame",
         [](SPRWriter &w) {
             w.add_group({make_spr_frame(1, 1, 1), make_spr_frame(1, 1, 2), make_spr_frame(1, 1, 3)});
             w.add_frame(make_spr_frame(1, 1, 4));
         },
         4},
        {"empty group then a single frame",
         [](SPRWriter &w) {
             w.add_group_count(0);
             w.add_frame(make_spr_frame(1, 1));
         },
         1},
        {"group of -1 then a single frame",
         [](SPRWriter &w) {
             // A count of -1 adds no frames, the same as 0, and the entry behind it is still read
             // from the right place.
             w.add_group_count(-1);
             w.add_frame(make_spr_frame(1, 1));
         },
         1},
        {"frame type 7 is a group", [](SPRWriter &w) { w.add_group({make_spr_frame(1, 1), make_spr_frame(2, 2)}, 7); },
         2},
        {"frame type -1 is a group", [](SPRWriter &w) { w.add_group({make_spr_frame(1, 1)}, -1); }, 1},
    };
    for (const Case &c : cases) {
        SPRWriter writer;
        c.entries(writer);
        SPRParser parser;
        const std::vector<uint8_t> bytes = writer.build();
        ASSERT_TRUE(parse_prefix(bytes, bytes.size(), parser)) << c.name;
        EXPECT_EQ(parser.get_data().frames.size(), c.frames) << c.name;
    }
}

// With SPR_ALPHATEST, index 255 becomes a fully clear black texel and the other indices tested
// stay opaque. With SPR_INDEXALPHA the index itself is the alpha: 128 gives palette bytes 384 to
// 386 and alpha 128. The remaining formats, including the unknown 9 and -1, are opaque even at
// index 255.
TEST(SPRParser, AlphaFollowsTheTextureFormat) {
    struct Case {
        int32_t format;
        uint8_t index;
        uint8_t alpha;
        bool palette_colour; // false: the texel is (0, 0, 0, 0)
    };
    // Index 255 of the test palette is (255, 0, 165): a cut-out that kept it would show.
    const Case cases[] = {
        {tessark::SPR_ALPHATEST, 255, 0, false},   {tessark::SPR_ALPHATEST, 254, 255, true},
        {tessark::SPR_ALPHATEST, 0, 255, true},    {tessark::SPR_INDEXALPHA, 128, 128, true},
        {tessark::SPR_INDEXALPHA, 0, 0, true},     {tessark::SPR_INDEXALPHA, 255, 255, true},
        {tessark::SPR_ADDITIVE, 255, 255, true},   {tessark::SPR_ADDITIVE, 0, 255, true},
        {tessark::SPR_NORMAL, 255, 255, true},     {tessark::SPR_NORMAL, 7, 255, true},
        {9, 255, 255, true},                       {-1, 0, 255, true},
    };
    const std::vector<uint8_t> palette = tessark_test::spr_test_palette();
    for (const Case &c : cases) {
        SPRWriter writer;
        writer.texture_format = c.format;
        SPRTestFrame frame = make_spr_frame(1, 1);
        frame.indices = {c.index};
        writer.add_frame(frame);
        SPRParser parser;
        const std::vector<uint8_t> bytes = writer.build();
        ASSERT_TRUE(parse_prefix(bytes, bytes.size(), parser));
        const std::vector<uint8_t> &rgba = parser.get_data().frames.at(0).data;
        ASSERT_EQ(rgba.size(), 4u);
        // Stays black for a cut-out and is replaced by the palette colour otherwise.
        std::vector<uint8_t> colour(3, 0);
        if (c.palette_colour) {
            // The index is widened to int before it is multiplied, so 3 * 255 = 765 does not wrap
            // and the range ends exactly at the palette's 768 bytes.
            colour.assign(palette.begin() + 3 * c.index, palette.begin() + 3 * c.index + 3);
        }
        EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 3), colour)
            << "format " << c.format << " index " << int(c.index);
        EXPECT_EQ(rgba[3], c.alpha) << "format " << c.format << " index " << int(c.index);
        EXPECT_EQ(parser.get_data().texture_format, c.format);
    }
}

TEST(SPRParser, AlphaTestCutOutsLeaveTheirNeighboursAlone) {
    // Cut-outs at the start, in the middle and at the end of a row, in a single frame and
    // in a group, beside visible texels of neighbouring indices.
    const std::vector<uint8_t> indices = {255, 254, 255, 1, 0, 255};
    SPRWriter writer;
    writer.texture_format = tessark::SPR_ALPHATEST;
    SPRTestFrame frame = make_spr_frame(3, 2);
    frame.indices = indices;
    writer.add_frame(frame);
    writer.add_group({frame, frame});
    SPRParser parser;
    const std::vector<uint8_t> bytes = writer.build();
    ASSERT_TRUE(parse_prefix(bytes, bytes.size(), parser));
    ASSERT_EQ(parser.get_data().frames.size(), 3u);
    const std::vector<uint8_t> palette = tessark_test::spr_test_palette();
    std::vector<uint8_t> expected;
    // Builds the expected pixels one index at a time: 255 adds four zeros, while 254 adds palette
    // bytes 762 to 764 and an alpha of 255. Single and grouped frames hold the same indices, so
    // one list serves for all three.
    for (const uint8_t index : indices) {
        if (index == 255) {
            expected.insert(expected.end(), {0, 0, 0, 0});
        } else {
            expected.insert(expected.end(), palette.begin() + 3 * index, palette.begin() + 3 * index + 3);
            expected.push_back(255);
        }
    }
    for (const tessark::SPRFrame &decoded : parser.get_data().frames) {
        EXPECT_EQ(decoded.data, expected);
    }
}

// The indices run on from 100 across both rows. Pixel 3, the first of the second row, must
// therefore have colour 103 at byte 12; rows stored bottom up would put it at byte 0.
TEST(SPRParser, DecodesRowsInOrder) {
    SPRWriter writer;
    writer.add_frame(make_spr_frame(3, 2, 100));
    SPRParser parser;
    const std::vector<uint8_t> bytes = writer.build();
    ASSERT_TRUE(parse_prefix(bytes, bytes.size(), parser));
    const std::vector<uint8_t> palette = tessark_test::spr_test_palette();
    const std::vector<uint8_t> &rgba = parser.get_data().frames.at(0).data;
    ASSERT_EQ(rgba.size(), 24u);
    for (size_t pixel = 0; pixel < 6; ++pixel) {
        const size_t index = 100 + pixel;
        EXPECT_EQ(rgba[4 * pixel + 0], palette[3 * index + 0]) << pixel;
        EXPECT_EQ(rgba[4 * pixel + 1], palette[3 * index + 1]) << pixel;
        EXPECT_EQ(rgba[4 * pixel + 2], palette[3 * index + 2]) << pixel;
    }
}

// Type 7 and format 9 are accepted and kept unchanged, unlike a wrong magic or version, which
// makes the parser refuse the sprite.
TEST(SPRParser, StoresHeaderValuesAsTheyAre) {
    SPRWriter writer;
    writer.type = 7;
    writer.texture_format = 9;
    writer.bounding_radius = 42.5f;
    writer.add_frame(make_spr_frame(1, 1));
    SPRParser parser;
    const std::vector<uint8_t> bytes = writer.build();
    ASSERT_TRUE(parse_prefix(bytes, bytes.size(), parser));
    const SPRData &data = parser.get_data();
    EXPECT_EQ(data.type, 7);
    EXPECT_EQ(data.texture_format, 9);
    // Exact comparison works here because 42.5 has an exact float representation.
    EXPECT_EQ(data.bounding_radius, 42.5f);
}

// The entry count in the header decides where reading stops. The extra bytes must neither fail the
// parse nor add frames, and the pixels must match those of the sprite without them.
TEST(SPRParser, IgnoresBytesAfterTheLastEntry) {
    const std::vector<uint8_t> plain = mixed_sprite().build();
    std::vector<uint8_t> padded = plain;
    padded.insert(padded.end(), 100, 0xAB);
    SPRParser without;
    SPRParser with;
    ASSERT_TRUE(parse_prefix(plain, plain.size(), without));
    ASSERT_TRUE(parse_prefix(padded, padded.size(), with));
    ASSERT_EQ(without.get_data().frames.size(), with.get_data().frames.size());
    for (size_t i = 0; i < with.get_data().frames.size(); ++i) {
        EXPECT_EQ(without.get_data().frames[i].data, with.get_data().frames[i].data) << i;
    }
}

} // namespace
