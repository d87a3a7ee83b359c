/*
 * Checks the reduced map that a TessarkBSP node hands out: a BSP file holding just planes,
 * visibility, nodes, clipnodes, leaves and models. Maps made from bare record counts pin the
 * offsets, the treatment of empty lumps and a byte-for-byte reload. The last test loads real maps
 * and compares the same seeded queries on the full map and on its blob.
 */
#include <gtest/gtest.h>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/aabb.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "nodes/tessark_bsp.h"
#include "support/fixtures.h"
#include "support/map_writer.h"
#include "support/node_helpers.h"

using godot::AABB;
using godot::TessarkBSP;
using godot::Vector3;
using namespace tessark;
using testsupport::Bytes;
using testsupport::ints;
using testsupport::MapWriter;
using testsupport::packed;
using testsupport::unpacked;

namespace {

// Copies the header out of the raw bytes. The blob must hold at least a whole header, so an empty
// one must not be passed.
BSPHeader header_of(const Bytes &blob) {
    BSPHeader h;
    std::memcpy(&h, blob.data(), sizeof(h));
    return h;
}

// Record counts for the six kept lumps, except vis, which counts bytes. Tests fill it by position:
// {2, 3, 1, 4, 2, 1} is 2 planes, 3 visibility bytes, 1 node, 4 clipnodes, 2 leaves and 1 model.
struct Counts {
    size_t planes, vis, nodes, clipnodes, leafs, models;
};

Bytes map_with(const Counts &c, int32_t version = 30) {
    MapWriter w(version);
    w.records(LUMP_PLANES, std::vector<BSPPlane>(c.planes));
    w.lump(LUMP_VISIBILITY, Bytes(c.vis, 0x11));
    w.records(LUMP_NODES, std::vector<BSPNode>(c.nodes));
    w.records(LUMP_CLIPNODES, std::vector<BSPClipNode>(c.clipnodes));
    w.records(LUMP_LEAFS, std::vector<BSPLeaf>(c.leafs));
    w.records(LUMP_MODELS, std::vector<BSPModel>(c.models));
    // Entities, lighting and marksurfaces get content although no blob keeps them; a blob that
    // carried them over would then show it in its size.
    w.entities("{\"classname\" \"worldspawn\"}");
    w.lump(LUMP_LIGHTING, Bytes(30, 7)).lump(LUMP_MARKSURFACES, Bytes(8, 1));
    return w.build();
}

class Blob : public ::testing::Test {
protected:
    void SetUp() override { node_ = memnew(TessarkBSP); }
    void TearDown() override { memdelete(node_); }
    // Loads into the fixture's one node, replacing its earlier map. A failed load is recorded but
    // does not stop the test, since a fatal assertion cannot be used in a function that returns a
    // value.
    Bytes blob_of(const Bytes &map) {
        EXPECT_EQ(node_->load_bsp_from_data(packed(map)), godot::OK);
        return unpacked(node_->get_bsp_blob());
    }
    TessarkBSP *node_ = nullptr;
};

} // namespace

TEST_F(Blob, LayoutKeepsSixLumpsBackToBack) {
    const Counts c{2, 3, 1, 4, 2, 1};
    const Bytes blob = blob_of(map_with(c, 29));
    // Header and lumps add up to 124 + 40 + 3 + 24 + 32 + 56 + 64 = 343 bytes.
    ASSERT_EQ(blob.size(), 124 + 20 * 2 + 3 + 24 * 1 + 8 * 4 + 28 * 2 + 64 * 1);
    EXPECT_EQ(unpacked(node_->get_pvs_blob()), blob);
    const BSPHeader h = header_of(blob);
    EXPECT_EQ(h.version, 30); // also for a version-29 map
    // Each offset is the one before plus its length, with no padding: three visibility bytes at
    // 164 put the nodes at the odd offset 167.
    struct Lump {
        int index;
        int32_t offset, length;
    } expected[] = {{LUMP_PLANES, 124, 40},   {LUMP_VISIBILITY, 164, 3}, {LUMP_NODES, 167, 24},
                    {LUMP_CLIPNODES, 191, 32}, {LUMP_LEAFS, 223, 56},    {LUMP_MODELS, 279, 64}};
    for (const Lump &l : expected) {
        EXPECT_EQ(h.lumps[l.index].fileofs, l.offset) << "lump " << l.index;
        EXPECT_EQ(h.lumps[l.index].filelen, l.length) << "lump " << l.index;
    }
    for (int other : {LUMP_ENTITIES, LUMP_TEXTURES, LUMP_VERTEXES, LUMP_TEXINFO, LUMP_FACES, LUMP_LIGHTING,
                      LUMP_MARKSURFACES, LUMP_EDGES, LUMP_SURFEDGES}) {
        EXPECT_EQ(h.lumps[other].fileofs, 0) << other;
        EXPECT_EQ(h.lumps[other].filelen, 0) << other;
    }
    // The first visibility byte is where the header says, so the content moved along with its
    // entry.
    EXPECT_EQ(blob[164], 0x11);
}

