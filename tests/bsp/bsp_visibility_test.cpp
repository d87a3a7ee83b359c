/*
 * Checks BSPData::decompress_pvs on tiny hand-written visibility data, without the parser.
 * map_with fills in only the leaf offsets and the visibility bytes, and set_leaves turns the
 * returned flags into a list of leaf numbers that is easy to read in a failure.
 */
#include <gtest/gtest.h>

#include <vector>

#include "parsers/bsp_data.h"

using tessark::BSPData;
using tessark::BSPLeaf;

namespace {

// A map of n leaves whose leaves all point at visofs 0 unless given otherwise.
BSPData map_with(size_t n, std::vector<uint8_t> visibility, int32_t visofs = 0) {
    BSPData d;
    d.leafs.resize(n);
    for (BSPLeaf &l : d.leafs) {
        l.visofs = visofs;
    }
    d.visibility = std::move(visibility);
    return d;
}

std::vector<int> set_leaves(const std::vector<bool> &flags) {
    std::vector<int> out;
    for (size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) {
            out.push_back(static_cast<int>(i));
        }
    }
    return out;
}

} // namespace

TEST(BSPVisibility, RowBitsNameTheLeafAfterThem) {
    // 0x05 has bits 0 and 2 set, which stand for leaves 1 and 3.
    BSPData d = map_with(4, {0x05});
    EXPECT_EQ(d.decompress_pvs(1), (std::vector<bool>{false, true, false, true}));

    BSPData all = map_with(4, {0xFF});
    for (int leaf = 1; leaf < 4; ++leaf) {
        EXPECT_EQ(set_leaves(all.decompress_pvs(leaf)), (std::vector<int>{1, 2, 3})) << "leaf " << leaf;
    }
}

TEST(BSPVisibility, ZeroRunsSkipRowBytes) {
    // 20 leaves need three row bytes. The pair 0x00, 0x02 gives two zero bytes and 0x01 is the
    // third, so its lowest bit is bit 16, leaf 17. Leaf 5 is there only because a leaf sees
    // itself.
    BSPData d = map_with(20, {0x00, 0x02, 0x01});
    EXPECT_EQ(set_leaves(d.decompress_pvs(5)), (std::vector<int>{5, 17}));
}

TEST(BSPVisibility, FixedAnswersForBadLeavesAndMissingRows) {
    BSPData d = map_with(4, {0x01});
    const std::vector<bool> none(4, false);
    EXPECT_EQ(d.decompress_pvs(0), none);
    EXPECT_EQ(d.decompress_pvs(-1), none);
    EXPECT_EQ(d.decompress_pvs(4), none);

    BSPData no_row = map_with(4, {0x01}, -1);
    EXPECT_EQ(no_row.decompress_pvs(2), std::vector<bool>(4, true));

    // Offset 1 is just past the single data byte. The result is then all clear, without even the
    // leaf's own flag.
    BSPData past_data = map_with(4, {0x01}, 1);
    EXPECT_EQ(past_data.decompress_pvs(2), none);

    BSPData no_vis = map_with(4, {});
    EXPECT_EQ(no_vis.decompress_pvs(2), none);
}

TEST(BSPVisibility, RowCutShortKeepsWhatWasReadAndTheOwnFlag) {
    // 20 leaves need three row bytes; the data ends after the first, or inside a zero run.
    BSPData d = map_with(20, {0x03});
    EXPECT_EQ(set_leaves(d.decompress_pvs(9)), (std::vector<int>{1, 2, 9}));
    // A zero byte with no count after it ends the row, leaving just the own flag.
    BSPData run = map_with(20, {0x00});
    EXPECT_EQ(set_leaves(run.decompress_pvs(9)), (std::vector<int>{9}));
}

TEST(BSPVisibility, BitsBeyondTheLastLeafAreIgnored) {
    // Three leaves use two bits; the other six bits and the whole second byte must not add or
    // write flags.
    BSPData d = map_with(3, {0xFF, 0xFF});
    EXPECT_EQ(set_leaves(d.decompress_pvs(1)), (std::vector<int>{1, 2}));
}
