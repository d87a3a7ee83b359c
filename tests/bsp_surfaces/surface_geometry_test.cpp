/*
 * Checks the geometry steps that turn parsed map faces into drawable surfaces, using small
 * hand-built faces with known answers. Faces are built in memory by the helpers below, then passed
 * to the plane, liquid, subdivision, grouping and triangle functions. The cases sit just inside
 * and just outside each tolerance, so a changed threshold shows up as a failed case. Two of the
 * tests feed in oversized input to prove that work and output stay bounded. The box lookup and the
 * subdivision both carry a budget from call to call, so the order of calls in those tests matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "map/surface_groups.h"
#include "map/surface_liquids.h"
#include "map/surface_planes.h"
#include "map/surface_subdivide.h"
#include "map/surface_triangles.h"
#include "support/face_vertices.h"

using namespace tessark;

namespace {

using Corner = std::array<float, 3>;

// Builds a face from its corners. The normal is stored as given and not derived from the winding,
// so a caller that flips one must flip the other. The default name makes the face a liquid, and
// model 0 is the world.
ParsedFace face_of(const std::vector<Corner> &corners, Corner normal, const std::string &name = "!water",
                   int32_t model = 0) {
    ParsedFace f{};
    f.texture_name = name;
    f.model_index = model;
    for (int k = 0; k < 3; ++k) {
        f.normal[k] = normal[static_cast<size_t>(k)];
    }
    std::vector<ParsedVertex> vertices;
    for (const Corner &c : corners) {
        ParsedVertex v{};
        for (int k = 0; k < 3; ++k) {
            v.pos[k] = c[static_cast<size_t>(k)];
            v.normal[k] = normal[static_cast<size_t>(k)];
        }
        // Both sets of coordinates are linear in x and y, so a test can recompute the right value
        // at a vertex made by a cut. The lightmap divisors differ, so swapped axes would give
        // wrong numbers.
        v.uv[0] = c[0] / 16.0f;
        v.uv[1] = c[1] / 16.0f;
        v.lightmap_uv[0] = c[0] / 300.0f;
        v.lightmap_uv[1] = c[1] / 64.0f;
        vertices.push_back(v);
    }
    // The local vector ends with this function, so it is moved into kept_vertices and the face
    // takes what that returns.
    f.vertices = testsupport::kept_vertices(std::move(vertices));
    return f;
}

// A rectangle in the plane z = `z`, counter-clockwise seen from +z.
std::vector<Corner> rect_z(float x0, float y0, float x1, float y1, float z) {
    return {Corner{x0, y0, z}, Corner{x1, y0, z}, Corner{x1, y1, z}, Corner{x0, y1, z}};
}

// Turns the winding round while keeping the first corner: 0, 1, 2, 3 becomes 0, 3, 2, 1. It reads
// exactly four corners, so it suits rectangles only.
std::vector<Corner> reversed(std::vector<Corner> c) { return {c[0], c[3], c[2], c[1]}; }

} // namespace

TEST(SurfacePlanes, BothOrientationsShareAKeyAndNearbyPlanesDoNot) {
    const ParsedFace up = face_of(rect_z(0, 0, 64, 64, 10), {0, 0, 1});
    const ParsedFace down = face_of(reversed(rect_z(0, 0, 64, 64, 10)), {0, 0, -1});
    // The normal is scaled by 100 and the distance by 2, so z = 10 gives 20. The downward face has
    // normal -1 and distance -10, and must be flipped to the same key. At z = 11 the distance
    // entry would be 22.
    EXPECT_EQ(plane_key(up), (PlaneKey{0, 0, 100, 20}));
    EXPECT_EQ(plane_key(up), plane_key(down));
    EXPECT_NE(plane_key(up), plane_key(face_of(rect_z(0, 0, 64, 64, 11), {0, 0, 1})));

    // A crafted face far outside any real map still gets a key, without undefined rounding.
    ParsedFace far = face_of(rect_z(0, 0, 1, 1, 1e30f), {0, 0, 1});
    const PlaneKey key = plane_key(far);
    // Twice 1e30 does not fit in an int32_t, so the distance is clamped to 2000000000, just below
    // the type's limit.
    EXPECT_EQ(key[3], 2000000000);
    // NaN passes through ordinary range comparisons, so it needs its own result, which is 0.
    far.normal[2] = NAN;
    EXPECT_EQ(plane_key(far)[2], 0);
}

TEST(SurfacePlanes, LiquidOnASolidWorldFaceIsCoveredByBoxes) {
    // The four faces lie 200 units apart on one plane, so each liquid below can meet at most one
    // of them, and a wrong match points to one exclusion rule.
    std::vector<ParsedFace> faces = {
        face_of(rect_z(0, 0, 64, 64, 0), {0, 0, 1}, "floor"),
        face_of(rect_z(200, 0, 264, 64, 0), {0, 0, 1},
                "sky_top"), // sky: not solid
        face_of(rect_z(400, 0, 464, 64, 0), {0, 0, 1},
                "*lava"), // liquid: not solid
        face_of(rect_z(600, 0, 664, 64, 0), {0, 0, 1}, "floor",
                1), // not the world
    };
    WorldPlaneBoxes world;
    world.build(faces);
    struct Case {
        const char *what;
        ParsedFace liquid;
        bool covered;
    };
    // Partial overlap is enough to count as covered, but it must be deeper than a small tolerance.
    // A liquid starting at x = 63.4 overlaps the floor by 0.6 and is covered; one starting at 63.6
    // overlaps by 0.4 and is not. Shared edges and corners overlap by 0.
    const Case cases[] = {
        {"same square", face_of(rect_z(0, 0, 64, 64, 0), {0, 0, 1}), true},
        {"reverse side of it", face_of(reversed(rect_z(0, 0, 64, 64, 0)), {0, 0, -1}), true},
        {"inside it", face_of(rect_z(16, 16, 48, 48, 0), {0, 0, 1}), true},
        {"over half of it", face_of(rect_z(32, 0, 96, 64, 0), {0, 0, 1}), true},
        {"over a 0.6 unit strip of it", face_of(rect_z(63.4f, 0, 128, 64, 0), {0, 0, 1}), true},
        {"over a 0.4 unit strip of it", face_of(rect_z(63.6f, 0, 128, 64, 0), {0, 0, 1}), false},
        {"touching along an edge", face_of(rect_z(64, 0, 128, 64, 0), {0, 0, 1}), false},
        {"touching at a corner", face_of(rect_z(64, 64, 128, 128, 0), {0, 0, 1}), false},
        {"0.4 units beside it", face_of(rect_z(64.4f, 0, 128, 64, 0), {0, 0, 1}), false},
        {"1 unit beside it", face_of(rect_z(65, 0, 128, 64, 0), {0, 0, 1}), false},
        {"on another plane", face_of(rect_z(0, 0, 64, 64, 8), {0, 0, 1}), false},
        {"on a sky face", face_of(rect_z(200, 0, 264, 64, 0), {0, 0, 1}), false},
        {"on a liquid face", face_of(rect_z(400, 0, 464, 64, 0), {0, 0, 1}), false},
        {"on a brush model face", face_of(rect_z(600, 0, 664, 64, 0), {0, 0, 1}), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(world.covers(c.liquid), c.covered) << c.what;
    }
}

// A teleporter filling a doorway lies on the plane of the wall around it and meets the
// frame's faces along three edges; the wall must not hide it.
TEST(SurfacePlanes, ALiquidInAnOpeningOfACoplanarWallIsDrawn) {
    // The opening spans x 32 to 96 and y 0 to 96. One merged box for the whole plane would span 0
    // to 128 both ways and swallow it, so the boxes have to stay separate for each face.
    const std::vector<ParsedFace> wall = {
        face_of(rect_z(0, 0, 32, 128, 0), {0, 0, 1}, "frame"),
        face_of(rect_z(96, 0, 128, 128, 0), {0, 0, 1}, "frame"),
        face_of(rect_z(32, 96, 96, 128, 0), {0, 0, 1}, "frame"),
    };
    WorldPlaneBoxes world;
    world.build(wall);
    EXPECT_FALSE(world.covers(face_of(rect_z(32, 0, 96, 96, 0), {0, 0, 1}, "*tele1")));
    EXPECT_FALSE(world.covers(face_of(reversed(rect_z(32, 0, 96, 96, 0)), {0, 0, -1}, "*tele1")));
    // The same plane still hides a liquid that really lies on the left part of the frame.
    EXPECT_TRUE(world.covers(face_of(rect_z(0, 0, 32, 96, 0), {0, 0, 1}, "*tele1")));
}

TEST(SurfacePlanes, ManyCoplanarFacesCostABoundedNumberOfBoxTests) {
    // 30000 solid strips and 30000 liquid faces on one plane: 9e8 box tests uncapped.
    std::vector<ParsedFace> faces;
    for (int i = 0; i < 30000; ++i) {
        faces.push_back(
            face_of(rect_z(0, static_cast<float>(i) * 4, 1, static_cast<float>(i) * 4 + 1, 0), {0, 0, 1}, "floor"));
    }
    WorldPlaneBoxes world;
    world.build(faces);
    const ParsedFace on_first = face_of(rect_z(0, 0, 1, 1, 0), {0, 0, 1});
    // Shares the plane but lies at x = 50, clear of the strips at x 0 to 1, so no box gives an
    // early hit and each query uses up as much of the budget as it can.
    const ParsedFace beside_all = face_of(rect_z(50, 0, 51, 1, 0), {0, 0, 1});
    // Must run before the loop, while there is still budget to find the strip.
    EXPECT_TRUE(world.covers(on_first));
    int covered = 0;
    for (int i = 0; i < 30000; ++i) {
        covered += world.covers(beside_all) ? 1 : 0;
    }
    EXPECT_EQ(covered, 0);
    EXPECT_FALSE(world.covers(on_first)); // the budget is spent: drawn rather than tested
    world.build(faces);
    EXPECT_TRUE(world.covers(on_first)); // every build starts with a fresh budget
}

TEST(SurfaceLiquids, ADoubledSurfaceIsDrawnFromItsPositiveSideOnly) {
    struct Case {
        const char *what;
        std::vector<Corner> back;
        // Indices of the faces that are not to be drawn; face 1 is the one facing down.
        std::set<int32_t> skipped;
    };
    // Areas and boxes are both compared with some slack. 64 x 64.3 is 4115.2 against 4096, about
    // 0.5 % more, and still pairs up; 64 x 66 is 4224, about 3 % more, and does not. Equal areas
    // in different places are no pair either.
    const Case cases[] = {
        {"same area and box", reversed(rect_z(0, 0, 64, 64, 0)), {1}},
        {"areas 0.5 % apart", reversed(rect_z(0, 0, 64, 64.3f, 0)), {1}},
        {"areas 3 % apart", reversed(rect_z(0, 0, 64, 66, 0)), {}},
        {"boxes apart", reversed(rect_z(100, 0, 164, 64, 0)), {}},
    };
    for (const Case &c : cases) {
        const std::vector<ParsedFace> faces = {face_of(rect_z(0, 0, 64, 64, 0), {0, 0, 1}),
                                               face_of(c.back, {0, 0, -1})};
        EXPECT_EQ(find_liquid_twins(faces, {0, 1}, false), c.skipped) << c.what;
    }
    // Solid faces have no twins, unless their entity is a liquid.
    const std::vector<ParsedFace> walls = {face_of(rect_z(0, 0, 64, 64, 0), {0, 0, 1}, "wall"),
                                           face_of(reversed(rect_z(0, 0, 64, 64, 0)), {0, 0, -1}, "wall")};
    EXPECT_TRUE(find_liquid_twins(walls, {0, 1}, false).empty());
    EXPECT_EQ(find_liquid_twins(walls, {0, 1}, true), (std::set<int32_t>{1}));

    EXPECT_EQ(face_side(face_of(rect_z(0, 0, 1, 1, 0), {0.00005f, -1, 0})), 1);
    // A normal without direction still gets a defined side.
    EXPECT_EQ(face_side(face_of(rect_z(0, 0, 1, 1, 0), {0, 0, 0})), 0);
    EXPECT_DOUBLE_EQ(poly_area(face_of(rect_z(0, 0, 64, 32, 0), {0, 0, 1})), 2048.0);
}

TEST(SurfaceSubdivide, WavyFacesAreCutAtTheGridLinesInsideTheirSpan) {
    struct Case {
        float x1;
        std::vector<float> cuts; // the x values of the pieces' left edges
    };
    const Case cases[] = {
        {300, {0, 128, 256}},
        {128, {0}},     // the span must exceed 128
        {128.05f, {0}}, // the grid line 128 is not 0.1 inside the span
        {200, {0, 128}},
    };
    for (const Case &c : cases) {
        const ParsedFace f = face_of(rect_z(0, 0, c.x1, 64, 0), {0, 0, 1});
        std::vector<Polygon> pieces;
        SubdivisionBudget budget;
        // The budget is passed by reference and used up by the call, so each case starts with its
        // own.
        subdivide_water_polygon(f.vertices, WATER_SUBDIVIDE, pieces, 0, budget);
        std::vector<float> lefts;
        for (const Polygon &p : pieces) {
            float mn = 1e9f;
            for (const ParsedVertex &v : p) {
                mn = std::fmin(mn, v.pos[0]);
                // Interpolated lightmap coordinates stay on the face's own mapping.
                EXPECT_NEAR(v.lightmap_uv[0], v.pos[0] / 300.0f, 1e-6f);
                EXPECT_NEAR(v.uv[0], v.pos[0] / 16.0f, 1e-5f);
            }
            lefts.push_back(mn);
        }
        // The order in which pieces come out is not part of what is tested.
        std::sort(lefts.begin(), lefts.end());
        // Compares floats exactly, so a cut has to place its vertices on the grid line itself. For
        // a width of 300 the pieces run 0 to 128, 128 to 256 and 256 to 300.
        EXPECT_EQ(lefts, c.cuts) << c.x1;
    }
}

TEST(SurfaceSubdivide, HugeOrManySidedFacesStayWithinTheBudget) {
    // 2^13 pieces for one giant face at most; a build-wide budget stops the rest.
    const ParsedFace giant = face_of(rect_z(-1e7f, -1e7f, 1e7f, 1e7f, 0), {0, 0, 1});
    std::vector<Polygon> pieces;
    SubdivisionBudget budget;
    subdivide_water_polygon(giant.vertices, WATER_SUBDIVIDE, pieces, 0, budget);
    EXPECT_EQ(pieces.size(), 8192u);
    // The pieces and the budget both carry over from the first call, as they would across the
    // faces of one build.
    for (int i = 0; i < 100; ++i) {
        subdivide_water_polygon(giant.vertices, WATER_SUBDIVIDE, pieces, 0, budget);
    }
    size_t vertices = 0;
    for (const Polygon &p : pieces) {
        vertices += p.size();
    }
    // A face met after the budget is spent still adds its own 4 corners, so the 100 later calls
    // may go over the budget by up to 400 vertices.
    EXPECT_LE(vertices, WATER_SUBDIVIDE_VERTEX_BUDGET + 100 * 4);
    EXPECT_GE(pieces.size(),
              8192u + 100u); // spent: later faces stay whole, but are kept

    // A zig-zag face whose every cut crosses many edges.
    std::vector<Corner> zigzag;
    // Corners alternate between y = 0 and y = 1e6, so a horizontal cut between them crosses all
    // 2000 edges, counting the closing one. Limiting the number of pieces alone would not hold
    // back the vertices this creates.
    for (int i = 0; i < 2000; ++i) {
        zigzag.push_back(Corner{static_cast<float>(i) * 100.0f, (i % 2) ? 1e6f : 0.0f, 0});
    }
    const ParsedFace jagged = face_of(zigzag, {0, 0, 1});
    pieces.clear();
    SubdivisionBudget fresh;
    subdivide_water_polygon(jagged.vertices, WATER_SUBDIVIDE, pieces, 0, fresh);
    vertices = 0;
    for (const Polygon &p : pieces) {
        vertices += p.size();
    }
    EXPECT_LE(vertices, WATER_SUBDIVIDE_VERTEX_BUDGET + jagged.vertices.size());
}

TEST(SurfaceGroups, UnlitFacesJoinThePageOfTheFirstLitFaceOfTheirTexture) {
    std::vector<ParsedFace> faces = {
        face_of(rect_z(0, 0, 1, 1, 0), {0, 0, 1}, "b"), face_of(rect_z(0, 0, 1, 1, 0), {0, 0, 1}, "a"),
        face_of(rect_z(0, 0, 1, 1, 0), {0, 0, 1}, "a"), face_of(rect_z(0, 0, 1, 1, 0), {0, 0, 1}, "a"),
        face_of(rect_z(0, 0, 1, 1, 0), {0, 0, 1}, "c")};
    // Packs are looked up by face index, and the first field is the page. Faces 0 and 4 have no
    // entry at all.
    FacePackIndex packs;
    packs[1] = FacePack{2, 0, 0, true, 1};
    packs[2] = FacePack{3, 0, 0, true, 1};
    packs[3] = FacePack{}; // a candidate without a place
    const auto groups = group_by_texture_and_page(faces, {0, 1, 2, 3, 4}, packs);
    // Face 3 has no place of its own and joins page 2, because face 1 is the first lit face named
    // "a"; page 3 keeps just face 2. Textures without any lit face get page -1.
    const std::map<TexturePageKey, std::vector<int32_t>> expected = {
        {{"a", 2}, {1, 3}}, {{"a", 3}, {2}}, {{"b", -1}, {0}}, {{"c", -1}, {4}}};
    EXPECT_EQ(groups, expected);
}

TEST(SurfaceGroups, AnimationFrameNames) {
    EXPECT_EQ(animation_frame_names("+3lava").front(), "+0lava");
    EXPECT_EQ(animation_frame_names("+3lava").back(), "+9lava");
    // Letters form a second sequence from a to j, separate from the digits, and an upper-case
    // letter is lowered first.
    EXPECT_EQ(animation_frame_names("+Cbutton").front(), "+abutton");
    EXPECT_EQ(animation_frame_names("+Cbutton").back(), "+jbutton");
    // Rejected in turn: a letter past j, no name after the frame character, nothing after the
    // plus, no prefix, a different prefix, and a space in place of the frame character.
    for (const char *none : {"+kx", "+3", "+", "lava", "-0lava", "+ lava"}) {
        EXPECT_TRUE(animation_frame_names(none).empty()) << none;
    }
}

TEST(SurfaceTriangles, FansCornersColoursAndSecondCoordinates) {
    float colour[4];
    const uint8_t lit[4] = {0, 255, 255, 255};
    style_colour(lit, colour);
    // A style s becomes (s + 0.5) / 64. The half keeps style 0 apart from the plain 0 that stands
    // for an unused slot, marked 255.
    EXPECT_EQ((std::vector<float>(colour, colour + 4)), (std::vector<float>{0.5f / 64, 0, 0, 0}));
    const uint8_t high[4] = {63, 64, 200, 1};
    style_colour(high, colour);
    // 63 is the last style with a place in the 64 steps; 64 and 200 are treated as unused, while
    // the slot after them still counts.
    EXPECT_EQ((std::vector<float>(colour, colour + 4)), (std::vector<float>{63.5f / 64, 0, 0, 1.5f / 64}));

    std::vector<ParsedFace> faces = {face_of(rect_z(0, 0, 32, 32, 0), {0, 0, 1}, "wall")};
    faces[0].lightmap_width = 3;
    faces[0].lightmap_height = 3;
    FacePackIndex packs;
    packs[0] = FacePack{0, 9, 2, true, 1};
    SurfaceRules rules;
    rules.atlas_w = 512;
    rules.atlas_h = 8;
    SubdivisionBudget budget;
    const std::vector<SurfaceCorner> corners = surface_corners(faces, {0}, packs, rules, budget);
    ASSERT_EQ(corners.size(), 6u);
    const int order[6] = {0, 1, 2, 0, 2, 3}; // (A, B, C) and (A, C, D)
    for (size_t i = 0; i < 6; ++i) {
        const ParsedVertex &v = faces[0].vertices[static_cast<size_t>(order[i])];
        EXPECT_EQ(corners[i].pos[0], v.pos[0]);
        EXPECT_EQ(corners[i].pos[1], v.pos[1]);
        // The face's lightmap coordinate is scaled by its lightmap size, moved to its place on the
        // page and divided by the page size. At corner (32, 32) that gives (3 * 32 / 300 + 9) /
        // 512, about 0.0182, and (3 * 0.5 + 2) / 8 = 0.4375.
        EXPECT_FLOAT_EQ(corners[i].uv2[0], (3 * v.lightmap_uv[0] + 9) / 512);
        EXPECT_FLOAT_EQ(corners[i].uv2[1], (3 * v.lightmap_uv[1] + 2) / 8);
    }
    // Without a lit page the second coordinates are zero.
    rules.atlas_w = 0;
    // The face keeps its pack entry here, so the zero atlas width alone must switch the second
    // coordinates off, which also avoids dividing by it.
    for (const SurfaceCorner &c : surface_corners(faces, {0}, packs, rules, budget)) {
        EXPECT_EQ(c.uv2[0], 0.0f);
        EXPECT_EQ(c.uv2[1], 0.0f);
    }
}
