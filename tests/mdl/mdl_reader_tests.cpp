/*
 * Feeds hand-built model files to the parser, many with single fields patched afterwards, and
 * checks what each damaged or borderline spot does to the result. A bad header makes the whole
 * parse fail; in the other cases tried here, a block that does not fit is left out while its
 * neighbours are kept. The tests go from the header over bones, textures and skin table to
 * triangle commands, and end with files whose records share data, where the total output has to
 * stay within a multiple of the input size. Patches rely on offsets from MDLLayout or offsetof, so
 * they are made after build() has fixed the layout.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mdl_test_helpers.h"
#include "parsers/mdl_bounds.h"
#include "parsers/mdl_records.h"

namespace mdl_tests {
namespace {

using tessark::MDLHeader;
using tessark::ParsedMDLMesh;

// The smallest input the parser accepts: 244 bytes with no records behind them.
Bytes header_only() { return MDLWriter().build(); }

// ---------------------------------------------------------------- header

TEST(MDLHeaderTest, RefusesShortInputWrongMagicAndWrongVersion) {
    struct Case {
        const char *what;
        Bytes bytes;
        bool accepted;
    };
    Bytes short_input = header_only();
    // One byte short of a whole header.
    short_input.resize(243);
    Bytes sequence_group = header_only();
    sequence_group[3] = 'Q'; // "IDSQ": a sequence-group file, not a model
    Bytes version_11 = header_only();
    // The version follows the four magic bytes. The format's version is 10, so 11 and 9 try both
    // sides of it, and a mere upper or lower limit would not pass.
    put_i32(version_11, 4, 11);
    Bytes version_9 = header_only();
    put_i32(version_9, 4, 9);

    const std::vector<Case> cases = {
        {"empty input", Bytes(), false},
        {"243 bytes", short_input, false},
        {"magic IDSQ", sequence_group, false},
        {"version 11", version_11, false},
        {"version 9", version_9, false},
        {"bare 244-byte header", header_only(), true},
    };
    for (const Case &c : cases) {
        // A new parser for each case, so that no result can stem from the one before.
        tessark::MDLParser parser;
        EXPECT_EQ(parser.parse(c.bytes.data(), c.bytes.size()), c.accepted) << c.what;
    }
}

// Zero counts are valid: each list ends up empty and the parse still succeeds.
TEST(MDLHeaderTest, BareHeaderParsesToAnEmptyModel) {
    const Bytes bytes = header_only();
    ASSERT_EQ(bytes.size(), 244u);
    auto parsed = parse_bytes(bytes);
    ASSERT_TRUE(parsed->ok);
    const tessark::MDLData &data = parsed->data();
    EXPECT_TRUE(data.bones.empty());
    EXPECT_TRUE(data.hitboxes.empty());
    EXPECT_TRUE(data.textures.empty());
    EXPECT_TRUE(data.skin_table.empty());
    EXPECT_TRUE(data.bodyparts.empty());
    EXPECT_TRUE(data.sequences.empty());
    EXPECT_EQ(data.num_skin_ref, 0);
    EXPECT_EQ(data.num_skin_families, 0);
}

// A range fits when the offset is at most the size and count times stride is at most what remains
// after it, worked out without overflow. 88 + 3 * 4 is exactly 100 and passes; 89 + 12 is 101 and
// fails.
TEST(MDLHeaderTest, CheckRangeAtTheEdges) {
    using tessark::mdl_detail::check_range;
    struct Case {
        const char *what;
        size_t offset, count, stride, size;
        bool expected;
    };
    // The largest size_t. Half of it plus one, times a stride of 2, wraps to 0, so a plain
    // multiplication would accept that case.
    const size_t max = ~static_cast<size_t>(0);
    const std::vector<Case> cases = {
        {"nothing at the end", 100, 0, 4, 100, true},
        {"ends exactly at the end", 88, 3, 4, 100, true},
        {"one byte past the end", 89, 3, 4, 100, false},
        {"offset past the end", 101, 0, 4, 100, false},
        {"negative offset widened", static_cast<size_t>(int64_t(-4)), 1, 4, 100, false},
        {"count times stride overflows", 0, max / 2 + 1, 2, max, false},
        {"huge count", 0, 0x7FFFFFFF, 112, 100, false},
        {"zero stride", 50, 1000, 0, 100, true},
        {"whole input", 0, 25, 4, 100, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(check_range(c.offset, c.count, c.stride, c.size), c.expected) << c.what;
    }
}

// ---------------------------------------------------------------- bones and hitboxes

TEST(MDLBonesTest, CopiesNamesParentsAndRestValues) {
    MDLWriter writer;
    MDLTestBone root;
    root.name = "Bip01";
    // Six floats in a row: the first three are the position and the last three the rotation, so
    // 0.1 comes back as rot[0].
    root.value = {{1.0f, 2.0f, 3.0f, 0.1f, 0.2f, 0.3f}};
    MDLTestBone child;
    child.name = std::string(32, 'x'); // no zero byte in the field
    child.parent = 7;                  // out of range: passed on as stored
    child.value = {{-1.0f, -2.0f, -3.0f, -0.1f, -0.2f, -0.3f}};
    writer.bones = {root, child};
    // Bone 42 lies outside the two bones written here and is expected back as stored.
    writer.hitboxes = {MDLTestHitbox{42, 3, {{-1.0f, -2.0f, -3.0f}}, {{4.0f, 5.0f, 6.0f}}}};

    auto parsed = parse_bytes(writer.build());
    ASSERT_TRUE(parsed->ok);
    const auto &bones = parsed->data().bones;
    ASSERT_EQ(bones.size(), 2u);
    EXPECT_EQ(bones[0].name, "Bip01");
    EXPECT_EQ(bones[0].parent, -1);
    EXPECT_FLOAT_EQ(bones[0].pos[2], 3.0f);
    EXPECT_FLOAT_EQ(bones[0].rot[0], 0.1f);
    // A name that fills its field must come back with 32 characters, without running on into the
    // bytes behind it.
    EXPECT_EQ(bones[1].name, std::string(32, 'x'));
    EXPECT_EQ(bones[1].parent, 7);
    EXPECT_FLOAT_EQ(bones[1].pos[0], -1.0f);
    EXPECT_FLOAT_EQ(bones[1].rot[2], -0.3f);

    const auto &hitboxes = parsed->data().hitboxes;
    ASSERT_EQ(hitboxes.size(), 1u);
    EXPECT_EQ(hitboxes[0].bone, 42);
    EXPECT_EQ(hitboxes[0].group, 3);
    EXPECT_FLOAT_EQ(hitboxes[0].bbmin[1], -2.0f);
    EXPECT_FLOAT_EQ(hitboxes[0].bbmax[2], 6.0f);
}

// Only the header's bone offset is moved, while hitboxes, body parts and sequences must be read as
// before.
TEST(MDLBonesTest, BoneRangeOnePastTheEndLeavesNoBonesAndTheRestParses) {
    MDLWriter writer;
    writer.bones = {MDLTestBone{"a", -1, {}, {}}, MDLTestBone{"b", 0, {}, {}}};
    writer.hitboxes = {MDLTestHitbox{}};
    MDLTestSequence idle;
    idle.name = "idle";
    idle.numframes = 2;
    writer.sequences = {idle};
    writer.bodyparts = {MDLTestBodyPart{"body", {make_submodel("m", 3)}}};
    Bytes bytes = writer.build();

    struct Case {
        const char *what;
        int32_t boneindex;
        bool bones_expected;
    };
    // Two records of 112 bytes take 224, so an offset of size minus 224 just fits and one byte
    // more does not. The bones found there are whatever bytes end the file.
    const std::vector<Case> cases = {
        {"ends exactly at the end", static_cast<int32_t>(bytes.size() - 2 * 112), true},
        {"one byte past the end", static_cast<int32_t>(bytes.size() - 2 * 112 + 1), false},
        {"negative offset", -112, false},
    };
    for (const Case &c : cases) {
        Bytes patched = bytes;
        put_i32(patched, offsetof(MDLHeader, boneindex), c.boneindex);
        auto parsed = parse_bytes(patched);
        ASSERT_TRUE(parsed->ok) << c.what;
        const tessark::MDLData &data = parsed->data();
        EXPECT_EQ(data.bones.size(), c.bones_expected ? 2u : 0u) << c.what;
        EXPECT_EQ(data.hitboxes.size(), 1u) << c.what;
        ASSERT_EQ(data.bodyparts.size(), 1u) << c.what;
        EXPECT_EQ(data.bodyparts[0].models.size(), 1u) << c.what;
        ASSERT_EQ(data.sequences.size(), 1u) << c.what;
        EXPECT_EQ(data.sequences[0].name, "idle");
        EXPECT_EQ(data.sequences[0].num_frames, 2);
        // Frames need the bone records; only their count is compared, not their bytes.
        EXPECT_EQ(data.sequences[0].frames.size(), c.bones_expected ? 2u : 0u) << c.what;
    }
}

// ---------------------------------------------------------------- textures

MDLTestTexture make_texture(const std::string &name, int32_t width, int32_t height, int32_t flags = 0) {
    MDLTestTexture texture;
    texture.name = name;
    texture.width = width;
    texture.height = height;
    texture.flags = flags;
    // The product is widened before multiplying and the counter is signed, so a zero or negative
    // size yields no pixels: -8 * 8 gives -64 and the loop never runs. Past 255 the values start
    // again at 0.
    for (int64_t i = 0; i < int64_t(width) * height; ++i) {
        texture.pixels.push_back(static_cast<uint8_t>(i));
    }
    texture.palette = mdl_test_palette();
    return texture;
}

TEST(MDLTexturesTest, DecodesThroughTheTexturesOwnPaletteAndStaysOpaque) {
    MDLWriter writer;
    MDLTestTexture texture = make_texture("masked", 2, 2, 0x40); // masked flag: still opaque
    texture.pixels = {0, 1, 254, 255};
    writer.textures = {texture};
    auto parsed = parse_bytes(writer.build());
    ASSERT_TRUE(parsed->ok);
    ASSERT_EQ(parsed->data().textures.size(), 1u);
    const tessark::ParsedMDLTexture &decoded = parsed->data().textures[0];
    EXPECT_EQ(decoded.name, "masked");
    EXPECT_EQ(decoded.flags, 0x40);
    // The test palette maps index i to i, 255 - i and i ^ 0x5A, followed by an alpha of 255. Index
    // 1 gives 1, 254, 0x5B, 255. Index 255 gets no special treatment despite the flag.
    const std::vector<uint8_t> expected = {0,   255, 0x5A,        255, 1,   254, 1 ^ 0x5A,   255,
                                           254, 1,   254 ^ 0x5A, 255, 255, 0,   255 ^ 0x5A, 255};
    EXPECT_EQ(decoded.data, expected);
}

// Only the pixel data is lost in the refused cases. Name, size and flags must still arrive, and
// the size goes on being used to scale texture coordinates.
TEST(MDLTexturesTest, BadSizesAndPixelRangesKeepNameSizeAndFlagsWithoutPixels) {
    struct Case {
        const char *what;
        int32_t width, height;
        int palette_bytes;      // bytes of palette written after the pixels
        bool negative_index;
        bool decoded;
    };
    // Width is tried on both sides of its limit of 4096. A 4x4 texture needs 16 pixel bytes plus
    // 768 palette bytes, so a palette of 767 is enough to have its pixels refused.
    const std::vector<Case> cases = {
        {"4097 wide", 4097, 16, 768, false, false},
        {"4096 wide", 4096, 1, 768, false, true},
        {"zero height", 8, 0, 768, false, false},
        {"negative width", -8, 8, 768, false, false},
        {"palette one byte short", 4, 4, 767, false, false},
        {"palette ends at the end", 4, 4, 768, false, true},
        {"negative pixel offset", 4, 4, 768, true, false},
    };
    for (const Case &c : cases) {
        MDLWriter writer;
        MDLTestTexture texture = make_texture("tex", c.width, c.height, 3);
        if (c.width <= 0 || c.height <= 0) {
            // make_texture yields no pixels for these sizes. With 64 bytes in place, the refusal
            // comes from the size itself and not from missing data.
            texture.pixels.assign(64, 1);
        }
        texture.palette.resize(static_cast<size_t>(c.palette_bytes));
        writer.textures = {texture};
        MDLLayout layout;
        Bytes bytes = writer.build(&layout);
        if (c.negative_index) {
            // Byte 76 is where the 80-byte texture record keeps its pixel offset.
            put_i32(bytes, layout.textures + 76, -1);
        }
        auto parsed = parse_bytes(bytes);
        ASSERT_TRUE(parsed->ok) << c.what;
        ASSERT_EQ(parsed->data().textures.size(), 1u) << c.what;
        const tessark::ParsedMDLTexture &decoded = parsed->data().textures[0];
        EXPECT_EQ(decoded.name, "tex") << c.what;
        EXPECT_EQ(decoded.width, c.width) << c.what;
        EXPECT_EQ(decoded.height, c.height) << c.what;
        EXPECT_EQ(decoded.flags, 3) << c.what;
        // The product is formed only for decoded cases, whose sizes are positive; a negative width
        // would turn into a huge size_t.
        EXPECT_EQ(decoded.data.size(), c.decoded ? size_t(4) * c.width * c.height : 0u) << c.what;
    }
}

TEST(MDLTexturesTest, TextureRangePastTheEndLeavesNoTextures) {
    MDLWriter writer;
    writer.textures = {make_texture("a", 2, 2)};
    Bytes bytes = writer.build();
    // 100000 records of 80 bytes would take 8 million bytes. The table is taken whole or not at
    // all, so even the one real record is not returned.
    put_i32(bytes, offsetof(MDLHeader, numtextures), 100000);
    auto parsed = parse_bytes(bytes);
    ASSERT_TRUE(parsed->ok);
    EXPECT_TRUE(parsed->data().textures.empty());
}

// ---------------------------------------------------------------- skin table

TEST(MDLSkinsTest, TableIsReadOnlyWithinItsLimits) {
    struct Case {
        const char *what;
        int32_t refs, families;
        size_t entries_written;
        bool past_the_end;
        bool table_expected;
    };
    // The limit applies to the number of entries, 65536: 256 x 256 is accepted, while 300 x 300,
    // at 90000, is not, although all its entries are written to the file.
    const std::vector<Case> cases = {
        {"two families of three", 3, 2, 6, false, true},
        {"no families", 3, 0, 6, false, false},
        {"negative references", -1, 2, 6, false, false},
        {"256 x 256 entries, at the limit", 256, 256, 65536, false, true},
        {"300 x 300 entries", 300, 300, 90000, false, false},
        {"table runs past the end", 3, 2, 6, true, false},
    };
    for (const Case &c : cases) {
        MDLWriter writer;
        writer.num_skin_ref = c.refs;
        writer.num_skin_families = c.families;
        for (size_t i = 0; i < c.entries_written; ++i) {
            // Runs through -1 to 5, so the comparison covers negative entries too. For i = 0 the
            // unsigned subtraction wraps and the cast brings it to -1.
            writer.skin_table.push_back(static_cast<int16_t>(i % 7 - 1));
        }
        Bytes bytes = writer.build();
        if (c.past_the_end) {
            // Six entries need 12 bytes and only 11 are left.
            put_i32(bytes, offsetof(MDLHeader, skinindex), static_cast<int32_t>(bytes.size() - 11));
        }
        auto parsed = parse_bytes(bytes);
        ASSERT_TRUE(parsed->ok) << c.what;
        const tessark::MDLData &data = parsed->data();
        // Both counts are reported as stored even when the table is refused, so they do not tell
        // how many entries skin_table holds.
        EXPECT_EQ(data.num_skin_ref, c.refs) << c.what;
        EXPECT_EQ(data.num_skin_families, c.families) << c.what;
        if (c.table_expected) {
            EXPECT_EQ(data.skin_table, writer.skin_table) << c.what;
        } else {
            EXPECT_TRUE(data.skin_table.empty()) << c.what;
        }
    }
}

// ---------------------------------------------------------------- body parts and triangles

// A model of one body part with one sub-model of `vertices` vertices and the given meshes.
MDLWriter single_model(std::vector<MDLTestMesh> meshes, int vertices = 6) {
    // Corner indices in the meshes may exceed the vertex count given here, because the parser
    // passes them on without comparing them.
    MDLWriter writer;
    MDLTestSubModel model = make_submodel("sub", vertices);
    model.meshes = std::move(meshes);
    writer.bodyparts = {MDLTestBodyPart{"body", {model}}};
    return writer;
}

// Takes the command words as they are. The closing 0 is the caller's business, which the tests of
// unterminated lists rely on.
MDLTestMesh mesh_of(std::vector<int16_t> commands, int32_t skinref = 0) {
    MDLTestMesh mesh;
    mesh.skinref = skinref;
    mesh.commands = std::move(commands);
    return mesh;
}

// Uses at() so that a missing part, model or mesh throws instead of reading out of bounds. The
// reference points into parsed, which has to outlive it.
const ParsedMDLMesh &only_mesh(const Parsed &parsed) { return parsed.data().bodyparts.at(0).models.at(0).meshes.at(0); }

// A command of n corners gives n - 2 triangles. In a strip every second triangle swaps its first
// two corners to keep the winding, so corners 11, 12, 13 come out as 12, 11, 13. A fan repeats its
// first corner in each triangle.
TEST(MDLTrianglesTest, StripsAndFansBecomeTriangleLists) {
    struct Case {
        const char *what;
        bool fan;
        int vertex_count;
        std::vector<int> expected;
    };
    // Vertices are numbered 10, 11, ... so that a corner's position in the command shows.
    const std::vector<Case> cases = {
        {"strip of 3", false, 3, {10, 11, 12}},
        {"strip of 4", false, 4, {10, 11, 12, 12, 11, 13}},
        {"strip of 5", false, 5, {10, 11, 12, 12, 11, 13, 12, 13, 14}},
        {"fan of 4", true, 4, {10, 11, 12, 10, 12, 13}},
        {"fan of 5", true, 5, {10, 11, 12, 10, 12, 13, 10, 13, 14}},
    };
    for (const Case &c : cases) {
        std::vector<MDLTestCorner> corners;
        for (int i = 0; i < c.vertex_count; ++i) {
            // Indices from 10 upwards exceed the sub-model's six vertices, which does no harm here
            // as they are only passed through.
            corners.push_back(corner(static_cast<int16_t>(10 + i)));
        }
        std::vector<int16_t> commands;
        c.fan ? add_fan(commands, corners) : add_strip(commands, corners);
        end_commands(commands);
        auto parsed = parse_bytes(single_model({mesh_of(commands)}).build());
        ASSERT_TRUE(parsed->ok) << c.what;
        EXPECT_EQ(corner_vertices(only_mesh(*parsed)), c.expected) << c.what;
    }
}

TEST(MDLTrianglesTest, CommandOfTwoVerticesAddsNothingAndTheNextIsRead) {
    std::vector<int16_t> commands;
    // Two corners make no triangle, but their words must still be stepped over, or the fan would
    // be read from the wrong place.
    add_strip(commands, {corner(1), corner(2)});
    add_fan(commands, {corner(3), corner(4), corner(5)});
    end_commands(commands);
    add_strip(commands, {corner(0), corner(1), corner(2)}); // after the end: never read
    auto parsed = parse_bytes(single_model({mesh_of(commands)}).build());
    ASSERT_TRUE(parsed->ok);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(corner_vertices(only_mesh(*parsed)), (std::vector<int>{3, 4, 5}));
}

TEST(MDLTrianglesTest, CornersCarryIndicesAsStoredAndCoordinatesScaledByTheTexture) {
    std::vector<int16_t> commands;
    // The corner fields are vertex, normal, s and t. Dividing by the 128x64 texture turns 64, 32
    // into 0.5, 0.5 and 128, 16 into 1.0, 0.25.
    add_strip(commands, {MDLTestCorner{999, -5, 64, 32}, MDLTestCorner{1, 2, 128, 16}, MDLTestCorner{2, 3, 0, 8}});
    end_commands(commands);
    MDLWriter writer = single_model({mesh_of(commands, 0)});
    writer.textures = {make_texture("skin", 128, 64)};
    auto parsed = parse_bytes(writer.build());
    ASSERT_TRUE(parsed->ok);
    const ParsedMDLMesh &mesh = only_mesh(*parsed);
    ASSERT_EQ(mesh.triangle_verts.size(), 3u);
    EXPECT_EQ(mesh.triangle_verts[0].vertex_index, 999);
    EXPECT_EQ(mesh.triangle_verts[0].normal_index, -5);
    EXPECT_FLOAT_EQ(mesh.triangle_verts[0].s, 0.5f);
    EXPECT_FLOAT_EQ(mesh.triangle_verts[0].t, 0.5f);
    EXPECT_FLOAT_EQ(mesh.triangle_verts[1].s, 1.0f);
    EXPECT_FLOAT_EQ(mesh.triangle_verts[1].t, 0.25f);
}

// Coordinates are divided by the size of the texture that skinref names: 8, 4 on the 4x2 texture
// becomes 2, 2. Where no such texture exists there is no size to divide by, and 8, 4 stays.
TEST(MDLTrianglesTest, SkinReferenceOutsideTheTexturesKeepsTexels) {
    struct Case {
        const char *what;
        int32_t skinref;
        float expected_s, expected_t;
    };
    // Texture 0 is 4 x 2 texels; texture 1 is 4097 x 16 and keeps no pixels but its size.
    const std::vector<Case> cases = {
        {"first texture", 0, 2.0f, 2.0f},
        {"undecoded texture still scales", 1, 8.0f / 4097.0f, 0.25f},
        {"negative", -1, 8.0f, 4.0f},
        {"equal to the texture count", 2, 8.0f, 4.0f},
        {"far beyond", 30000, 8.0f, 4.0f},
    };
    for (const Case &c : cases) {
        std::vector<int16_t> commands;
        add_strip(commands, {MDLTestCorner{0, 0, 8, 4}, corner(1), corner(2)});
        end_commands(commands);
        MDLWriter writer = single_model({mesh_of(commands, c.skinref)});
        writer.textures = {make_texture("small", 4, 2), make_texture("wide", 4097, 16)};
        auto parsed = parse_bytes(writer.build());
        ASSERT_TRUE(parsed->ok) << c.what;
        const ParsedMDLMesh &mesh = only_mesh(*parsed);
        EXPECT_EQ(mesh.skin_ref, c.skinref) << c.what;
        ASSERT_EQ(mesh.triangle_verts.size(), 3u) << c.what;
        EXPECT_FLOAT_EQ(mesh.triangle_verts[0].s, c.expected_s) << c.what;
        EXPECT_FLOAT_EQ(mesh.triangle_verts[0].t, c.expected_t) << c.what;
    }
}

TEST(MDLTrianglesTest, CommandOffsetOutsideTheInputGivesNoTriangles) {
    std::vector<int16_t> commands;
    add_strip(commands, {corner(0), corner(1), corner(2)});
    end_commands(commands);
    MDLLayout layout;
    const Bytes bytes = single_model({mesh_of(commands, 4)}).build(&layout);
    const size_t mesh_record = layout.meshes[0][0][0];
    // At the end, before the start, and one byte before the end, where a two-byte word no longer
    // fits.
    for (int32_t triindex : {static_cast<int32_t>(bytes.size()), -2, static_cast<int32_t>(bytes.size() - 1)}) {
        Bytes patched = bytes;
        // The mesh record keeps its command offset at byte 4. The record itself stays readable, so
        // skin_ref must still come through.
        put_i32(patched, mesh_record + 4, triindex);
        auto parsed = parse_bytes(patched);
        ASSERT_TRUE(parsed->ok);
        const ParsedMDLMesh &mesh = only_mesh(*parsed);
        EXPECT_EQ(mesh.skin_ref, 4) << triindex;
        EXPECT_TRUE(mesh.triangle_verts.empty()) << triindex;
    }
}

// A file whose last bytes are one strip command of three corners, without the closing 0.
// With `odd_start`, one padding byte moves the command so that the input ends on an odd
// size: its last corner then needs the last byte, which a word never reads.
Bytes strip_at_the_very_end(bool odd_start) {
    MDLLayout layout;
    Bytes bytes = single_model({mesh_of({})}).build(&layout);
    // Brings the length to an even number first, so that odd_start alone decides the parity.
    if (bytes.size() % 2 != 0) {
        bytes.push_back(0);
    }
    if (odd_start) {
        bytes.push_back(0);
    }
    // Written before the commands are appended, while the size is still the place where they will
    // start.
    put_i32(bytes, layout.meshes[0][0][0] + 4, static_cast<int32_t>(bytes.size()));
    std::vector<int16_t> commands;
    add_strip(commands, {corner(0), corner(1), corner(2)});
    // One count word and four words for each of three corners make 13 words, or 26 bytes, so the
    // parity stays as set above.
    for (int16_t word : commands) {
        testsupport::append(bytes, word);
    }
    return bytes;
}

// The end of the input closes a command list just as a 0 does, provided the last command is
// complete. In the odd file it is not, and the whole strip is dropped.
TEST(MDLTrianglesTest, CommandsEndingAtTheEndOfTheInput) {
    const Bytes even = strip_at_the_very_end(false);
    ASSERT_EQ(even.size() % 2, 0u);
    auto parsed_even = parse_bytes(even);
    EXPECT_EQ(corner_vertices(only_mesh(*parsed_even)), (std::vector<int>{0, 1, 2}));

    const Bytes odd = strip_at_the_very_end(true);
    ASSERT_EQ(odd.size() % 2, 1u);
    auto parsed_odd = parse_bytes(odd);
    EXPECT_TRUE(only_mesh(*parsed_odd).triangle_verts.empty());
}

TEST(MDLTrianglesTest, TruncatedCommandIsDroppedAndTheEarlierOnesStay) {
    // The two lengths lie on either side of what 10 corners of 8 bytes each need.
    for (size_t bytes_left : {size_t(79), size_t(80)}) {
        std::vector<int16_t> commands;
        add_strip(commands, {corner(0), corner(1), corner(2)});
        commands.push_back(10); // announces 10 corners: 80 bytes
        MDLWriter writer = single_model({mesh_of(commands)});
        Bytes bytes = writer.build(); // the command list is the last thing in the file
        // The added bytes start at an even offset, directly behind the count word, so 80 of them
        // are exactly the announced corners.
        ASSERT_EQ(bytes.size() % 2, 0u);
        bytes.resize(bytes.size() + bytes_left, 0);
        auto parsed = parse_bytes(bytes);
        ASSERT_TRUE(parsed->ok);
        // 79 bytes: the command is dropped; 80 bytes: eight more triangles of vertex 0.
        EXPECT_EQ(only_mesh(*parsed).triangle_verts.size(), bytes_left == 80 ? 3u + 24u : 3u) << bytes_left;
    }
}

// Three bad offsets are planted after build(): two for blocks of the first sub-model and one for
// the second part's sub-model list. Each may cost only its own block, so the first model's
// vertices and meshes and the whole third part must come through.
TEST(MDLBodyPartsTest, SubModelBlocksStandOrFallIndependently) {
    std::vector<int16_t> commands;
    add_strip(commands, {corner(0), corner(1), corner(2)});
    end_commands(commands);
    MDLWriter writer = single_model({mesh_of(commands)}, 4);
    writer.bodyparts[0].models[0].vert_bone = {200, 1, 2, 3}; // bone bytes are passed on as stored
    writer.bodyparts.push_back(MDLTestBodyPart{"broken", {make_submodel("lost", 2)}});
    writer.bodyparts.push_back(MDLTestBodyPart{"after", {make_submodel("kept", 2)}});
    MDLLayout layout;
    Bytes bytes = writer.build(&layout);
    const size_t sub = layout.submodels[0][0];
    put_i32(bytes, sub + 96, static_cast<int32_t>(bytes.size()));   // normal bone bytes: past the end
    put_i32(bytes, sub + 100, -12);                                  // normals: negative offset
    // Body-part records are 76 bytes long, so this is the second part's sub-model offset at byte
    // 72. One sub-model record takes 112 bytes and only 111 are left.
    put_i32(bytes, layout.bodyparts + 76 + 72, static_cast<int32_t>(bytes.size() - 111)); // sub-models

    auto parsed = parse_bytes(bytes);
    ASSERT_TRUE(parsed->ok);
    const auto &parts = parsed->data().bodyparts;
    ASSERT_EQ(parts.size(), 3u);
    const auto &model = parts[0].models.at(0);
    EXPECT_EQ(model.name, "sub");
    // Four vertices of three coordinates each.
    EXPECT_EQ(model.vertices.size(), 12u);
    EXPECT_EQ(model.vert_bone, (std::vector<uint8_t>{200, 1, 2, 3}));
    EXPECT_TRUE(model.normals.empty());
    EXPECT_TRUE(model.norm_bone.empty());
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].triangle_verts.size(), 3u);

    EXPECT_EQ(parts[1].name, "broken");
    EXPECT_TRUE(parts[1].models.empty());
    EXPECT_EQ(parts[2].name, "after");
    ASSERT_EQ(parts[2].models.size(), 1u);
    EXPECT_EQ(parts[2].models[0].name, "kept");
}

// ---------------------------------------------------------------- output bound

// Appends `count` copies of the record at `from` (of `stride` bytes) and returns where
// the copies start.
size_t append_copies(Bytes &bytes, size_t from, size_t stride, size_t count) {
    // Copied out first, since insert can move the buffer and would leave iterators into bytes
    // dangling.
    const Bytes record(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes.begin() + static_cast<std::ptrdiff_t>(from + stride));
    const size_t start = bytes.size();
    for (size_t i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return start;
}

// Small records that point at one large shared block make the output grow far faster than the
// file. The parser therefore stops at a bound tied to the input size; parts beyond it keep their
// name but get no models.
TEST(MDLOutputBoundTest, BodyPartsSharingOneSubModelListStopAtTheBound) {
    std::vector<int16_t> commands;
    std::vector<MDLTestCorner> corners;
    for (int16_t i = 0; i < 100; ++i) {
        corners.push_back(corner(i));
    }
    add_strip(commands, corners);
    end_commands(commands);
    MDLLayout layout;
    Bytes bytes = single_model({mesh_of(commands)}, 100).build(&layout);
    const size_t parts = 2000;
    const size_t table = append_copies(bytes, layout.bodyparts, 76, parts);
    // The header now points at the copies, which carry the same sub-model offset as the first
    // record. That record stays in the file but is no longer counted.
    put_i32(bytes, offsetof(MDLHeader, numbodyparts), static_cast<int32_t>(parts));
    put_i32(bytes, offsetof(MDLHeader, bodypartindex), static_cast<int32_t>(table));

    auto parsed = parse_bytes(bytes);
    ASSERT_TRUE(parsed->ok);
    const auto &bodyparts = parsed->data().bodyparts;
    ASSERT_EQ(bodyparts.size(), parts);
    size_t complete = 0;
    uint64_t output = 0;
    for (const auto &part : bodyparts) {
        EXPECT_EQ(part.name, "body");
        // A strip of 100 corners gives 98 triangles, so a part with 294 corner entries was read in
        // full.
        if (!part.models.empty() && !part.models[0].meshes.empty() &&
            part.models[0].meshes[0].triangle_verts.size() == 3 * 98) {
            ++complete;
        }
        for (const auto &model : part.models) {
            // Adds up the structs, four bytes per coordinate, one per bone index and the corner
            // entries. Heap storage of names and spare vector capacity are left out, so this is a
            // lower estimate of the memory used.
            output += sizeof(model) + 4 * (model.vertices.size() + model.normals.size()) + model.vert_bone.size() +
                      model.norm_bone.size();
            for (const auto &mesh : model.meshes) {
                output += sizeof(mesh) + sizeof(tessark::ParsedTriVertex) * mesh.triangle_verts.size();
            }
        }
    }
    // More than one part must be complete, yet fewer than 1000 of the 2000: the bound has to leave
    // room for real content and still take effect.
    EXPECT_GT(complete, 1u);
    EXPECT_LT(complete, parts / 2);
    EXPECT_TRUE(bodyparts.back().models.empty());
    EXPECT_LE(output, tessark::MDL_OUTPUT_BYTES_PER_INPUT_BYTE * bytes.size());
}

TEST(MDLOutputBoundTest, MeshesSharingOneLongCommandListEnd) {
    // Thousands of commands of two corners (no triangle each), then one triangle: every
    // mesh that reads the whole list pays for all of it.
    std::vector<int16_t> commands;
    // Each command is 9 words, or 18 bytes, so the list runs to 360000 bytes before its single
    // triangle.
    for (int i = 0; i < 20000; ++i) {
        add_strip(commands, {corner(0), corner(1)});
    }
    add_strip(commands, {corner(0), corner(1), corner(2)});
    end_commands(commands);
    MDLLayout layout;
    Bytes bytes = single_model({mesh_of(commands, 5)}).build(&layout);
    // Read in full by 20000 meshes, the list would mean over 7 billion bytes of reading for just
    // 60000 corners, so the reading has to be charged and not only the output.
    const size_t meshes = 20000;
    const size_t table = append_copies(bytes, layout.meshes[0][0][0], 20, meshes);
    // Bytes 72 and 76 of the sub-model record hold its mesh count and mesh offset.
    put_i32(bytes, layout.submodels[0][0] + 72, static_cast<int32_t>(meshes));
    put_i32(bytes, layout.submodels[0][0] + 76, static_cast<int32_t>(table));

    auto parsed = parse_bytes(bytes);
    ASSERT_TRUE(parsed->ok);
    const auto &parsed_meshes = parsed->data().bodyparts.at(0).models.at(0).meshes;
    ASSERT_EQ(parsed_meshes.size(), meshes);
    EXPECT_EQ(parsed_meshes.front().triangle_verts.size(), 3u);
    // Once the allowance is spent, a mesh is still listed with its skin_ref but without triangles.
    EXPECT_TRUE(parsed_meshes.back().triangle_verts.empty());
    EXPECT_EQ(parsed_meshes.back().skin_ref, 5);
}

// One 256x256 texture decodes to 262144 bytes, while each further record adds only 80 to the file.
// All 200 together would come to more than 52 million.
TEST(MDLOutputBoundTest, TexturesSharingOnePixelBlockStopDecodingAtTheBound) {
    MDLWriter writer;
    writer.textures = {make_texture("shared", 256, 256)};
    MDLLayout layout;
    Bytes bytes = writer.build(&layout);
    const size_t records = 200;
    const size_t table = append_copies(bytes, layout.textures, 80, records);
    put_i32(bytes, offsetof(MDLHeader, numtextures), static_cast<int32_t>(records));
    put_i32(bytes, offsetof(MDLHeader, textureindex), static_cast<int32_t>(table));

    auto parsed = parse_bytes(bytes);
    ASSERT_TRUE(parsed->ok);
    const auto &textures = parsed->data().textures;
    ASSERT_EQ(textures.size(), records);
    size_t decoded = 0;
    for (const auto &texture : textures) {
        // Name and size come from the record and must be there for each texture, whether its
        // pixels were decoded or not.
        EXPECT_EQ(texture.name, "shared");
        EXPECT_EQ(texture.width, 256);
        decoded += texture.data.empty() ? 0 : 1;
    }
    EXPECT_GE(decoded, 1u);
    // Counts decoded pixels alone at four bytes each. The bound grows with the file, so it is
    // taken from the size after the copies were appended.
    EXPECT_LE(decoded * 4 * 256 * 256, tessark::MDL_OUTPUT_BYTES_PER_INPUT_BYTE * bytes.size());
    EXPECT_TRUE(textures.back().data.empty());
}

} // namespace
} // namespace mdl_tests
