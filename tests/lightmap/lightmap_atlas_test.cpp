#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "map/lightmap_atlas.h"
#include "support/face_vertices.h"

using namespace tessark;

namespace {

ParsedFace lit_face(int32_t w, int32_t h, int32_t offset, std::array<uint8_t, 4> styles = {0, 255, 255, 255}) {
    ParsedFace f;
    f.texture_name = "wall";
    f.vertices = testsupport::kept_vertices(std::vector<ParsedVertex>(3));
    f.lightmap_width = w;
    f.lightmap_height = h;
    f.lightmap_offset = offset;
    for (int i = 0; i < 4; ++i) {
        f.styles[i] = styles[static_cast<size_t>(i)];
    }
    return f;
}

struct Packed {
    std::vector<AtlasPagePlan> pages;
    FacePackIndex packs;
    int32_t lit = 0;
};

Packed pack_all(const BSPData &d) {
    Packed out;
    std::vector<int32_t> order;
    for (size_t i = 0; i < d.faces.size(); ++i) {
        order.push_back(static_cast<int32_t>(i));
    }
    pack_model_lightmaps(d, order, out.pages, out.packs, out.lit);
    return out;
}

std::array<float, LIGHTSTYLE_COUNT> ones() {
    std::array<float, LIGHTSTYLE_COUNT> v;
    v.fill(1.0f);
    return v;
}

} // namespace

