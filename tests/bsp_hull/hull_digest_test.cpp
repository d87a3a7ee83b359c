/*
 * Guards the hull mesh builder against unintended changes. For each real map listed in the table,
 * it rebuilds hulls 1 to 3 of every model, folds the results into one digest per hull and compares
 * that with the stored value. A mismatch tells that something changed, but not which model or
 * corner.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "map/hull_mesh.h"
#include "support/digest.h"
#include "support/fixtures.h"
#include "support/real_maps.h"

using namespace tessark;

namespace {

struct StoredHull {
    const char *map; // file name in the fixtures' maps folder
    int hull;
    uint64_t digest; // over the meshes of this hull of every model, in model order
};

// Fingerprints of the hull meshes as first built: any change that moves, adds, drops or
// reorders a single corner changes them.
const StoredHull STORED_HULLS[] = {
    {"v29_cube.bsp", 1, 0x5f242d39c2422be4ull},
    {"v29_cube.bsp", 2, 0x5f242d39c2422be4ull},
    {"v29_cube.bsp", 3, 0x5f242d39c2422be4ull},
    {"v29_detail_fence.bsp", 1, 0x74269b66f91e4abaull},
    {"v29_detail_fence.bsp", 2, 0x7745229ae7b34ccfull},
    {"v29_detail_fence.bsp", 3, 0x74269b66f91e4abaull},
    {"v29_example.bsp", 1, 0x6e813d25ce50bb14ull},
    {"v29_example.bsp", 2, 0x6e813d25ce50bb14ull},
    {"v29_example.bsp", 3, 0x6e813d25ce50bb14ull},
    {"v29_lq_e0m1.bsp", 1, 0xbfbb45666a655e38ull},
    {"v29_lq_e0m1.bsp", 2, 0xc4a472e4923006c0ull},
    {"v29_lq_e0m1.bsp", 3, 0x6428fb4f884911b6ull},
    {"v29_lq_end.bsp", 1, 0xc28c50f1309b81b4ull},
    {"v29_lq_end.bsp", 2, 0xc2186df69c1d0725ull},
    {"v29_lq_end.bsp", 3, 0x19d8236cf4099827ull},
    {"v30_e3m4.bsp", 1, 0xa0cce18f64cf339cull},
    {"v30_e3m4.bsp", 2, 0x2c59e51514e34d4aull},
    {"v30_e3m4.bsp", 3, 0xb0b3709d429bec47ull},
    {"v30_example.bsp", 1, 0x6e813d25ce50bb14ull},
    {"v30_example.bsp", 2, 0x6e813d25ce50bb14ull},
    {"v30_example.bsp", 3, 0x6e813d25ce50bb14ull},
    {"v30_liquids.bsp", 1, 0x5684029ba70050e9ull},
    {"v30_liquids.bsp", 2, 0xa47d9ae6d6625411ull},
    {"v30_liquids.bsp", 3, 0x4249fdfdbf131c01ull},
    {"v30_mixed_textures.bsp", 1, 0x0b833a16ae39d5c9ull},
    {"v30_mixed_textures.bsp", 2, 0x507dc5aec853d98aull},
    {"v30_mixed_textures.bsp", 3, 0x1010debabcf834f0ull},
    {"v30_small.bsp", 1, 0xcbf29ce484222325ull},
    {"v30_small.bsp", 2, 0xcbf29ce484222325ull},
    {"v30_small.bsp", 3, 0xcbf29ce484222325ull},
};

// Models are folded in index order, and each adds its build result, its corner count and then its
// corners.
uint64_t hull_digest(const BSPData &data, int hull) {
    testsupport::Digest d;
    for (size_t m = 0; m < data.models.size(); ++m) {
        // A new list for each model keeps the corners of one model out of the next.
        std::vector<ClipV3> tris;
        // The result is part of the digest, so a changed outcome shows even when the mesh is empty
        // both times.
        d.add_value(static_cast<int>(build_hull_triangles(data, static_cast<int32_t>(m), hull, tris)));
        // The count marks where a model ends. Without it, 3 corners followed by 6 would digest
        // like 6 followed by 3 if the build results and coordinates were the same.
        d.add_value(static_cast<uint64_t>(tris.size()));
        for (const ClipV3 &c : tris) {
            // Coordinates go in without rounding or tolerance, so even a tiny numeric difference
            // counts as a change.
            d.add_value(c.x);
            d.add_value(c.y);
            d.add_value(c.z);
        }
    }
    return d.value();
}

} // namespace

// Every hull of every model of the real maps is built exactly as when these digests were
// taken.
TEST(HullRealMaps, MeshesMatchTheirStoredDigests) {
    SKIP_WITHOUT_FIXTURES();
    size_t compared = 0;
    for (const testsupport::RealMap &map : testsupport::real_maps()) {
        ASSERT_TRUE(map.parsed) << map.path;
        const std::string name = map.file_name();
        for (const StoredHull &stored : STORED_HULLS) {
            // A map without rows in the table is passed over.
            if (name != stored.map) {
                continue;
            }
            const uint64_t digest = hull_digest(map.data(), stored.hull);
            // On a mismatch the message prints the new row in the table's own form, ready to
            // replace the old one when the change is intended.
            EXPECT_EQ(digest, stored.digest) << "now {\"" << name << "\", " << stored.hull << ", 0x" << std::hex
                                             << digest << "ull}";
            ++compared;
        }
    }
    // Rows are only reached through a map that was found. Each map has 3 of the 30 rows, so one
    // absent file leaves 27 and fails here instead of passing unnoticed.
    EXPECT_EQ(compared, std::size(STORED_HULLS)) << "a map of the table is missing";
}