TEST_F(Blob, AbsentLumpsTakeNoSpaceAndNoTreeMeansNoBlob) {
    const Bytes blob = blob_of(map_with({2, 0, 1, 0, 2, 0}));
    const BSPHeader h = header_of(blob);
    // An empty lump gets offset 0, not the position it would have had, and the nodes follow the
    // planes directly.
    EXPECT_EQ(h.lumps[LUMP_VISIBILITY].fileofs, 0);
    EXPECT_EQ(h.lumps[LUMP_VISIBILITY].filelen, 0);
    EXPECT_EQ(h.lumps[LUMP_NODES].fileofs, 124 + 40);
    EXPECT_EQ(blob.size(), 124u + 40 + 24 + 56);

    // The first map has no nodes and the second no leaves; either lack alone gives an empty blob,
    // whatever else is filled.
    EXPECT_TRUE(blob_of(map_with({2, 3, 0, 1, 2, 1})).empty());
    EXPECT_TRUE(blob_of(map_with({2, 3, 1, 1, 0, 1})).empty());
}

TEST_F(Blob, LoadsBackAndWritesTheSameBytesAgain) {
    const Bytes blob = blob_of(map_with({3, 5, 2, 2, 4, 2}));
    // A second node reads the blob through the ordinary load call, so the blob has to be a valid
    // map in its own right.
    TessarkBSP *copy = memnew(TessarkBSP);
    EXPECT_EQ(copy->load_bsp_from_data(packed(blob)), godot::OK);
    EXPECT_EQ(unpacked(copy->get_bsp_blob()), blob);
    EXPECT_EQ(copy->get_leaf_count(), 4);
    // The source map had a worldspawn entity; the blob does not carry it.
    EXPECT_TRUE(copy->get_entities().is_empty());
    memdelete(copy);
}

namespace {

// Answers of the queries a server uses, over sample points and boxes of the world box.
struct Answers {
    // The first two lists hold one value for each sampled point, boxes one list for each sampled
    // box, and rows one list for each leaf number tried.
    std::vector<int32_t> leaves, contents;
    std::vector<std::vector<int32_t>> boxes, rows;
    bool operator==(const Answers &o) const {
        return leaves == o.leaves && contents == o.contents && boxes == o.boxes && rows == o.rows;
    }
};

// The same seed gives the same points and boxes on each call, so two results can be compared place
// by place. Both nodes must also have the same scale factor.
Answers sample(TessarkBSP *bsp, const BSPModel &world, uint32_t seed) {
    std::mt19937 rng(seed);
    auto within = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const float s = bsp->get_scale_factor();
    Answers a;
    for (int i = 0; i < 3000; ++i) {
        // Points may fall up to 32 units outside the world box, so places beyond the map are
        // compared too.
        const float x = within(world.mins[0] - 32, world.maxs[0] + 32);
        const float y = within(world.mins[1] - 32, world.maxs[1] + 32);
        const float z = within(world.mins[2] - 32, world.maxs[2] + 32);
        const Vector3 p(-x * s, z * s, y * s);
        a.leaves.push_back(bsp->point_to_leaf(p));
        a.contents.push_back(bsp->point_contents(p));
        const Vector3 size(within(0, 128) * s, within(0, 128) * s, within(0, 128) * s);
        a.boxes.push_back(ints(bsp->get_leaves_in_aabb(AABB(p, size))));
    }
    // Runs one number past each end of the leaf range, so that the answers for invalid leaves are
    // compared as well.
    for (int32_t leaf = -1; leaf <= bsp->get_leaf_count(); ++leaf) {
        a.rows.push_back(ints(bsp->get_leaf_pvs(leaf)));
    }
    return a;
}

} // namespace

TEST(BlobRealMaps, BlobAnswersLikeTheFullMap) {
    SKIP_WITHOUT_FIXTURES();
    for (const std::string &path : testsupport::fixture_files("maps", ".bsp")) {
        SCOPED_TRACE(path);
        TessarkBSP *full = memnew(TessarkBSP);
        ASSERT_EQ(full->load_bsp_from_data(packed(testsupport::read_file(path))), godot::OK);
        const Bytes blob = unpacked(full->get_bsp_blob());
        const Bytes file = testsupport::read_file(path);
        BSPHeader h;
        std::memcpy(&h, file.data(), sizeof(h));
        // Without one whole node and one whole leaf there is no tree to keep. The casts keep the
        // comparison signed, or a negative length would count as a huge one.
        if (h.lumps[LUMP_NODES].filelen < static_cast<int32_t>(sizeof(BSPNode)) ||
            h.lumps[LUMP_LEAFS].filelen < static_cast<int32_t>(sizeof(BSPLeaf))) {
            EXPECT_TRUE(blob.empty());
            memdelete(full);
            continue;
        }
        ASSERT_FALSE(blob.empty());
        TessarkBSP *reduced = memnew(TessarkBSP);
        ASSERT_EQ(reduced->load_bsp_from_data(packed(blob)), godot::OK);
        EXPECT_EQ(unpacked(reduced->get_bsp_blob()), blob);
        EXPECT_EQ(reduced->get_leaf_count(), full->get_leaf_count());
        EXPECT_TRUE(reduced->get_entities().is_empty());
        BSPModel world;
        // Model 0 is the world, and its bounds come from the original file so that both samplings
        // cover the same space.
        std::memcpy(&world, file.data() + h.lumps[LUMP_MODELS].fileofs, sizeof(world));
        EXPECT_TRUE(sample(full, world, 7) == sample(reduced, world, 7));
        memdelete(reduced);
        memdelete(full);
    }
}