TEST(ShelfPacker, ShelvesAndGrowth) {
    ShelfPacker packer(512);
    int32_t x, y;
    ASSERT_TRUE(packer.pack(8, 4, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_TRUE(packer.pack(5, 5, x, y));
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(packer.used_height(), 6);

    // No room on the shelf nor below it: the page grows to 1024 x 512 (no help), then to
    // 1024 x 1024, where a new shelf opens at x 0.
    ShelfPacker tall(512);
    ASSERT_TRUE(tall.pack(500, 500, x, y));
    ASSERT_TRUE(tall.pack(20, 20, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 501);
    EXPECT_EQ(tall.width, 1024);
    EXPECT_EQ(tall.height, 1024);

    // Too large for any page: fails with the page grown to the largest size.
    ShelfPacker huge(512);
    EXPECT_FALSE(huge.pack(4096, 16, x, y));
    EXPECT_EQ(huge.width, ShelfPacker::MAX_SIZE);
    EXPECT_EQ(huge.height, ShelfPacker::MAX_SIZE);
}

TEST(LightmapPacking, CandidatesStylesAndLightingBounds) {
    BSPData d;
    d.lighting.assign(1000, 10);
    d.faces = {
        lit_face(8, 4, 0),                        // packed at (0, 0)
        lit_face(5, 5, 0),                        // packed at (9, 0)
        lit_face(2, 2, 0, {255, 0, 0, 0}),        // no leading style: not packed
        lit_face(2, 2, -1),                       // no lighting
        lit_face(4, 4, 1000 - 4 * 4 * 3 + 1),     // one byte short
        lit_face(4, 4, 1000 - 4 * 4 * 3),         // exactly enough
    };
    ParsedFace tool = lit_face(2, 2, 0);
    tool.texture_name = "clip";
    d.faces.push_back(tool);
    ParsedFace line = lit_face(2, 2, 0);
    line.vertices = testsupport::kept_vertices(std::vector<ParsedVertex>(2));
    d.faces.push_back(line);

    Packed p = pack_all(d);
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_EQ(p.lit, 3);
    EXPECT_EQ(p.packs.size(), 6u); // tool and two-vertex faces are no candidates
    EXPECT_EQ(p.packs[0].page, 0);
    EXPECT_EQ(p.packs[1].atlas_x, 9);
    EXPECT_EQ(p.packs[2].page, -1);
    EXPECT_EQ(p.packs[2].n_styles, 0);
    EXPECT_EQ(p.packs[3].page, -1);
    EXPECT_EQ(p.packs[4].page, -1);
    EXPECT_EQ(p.packs[5].page, 0);
    EXPECT_EQ(p.pages[0].face_indices, (std::vector<int32_t>{0, 1, 5}));
    EXPECT_EQ(p.pages[0].max_styles, 1);
    size_page_image(p.pages[0]);
    EXPECT_EQ(p.pages[0].w, 512);
    EXPECT_EQ(p.pages[0].h, 6);
}

TEST(LightmapPacking, OversizeLightmapLeavesAFreshPageForLaterFaces) {
    BSPData d;
    d.lighting.assign(4100 * 3 * 4, 1);
    d.faces = {lit_face(4100, 1, 0), lit_face(2, 2, 0)};
    Packed p = pack_all(d);
    ASSERT_EQ(p.pages.size(), 2u);
    EXPECT_EQ(p.packs[0].page, -1);
    EXPECT_EQ(p.packs[1].page, 1);
    EXPECT_EQ(p.pages[0].packer.width, ShelfPacker::MAX_SIZE);
    EXPECT_EQ(p.pages[1].packer.width, ShelfPacker::MAX_SIZE);
}

TEST(LightmapPixels, LayersAndBakes) {
    // A 2 x 1 lightmap with three layers of styles 0, 70 and 1.
    const std::vector<uint8_t> lighting = {200, 3, 7, 100, 100, 100, // layer 0
                                           9,   9, 9, 9,   9,   9,   // layer 1 (style 70)
                                           50,  0, 0, 50,  0,   0};  // layer 2
    const uint8_t styles[4] = {0, 70, 1, 255};
    std::vector<uint8_t> page(4 * 2 * 3, 0);
    for (int layer = 0; layer < 4; ++layer) {
        std::vector<uint8_t> buffer(4 * 2 * 3, 0);
        write_layer_pixels(layer, styles, 0, 2, 1, 1, 1, 4, 2, buffer.data(), lighting);
        const uint8_t first = buffer[(1 * 4 + 1) * 3];
        EXPECT_EQ(first, layer == 0 ? 200 : layer == 2 ? 50 : 0) << "layer " << layer;
    }

    auto values = ones();
    values[0] = 2.0f;
    bake_lightmap_pixels(styles, 0, 2, 1, 0, 0, 4, 2, page.data(), lighting, values.data());
    // Slot 0 only: the sum stops at style 70.
    EXPECT_EQ(page[0], 255); // 200 x 2 clamps
    EXPECT_EQ(page[1], 6);
    values[0] = 0.5f;
    bake_lightmap_pixels(styles, 0, 2, 1, 0, 0, 4, 2, page.data(), lighting, values.data());
    EXPECT_EQ(page[1], 1);   // 3 x 0.5 truncates
    EXPECT_EQ(page[3], 50);  // second luxel
    // Outside the page and past the lighting: skipped, never out of bounds.
    bake_lightmap_pixels(styles, 0, 2, 1, 3, 1, 4, 2, page.data(), lighting, values.data());
    write_layer_pixels(0, styles, 17, 2, 1, 0, 0, 4, 2, page.data(), lighting);
}

namespace {

ParsedFace unlit_face(const std::string &texture) {
    ParsedFace f = lit_face(2, 2, -1);
    f.texture_name = texture;
    return f;
}

} // namespace

// Where a page keeps its dark square: in room the packer left, so that the page keeps its
// size, else through the packer. Only a page holding a lit face of a texture that also has
// faces without light keeps one.
TEST(DarkBlocks, TheSquareTakesRoomThePackerLeft) {
    struct Case {
        const char *what;
        std::vector<ParsedFace> faces;
        int32_t dark_x, dark_y; // -1: no square
        int32_t page_h;         // the page image's height once sized
    };
    const std::vector<Case> cases = {
        {"after the last cell of the shelf", {lit_face(8, 4, 0), lit_face(5, 5, 0), unlit_face("wall")}, 15, 0, 6},
        {"an unlit face of another texture only", {lit_face(8, 4, 0), unlit_face("floor")}, -1, -1, 5},
        {"no unlit face at all", {lit_face(8, 4, 0), lit_face(5, 5, 0)}, -1, -1, 6},
        // 301 + 211 columns fill the shelf; the 2-luxel cell of the shorter face leaves three
        // rows of the 5-row shelf below it.
        {"below a shorter rectangle of a full shelf", {lit_face(300, 4, 0), lit_face(210, 1, 0), unlit_face("wall")},
         301, 2, 5},
        // One full shelf of one row: only a new shelf holds the square, and the page grows.
        {"through the packer when nothing is left", {lit_face(511, 1, 0), unlit_face("wall")}, 0, 2, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BSPData d;
        d.lighting.assign(300 * 4 * 3 + 511 * 3, 200);
        d.faces = c.faces;
        Packed p = pack_all(d);
        std::vector<int32_t> order;
        for (size_t i = 0; i < d.faces.size(); ++i) {
            order.push_back(static_cast<int32_t>(i));
        }
        reserve_dark_blocks(d, order, p.pages, p.packs);
        ASSERT_EQ(p.pages.size(), 1u);
        EXPECT_EQ(p.pages[0].dark_x, c.dark_x);
        EXPECT_EQ(p.pages[0].dark_y, c.dark_y);
        size_page_image(p.pages[0]);
        EXPECT_EQ(p.pages[0].w, 512);
        EXPECT_EQ(p.pages[0].h, c.page_h);
        if (c.dark_x < 0) {
            continue;
        }
        // No face's luxels or padding lie under the square.
        for (const int32_t index : p.pages[0].face_indices) {
            const FacePack &pack = p.packs[index];
            const ParsedFace &face = d.faces[static_cast<size_t>(index)];
            const bool apart = c.dark_x + DARK_BLOCK <= pack.atlas_x ||
                               pack.atlas_x + face.lightmap_width + ShelfPacker::PADDING <= c.dark_x ||
                               c.dark_y + DARK_BLOCK <= pack.atlas_y ||
                               pack.atlas_y + face.lightmap_height + ShelfPacker::PADDING <= c.dark_y;
            EXPECT_TRUE(apart) << "face " << index;
        }
    }
}

TEST(DarkBlocks, ClearingBlackensTheSquareAlone) {
    AtlasPagePlan page;
    page.w = 5;
    page.h = 3;
    std::vector<uint8_t> buffer(5 * 3 * 3, 255);
    clear_dark_block(page, buffer.data()); // no square: nothing
    EXPECT_EQ(buffer, std::vector<uint8_t>(5 * 3 * 3, 255));
    page.dark_x = 3;
    page.dark_y = 1;
    clear_dark_block(page, buffer.data());
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            const bool dark = x >= 3 && y >= 1;
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(buffer[static_cast<size_t>((y * 5 + x) * 3 + c)], dark ? 0 : 255) << x << ", " << y;
            }
        }
    }
    // A square reaching past the page is cut to it.
    page.dark_x = 4;
    page.dark_y = 2;
    clear_dark_block(page, buffer.data());
    EXPECT_EQ(buffer[(2 * 5 + 4) * 3], 0);
}
