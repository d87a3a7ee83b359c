/*
 * Feeds byte images built in memory through BSPParser::parse and checks the BSPData it leaves
 * behind. MapWriter puts together a header, a lump directory and lump contents, and a test can
 * then overwrite a directory entry to make offsets and lengths disagree with the data. Two kinds
 * of failure are kept apart: a short header or an unknown version makes parse return false, while
 * a lump that does not fit the input is left empty and parse still succeeds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/bsp_parser.h"
#include "support/map_writer.h"

using namespace tessark;
using testsupport::Bytes;
using testsupport::MapWriter;

namespace {

bool parse(BSPParser &parser, const Bytes &bytes) { return parser.parse(bytes.data(), bytes.size()); }

BSPPlane plane(float nx, float ny, float nz, float dist) {
    // Value-initialised, so the fields not set here are zero and the bytes written to the lump are
    // the same on every run.
    BSPPlane p{};
    p.normal[0] = nx;
    p.normal[1] = ny;
    p.normal[2] = nz;
    p.dist = dist;
    return p;
}

BSPLeaf leaf(int32_t contents, int32_t visofs) {
    BSPLeaf l{};
    l.contents = contents;
    l.visofs = visofs;
    return l;
}

} // namespace

TEST(BSPHeader, RefusesShortInputsAndUnknownVersions) {
    // With no lumps the image is just the header: a 4-byte version plus 15 directory entries of 8
    // bytes, 124 in total. An input of 123 bytes is therefore the longest one that must be
    // refused.
    Bytes header = MapWriter(30).build();
    ASSERT_EQ(header.size(), 124u);
    BSPParser short_reader;
    EXPECT_FALSE(short_reader.parse(header.data(), 123));

    struct Case {
        int32_t version;
        bool accepted;
    } cases[] = {{30, true}, {29, true}, {31, false}, {28, false}, {0, false}};
    for (const Case &c : cases) {
        // A fresh reader for each version, so an accepted parse cannot influence the next case.
        BSPParser reader;
        EXPECT_EQ(parse(reader, MapWriter(c.version).build()), c.accepted) << "version " << c.version;
    }
}

TEST(BSPHeader, EmptyDirectoryParsesToEmptyData) {
    BSPParser reader;
    ASSERT_TRUE(parse(reader, MapWriter(30).build()));
    const BSPData &d = reader.get_data();
    EXPECT_TRUE(d.faces.empty() && d.entities.empty() && d.textures.empty() && d.lighting.empty());
    EXPECT_TRUE(d.models.empty() && d.clipnodes.empty() && d.planes.empty() && d.nodes.empty());
    EXPECT_TRUE(d.leafs.empty() && d.raw_to_parsed.empty() && d.visibility.empty() && d.marksurfaces.empty());
}

TEST(BSPLumps, RecordLumpsDropPartialRecordsAndFailBoundsAsAbsent) {
    const std::vector<BSPPlane> planes = {plane(1, 0, 0, 8), plane(0, 0, 1, -16)};
    Bytes lump = testsupport::bytes_of(planes);
    // A plane record takes 20 bytes, so 45 bytes hold two records and 5 bytes left over. Those 5
    // must be dropped without spoiling the two before them.
    lump.resize(45, 0xAB); // two whole records and a partial third

    BSPParser reader;
    ASSERT_TRUE(parse(reader, MapWriter().lump(LUMP_PLANES, lump).build()));
    // Stops the test here on a wrong count, because the next line indexes the second plane.
    ASSERT_EQ(reader.get_data().planes.size(), 2u);
    EXPECT_EQ(reader.get_data().planes[1].dist, -16.0f);

    // Ends exactly at the end of the input: read. One byte further: absent.
    Bytes exact = MapWriter().lump(LUMP_PLANES, testsupport::bytes_of(planes)).build();
    BSPParser at_end;
    ASSERT_TRUE(parse(at_end, exact));
    EXPECT_EQ(at_end.get_data().planes.size(), 2u);

    // entry replaces the offset and length that lump wrote. The image is 124 + 40 = 164 bytes
    // long, and 124 + 41 = 165 points one byte past it. The whole lump is dropped then, not just
    // its last record.
    Bytes beyond = MapWriter().lump(LUMP_PLANES, testsupport::bytes_of(planes)).entry(LUMP_PLANES, 124, 41).build();
    BSPParser past_end;
    ASSERT_TRUE(parse(past_end, beyond));
    EXPECT_TRUE(past_end.get_data().planes.empty());
}

TEST(BSPLumps, NegativeOffsetsMakeEveryKindOfLumpAbsent) {
    // Negative offsets whose sum with the length still lands inside the input.
    Bytes filler(400, 1);
    const int lumps[] = {LUMP_PLANES, LUMP_LIGHTING, LUMP_VISIBILITY, LUMP_TEXTURES, LUMP_ENTITIES, LUMP_LEAFS};
    MapWriter writer;
    writer.tail(filler);
    for (int lump : lumps) {
        // The image is 124 + 400 bytes and -4 + 200 = 196 lies well inside it, so a check of the
        // end alone would let these entries through. The offset's sign has to be checked by
        // itself.
        writer.entry(lump, -4, 200);
    }
    BSPParser reader;
    ASSERT_TRUE(parse(reader, writer.build()));
    const BSPData &d = reader.get_data();
    EXPECT_TRUE(d.planes.empty());
    EXPECT_TRUE(d.lighting.empty());
    EXPECT_TRUE(d.visibility.empty());
    EXPECT_TRUE(d.textures.empty());
    EXPECT_TRUE(d.entities.empty());
    EXPECT_TRUE(d.leafs.empty());
}

TEST(BSPLumps, HugeOffsetsDoNotWrapAround) {
    // Added as 32-bit values, the two numbers give 0xFFFFFFE0, which is -32 when read as signed
    // and would pass as lying before the end. Only a wider sum, or a comparison without one, sees
    // that the lump is out of range.
    Bytes bytes = MapWriter().tail(Bytes(64, 0)).entry(LUMP_PLANES, 0x7FFFFFF0, 0x7FFFFFF0).build();
    BSPParser reader;
    ASSERT_TRUE(parse(reader, bytes));
    EXPECT_TRUE(reader.get_data().planes.empty());
}

TEST(BSPLighting, Version29BecomesGreyTriplesAndVersion30StaysAsStored) {
    BSPParser quake;
    ASSERT_TRUE(parse(quake, MapWriter(29).lump(LUMP_LIGHTING, {10, 200}).build()));
    // Version 29 stores one brightness byte per sample. Each is repeated three times, so 2 bytes
    // become 6 and later code can read both versions as RGB.
    EXPECT_EQ(quake.get_data().lighting, (std::vector<uint8_t>{10, 10, 10, 200, 200, 200}));

    BSPParser half_life;
    // Four bytes are not a multiple of three, which shows that the data is neither padded nor cut
    // to whole triples.
    ASSERT_TRUE(parse(half_life, MapWriter(30).lump(LUMP_LIGHTING, {1, 2, 3, 4}).build()));
    EXPECT_EQ(half_life.get_data().lighting, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(BSPLumps, ReducedBlobKeepsOnlyItsSixLumps) {
    BSPModel model{};
    // The face count is expected back as stored although the image has no face lump, so models are
    // not checked against the faces present.
    model.numfaces = 3;
    BSPNode node{};
    // Negative children name leaves as -(index + 1): -1 is leaf 0 and -2 is leaf 1, both present
    // in the two-leaf lump below.
    node.children[0] = -1;
    node.children[1] = -2;
    BSPClipNode clip{};
    clip.children[0] = -1;
    Bytes bytes = MapWriter(30)
                      .records(LUMP_PLANES, std::vector<BSPPlane>{plane(0, 0, 1, 0)})
                      .lump(LUMP_VISIBILITY, {0xFF, 0x00, 0x03})
                      .records(LUMP_NODES, std::vector<BSPNode>{node})
                      .records(LUMP_CLIPNODES, std::vector<BSPClipNode>{clip})
                      .records(LUMP_LEAFS, std::vector<BSPLeaf>{leaf(-2, -1), leaf(-1, 0)})
                      .records(LUMP_MODELS, std::vector<BSPModel>{model})
                      .build();
    BSPParser reader;
    ASSERT_TRUE(parse(reader, bytes));
    const BSPData &d = reader.get_data();
    EXPECT_EQ(d.planes.size(), 1u);
    EXPECT_EQ(d.visibility.size(), 3u);
    EXPECT_EQ(d.nodes.size(), 1u);
    EXPECT_EQ(d.clipnodes.size(), 1u);
    EXPECT_EQ(d.leafs.size(), 2u);
    ASSERT_EQ(d.models.size(), 1u);
    EXPECT_EQ(d.models[0].numfaces, 3);
    EXPECT_TRUE(d.faces.empty() && d.textures.empty() && d.entities.empty());
    EXPECT_TRUE(d.lighting.empty() && d.marksurfaces.empty() && d.raw_to_parsed.empty());
}

TEST(BSPLumps, MarkSurfacesAreKeptAsStored) {
    BSPParser reader;
    // Little-endian pairs: 1, 0 gives 1 and 0xFF, 0xFF gives 65535. The single 7 at the end is
    // half an entry and is dropped. The value 65535 is kept even though no face has that index.
    ASSERT_TRUE(parse(reader, MapWriter().lump(LUMP_MARKSURFACES, {1, 0, 0xFF, 0xFF, 7}).build()));
    EXPECT_EQ(reader.get_data().marksurfaces, (std::vector<uint16_t>{1, 0xFFFF}));
}
