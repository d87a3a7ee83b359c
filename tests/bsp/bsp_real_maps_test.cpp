/*
 * Runs the parser over map files from the fixture folder and compares the results with values
 * worked out a second way. One test recomputes record counts from the raw header, the other
 * decodes visibility rows with a separate decoder and compares them leaf by leaf. Both are skipped
 * when the fixtures are not installed. The helpers must stay independent of the parser, since
 * sharing its code would make both sides wrong together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "parsers/bsp_parser.h"
#include "support/fixtures.h"
#include "support/real_maps.h"

using namespace tessark;

namespace {

int32_t lump_records(const BSPHeader &h, int lump, size_t record_size) {
    const BSPLump &l = h.lumps[lump];
    // Integer division drops a partial last record, as the parser does: 45 bytes of 20-byte
    // records count as 2. A zero or negative length counts as 0.
    return l.filelen > 0 ? static_cast<int32_t>(static_cast<size_t>(l.filelen) / record_size) : 0;
}

// Entities counted independently: top-level brace groups of the text outside quotes.
size_t count_brace_groups(const testsupport::Bytes &file, const BSPLump &l) {
    size_t count = 0;
    bool in_quote = false;
    int depth = 0;
    for (int32_t i = 0; i < l.filelen; ++i) {
        const char c = static_cast<char>(file[static_cast<size_t>(l.fileofs + i)]);
        if (c == '"') {
            // Each quote flips the state and backslashes get no special treatment, so a brace
            // inside a key or value is not counted.
            in_quote = !in_quote;
        } else if (!in_quote && c == '{') {
            ++depth;
        } else if (!in_quote && c == '}' && depth > 0) {
            // Counted on closing, so a group that is never closed adds nothing. A stray closing
            // brace at depth 0 does not get here.
            if (--depth == 0) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

TEST(BSPRealMaps, CountsMatchTheLumpSizes) {
    SKIP_WITHOUT_FIXTURES();
    const auto maps = testsupport::fixture_files("maps", ".bsp");
    ASSERT_FALSE(maps.empty());
    for (const std::string &path : maps) {
        SCOPED_TRACE(path);
        const testsupport::Bytes file = testsupport::read_file(path);
        ASSERT_GE(file.size(), sizeof(BSPHeader));
        BSPHeader h;
        // Copied instead of cast, because a byte buffer gives no promise of the alignment the
        // header's integers need.
        std::memcpy(&h, file.data(), sizeof(h));

        BSPParser reader;
        ASSERT_TRUE(reader.parse(file.data(), file.size()));
        const BSPData &d = reader.get_data();
        EXPECT_EQ(static_cast<int32_t>(d.leafs.size()), lump_records(h, LUMP_LEAFS, sizeof(BSPLeaf)));
        EXPECT_EQ(static_cast<int32_t>(d.models.size()), lump_records(h, LUMP_MODELS, sizeof(BSPModel)));
        EXPECT_EQ(static_cast<int32_t>(d.planes.size()), lump_records(h, LUMP_PLANES, sizeof(BSPPlane)));
        EXPECT_EQ(static_cast<int32_t>(d.nodes.size()), lump_records(h, LUMP_NODES, sizeof(BSPNode)));
        EXPECT_EQ(static_cast<int32_t>(d.clipnodes.size()), lump_records(h, LUMP_CLIPNODES, sizeof(BSPClipNode)));
        EXPECT_EQ(d.entities.size(), count_brace_groups(file, h.lumps[LUMP_ENTITIES]));
        // The clamp comes before the cast; a negative length turned into size_t would become a
        // huge number.
        EXPECT_EQ(d.visibility.size(), static_cast<size_t>(std::max(0, h.lumps[LUMP_VISIBILITY].filelen)));
        const size_t light_bytes = static_cast<size_t>(std::max(0, h.lumps[LUMP_LIGHTING].filelen));
        // Version 29 light bytes are expanded to grey triples, hence three times the lump length.
        EXPECT_EQ(d.lighting.size(), h.version == 29 ? 3 * light_bytes : light_bytes);
        if (!d.entities.empty()) {
            EXPECT_EQ(d.entities[0].properties.at("classname"), "worldspawn");
        }
    }
}

namespace {

// The textbook decoding of one row, written independently of the reader: expand the
// run-length coding into a bit string, then read bit k as leaf k + 1.
std::vector<bool> textbook_row(const BSPData &d, size_t leaf) {
    const size_t n = d.leafs.size();
    std::vector<bool> flags(n, false);
    // Leaf 0 is the shared solid leaf and has no row, so it sees nothing, like an index outside
    // the map.
    if (leaf == 0 || leaf >= n) {
        return flags;
    }
    const int32_t visofs = d.leafs[leaf].visofs;
    if (visofs < 0) {
        // A negative offset means no row was stored, and the whole result is set, the entry for
        // leaf 0 included.
        return std::vector<bool>(n, true);
    }
    if (static_cast<size_t>(visofs) >= d.visibility.size()) {
        return flags;
    }
    std::vector<uint8_t> row;
    // One bit per leaf except leaf 0, rounded up to bytes: 20 leaves need 19 bits, so (19 + 7) / 8
    // = 3. The early return above ensures n is at least 2 here.
    const size_t row_bytes = (n - 1 + 7) / 8;
    for (size_t i = static_cast<size_t>(visofs); i < d.visibility.size() && row.size() < row_bytes; ++i) {
        if (d.visibility[i] == 0) {
            if (i + 1 >= d.visibility.size()) {
                break;
            }
            // A zero byte is followed by the number of zero bytes it stands for, and ++i consumes
            // that count. A run may overshoot row_bytes, which does no harm since the loop below
            // stops at the last leaf.
            row.insert(row.end(), d.visibility[++i], 0);
        } else {
            row.push_back(d.visibility[i]);
        }
    }
    // Written as k + 1 < n to avoid subtracting from an unsigned value. The second condition
    // leaves flags clear where the data ended early.
    for (size_t k = 0; k + 1 < n && k / 8 < row.size(); ++k) {
        if ((row[k / 8] >> (k % 8)) & 1) {
            flags[k + 1] = true;
        }
    }
    // A leaf sees itself whatever its row says.
    flags[leaf] = true;
    return flags;
}

} // namespace

TEST(BSPRealMaps, VisibilityRowsAgreeWithTextbookDecoding) {
    SKIP_WITHOUT_FIXTURES();
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        const std::string &path = map.path;
        SCOPED_TRACE(path);
        ASSERT_TRUE(map.parsed);
        const BSPData &d = map.data();
        // Starts at leaf 0 so that the case without a row is compared too. ASSERT ends the test at
        // the first differing leaf instead of printing thousands.
        for (size_t leaf = 0; leaf < d.leafs.size(); ++leaf) {
            ASSERT_EQ(d.decompress_pvs(static_cast<int>(leaf)), textbook_row(d, leaf)) << "leaf " << leaf;
        }
    }
}
