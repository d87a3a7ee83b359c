#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "map/light_grid.h"
#include "support/digest.h"
#include "support/fixtures.h"
#include "support/real_maps.h"

using namespace tessark;

namespace {

struct StoredGrid {
    const char *map; // file name in the fixtures' maps folder
    float cell_size;
    uint64_t digest;
};

// Fingerprints of the grids as first baked; any change to the tracing, the sampling, the
// sun or the fill that alters a single byte, count or flag changes them.
const StoredGrid STORED_GRIDS[] = {
    {"v29_lq_e0m1.bsp", 64, 0xd5eaa6d18ba4201aull},
    {"v29_lq_e0m1.bsp", 100, 0x3d2058aea9fa7934ull},
    {"v29_lq_end.bsp", 64, 0x3dbdf602e2b17a97ull},
    {"v29_lq_end.bsp", 100, 0x0345ac3357a7cb40ull},
    {"v30_e3m4.bsp", 64, 0x1563f715905ee6aeull},
    {"v30_e3m4.bsp", 100, 0x84d7f5416b91d7bdull},
    {"v30_e3m4.bsp", 32, 0x7760774618b1f417ull},
    {"v30_example.bsp", 64, 0xf23eac9c2d7206c7ull},
    {"v30_example.bsp", 100, 0xb01427bbb9af6cbdull},
    {"v30_liquids.bsp", 64, 0x91ca89ed9cc1b493ull},
    {"v30_liquids.bsp", 100, 0x9e03519add1cfc74ull},
    {"v30_mixed_textures.bsp", 64, 0xd9269183a7a73b89ull},
    {"v30_mixed_textures.bsp", 100, 0x71bd619559ecb672ull},
};

uint64_t grid_digest(const LightGridVolumes &grid) {
    testsupport::Digest d;
    d.add(grid.mins, sizeof grid.mins);
    d.add(grid.dims, sizeof grid.dims);
    d.add_value(grid.counts.traced);
    d.add_value(grid.counts.solid);
    d.add_value(grid.counts.sunlit);
    d.add_value(grid.counts.filled);
    for (const std::vector<uint8_t> &v : grid.volumes) {
        d.add(v.data(), v.size());
    }
    d.add(grid.valid.data(), grid.valid.size());
    return d.value();
}

} // namespace

// Every real map with lighting (the others have no grid to bake), at a coarse and an
// unaligned cell size, and the largest at a fine one, bakes within the default bounds
// exactly the grid it baked when these digests were taken.
TEST(LightGridRealMaps, GridsMatchTheirStoredDigests) {
    SKIP_WITHOUT_FIXTURES();
    size_t compared = 0;
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        ASSERT_TRUE(map.parsed) << map.path;
        const std::string name = map.file_name();
        for (const StoredGrid &stored : STORED_GRIDS) {
            if (name != stored.map) {
                continue;
            }
            SCOPED_TRACE(name + " at " + std::to_string(stored.cell_size));
            LightGridVolumes grid;
            ASSERT_EQ(bake_light_grid_volumes(map.data(), stored.cell_size, grid), LightGridStatus::ok);
            const uint64_t digest = grid_digest(grid);
            EXPECT_EQ(digest, stored.digest) << "now {\"" << name << "\", " << stored.cell_size << ", 0x" << std::hex
                                             << digest << "ull}";
            ++compared;
        }
    }
    EXPECT_EQ(compared, std::size(STORED_GRIDS)) << "a map of the table is missing";
}
