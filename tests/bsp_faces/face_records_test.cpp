/*
 * Builds small level files in memory and checks the face list that BSPParser makes from them. A
 * Scene starts with one valid texture, projection and plane; a test adds faces, edits the records
 * in its map and then calls parse, which writes the map out as bytes and hands back the parsed
 * data. Edits must therefore come before parse. The checks cover which faces are dropped, which
 * model owns a face, how fields are derived, and how lightmap offsets and extents behave at their
 * limits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/face_map.h"
#include "parsers/bsp_parser.h"

using namespace tessark;
using facemap::FaceMap;
using facemap::MipTexture;
using facemap::Point;

namespace {

MipTexture named(const std::string &name, uint32_t w = 64, uint32_t h = 64) {
    MipTexture t;
    t.name = name;
    t.width = w;
    t.height = h;
    return t;
}

// One texture "wall", one projection onto it, the plane z = 0 and a world model that
// lists every face added before build.
struct Scene {
    FaceMap map;
    Scene(int32_t version = 30) {
        map.version = version;
        map.textures = {named("wall")};
        map.texinfos = {facemap::texinfo(0)};
        map.planes = {facemap::plane(0, 0, 1, 0)};
    }
    // Callers change the returned record at once, before another add can grow the face list and
    // leave the reference pointing at old storage.
    BSPFace &add(const std::vector<Point> &corners = facemap::square_z(0, 0, 64, 0)) {
        return map.add_polygon(corners, 0, 0);
    }
    // Adds a world model only when the caller set none, counting the faces at this moment, so
    // records pushed straight into map.faces are covered too. The result is a reference obtained
    // from the reader, so the reader has to outlive its use.
    const BSPData &parse(BSPParser &reader) {
        if (map.models.empty()) {
            map.models = {facemap::model(0, 0, static_cast<int32_t>(map.faces.size()))};
        }
        const testsupport::Bytes file = map.build();
        // EXPECT rather than ASSERT, because a failed ASSERT returns without a value, which does
        // not compile in a function that returns a reference.
        EXPECT_TRUE(reader.parse(file.data(), file.size()));
        return reader.get_data();
    }
};

} // namespace

TEST(BSPFaceDrops, BrokenFacesMapToMinusOneAndTheNextFaceStillParses) {
    struct Case {
        const char *what;
        // Takes the map as well as the face because some faults sit in shared tables. The two
        // miptex cases append a projection at index 1 and point only this face at it, so the other
        // face keeps the valid projection 0.
        void (*breakit)(FaceMap &, BSPFace &);
    } cases[] = {
        {"texinfo -1", [](FaceMap &, BSPFace &f) { f.texinfo = -1; }},
        {"texinfo past the projections", [](FaceMap &m, BSPFace &f) { f.texinfo = static_cast<int16_t>(m.texinfos.size()); }},
        {"miptex -1", [](FaceMap &m, BSPFace &f) { m.texinfos.push_back(facemap::texinfo(-1)); f.texinfo = 1; }},
        {"miptex past the textures", [](FaceMap &m, BSPFace &f) { m.texinfos.push_back(facemap::texinfo(1)); f.texinfo = 1; }},
        {"planenum stored as 40000", [](FaceMap &, BSPFace &f) { f.planenum = static_cast<int16_t>(40000 - 65536); }},
        {"planenum past the planes", [](FaceMap &, BSPFace &f) { f.planenum = 1; }},
        {"one surfedge position past the surfedges", [](FaceMap &m, BSPFace &f) {
             // With n surfedges the run covers positions n - 3 to n, so three are valid and only
             // the last lies past the end.
             f.firstedge = static_cast<int32_t>(m.surfedges.size()) - 3; f.numedges = 4; }},
        {"negative firstedge", [](FaceMap &, BSPFace &f) { f.firstedge = -1; }},
        {"edge index past the edges", [](FaceMap &m, BSPFace &f) { m.surfedges[static_cast<size_t>(f.firstedge) + 1] = 1000; }},
        {"surfedge of the lowest 32-bit value",
         [](FaceMap &m, BSPFace &f) { m.surfedges[static_cast<size_t>(f.firstedge)] = std::numeric_limits<int32_t>::min(); }},
        {"vertex index past the vertices", [](FaceMap &m, BSPFace &f) { m.edges[static_cast<size_t>(f.firstedge) + 2].v[0] = 500; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.add();
        scene.add(facemap::square_z(64, 0, 64, 0));
        // Runs after both faces are added, so the tables it edits are filled. The second square
        // starts at x = 64, which is how the last check tells that the survivor is that one.
        c.breakit(scene.map, scene.map.faces[0]);
        BSPParser reader;
        const BSPData &d = scene.parse(reader);
        // Indexed by face number in the file: the broken face 0 has no parsed face, and face 1
        // moves up to parsed index 0.
        EXPECT_EQ(d.raw_to_parsed, (std::vector<int32_t>{-1, 0}));
        ASSERT_EQ(d.faces.size(), 1u);
        EXPECT_EQ(d.faces[0].texture_name, "wall");
        EXPECT_EQ(d.faces[0].vertices.size(), 4u);
        EXPECT_EQ(d.faces[0].vertices[0].pos[0], 64.0f);
    }
}

TEST(BSPFaceDrops, ToolFacesAreDroppedOnlyFromTheWorld) {
    Scene scene;
    scene.map.textures = {named("wall"), named("CLIP"), MipTexture{}};
    scene.map.textures[2].forced_offset = -1; // an entry in its starting state: no name
    scene.map.texinfos = {facemap::texinfo(0), facemap::texinfo(1), facemap::texinfo(2)};
    // Faces 0 to 1 world, 2 to 3 model 1, 4 to 5 model 2, 6 listed by no model.
    const int16_t tex_of_face[] = {1, 2, 1, 0, 1, 2, 1};
    for (int16_t tex : tex_of_face) {
        scene.map.add_polygon(facemap::square_z(0, 0, 8, 0), tex, 0);
    }
    scene.map.models = {facemap::model(0, 0, 2), facemap::model(0, 2, 2), facemap::model(0, 4, 2)};
    BSPParser reader;
    const BSPData &d = scene.parse(reader);
    // Only raw faces 0 and 1 belong to the world, so only they are dropped, and later ones shift
    // down by two. Parsed face 3 below is thus raw face 5, the nameless texture on model 2.
    EXPECT_EQ(d.raw_to_parsed, (std::vector<int32_t>{-1, -1, 0, 1, 2, 3, 4}));
    ASSERT_EQ(d.faces.size(), 5u);
    EXPECT_EQ(d.faces[0].texture_name, "CLIP");
    EXPECT_EQ(d.faces[0].model_index, 1);
    EXPECT_EQ(d.faces[2].model_index, 2);
    // The nameless entry on a brush model is kept, with a 1 x 1 texture size.
    EXPECT_EQ(d.faces[3].texture_name, "");
    EXPECT_EQ(d.faces[3].texture_width, 1);
    EXPECT_EQ(d.faces[3].texture_height, 1);
    EXPECT_EQ(d.faces[4].model_index, -1);
}

TEST(BSPFaceModels, LaterModelsTakeOverOverlappingRanges) {
    Scene scene;
    for (int i = 0; i < 6; ++i) {
        scene.add();
    }
    // Model 1 claims faces 1 to 4, model 2 faces 3 to 10 (clipped to the faces there are),
    // and model 3 reaches in from a negative first face.
    scene.map.models = {facemap::model(0, 0, 6), facemap::model(0, 1, 4), facemap::model(0, 3, 8),
                        facemap::model(0, -5, 6)};
    BSPParser reader;
    const BSPData &d = scene.parse(reader);
    ASSERT_EQ(d.faces.size(), 6u);
    std::vector<int32_t> owners;
    for (const ParsedFace &f : d.faces) {
        owners.push_back(f.model_index);
    }
    // Face 0 goes to model 3, whose range -5 to 0 reaches just that one. Model 1 keeps faces 1 and
    // 2 after model 2 takes 3 to 5.
    EXPECT_EQ(owners, (std::vector<int32_t>{3, 1, 1, 2, 2, 2}));
}

// Crafted models may all claim every face; assigning faces to them must not cost faces
// times models.
TEST(BSPFaceModels, ManyModelsWithHugeRangesStayCheap) {
    Scene scene;
    for (int i = 0; i < 20000; ++i) {
        scene.add();
    }
    // Done one pair at a time, 40000 models over 20000 faces would be 800 million assignments. The
    // ranges are equal in effect, so the last model, 39999, must own all the faces.
    scene.map.models.assign(40000, facemap::model(0, 0, std::numeric_limits<int32_t>::max()));
    scene.map.models[0] = facemap::model(0, 0, 20000);
    // The clock also covers writing the file bytes, since that happens inside Scene::parse.
    const auto start = std::chrono::steady_clock::now();
    BSPParser reader;
    const BSPData &d = scene.parse(reader);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(d.faces.size(), 20000u);
    EXPECT_EQ(d.faces.front().model_index, 39999);
    EXPECT_EQ(d.faces.back().model_index, 39999);
    EXPECT_LT(seconds, 5.0);
}

// A face's vertices are its own surfedges. Faces that all claim the same run would
// otherwise turn a few bytes each into thousands of vertices.
TEST(BSPFaceDrops, FacesSharingSurfedgesCannotMultiplyVertices) {
    Scene scene;
    std::vector<Point> ring;
    for (int i = 0; i < 100; ++i) {
        // The last angle is 99 * 0.0628 = 6.217, just short of a full turn, so the ring does not
        // come back onto its first point.
        const float a = static_cast<float>(i) * 0.0628f;
        ring.push_back(Point{64 * std::cos(a), 64 * std::sin(a), 0});
    }
    scene.add(ring);
    // The copies keep the same firstedge and numedges. Taken at their word, 200 faces of 100
    // corners would give 20000 vertices from one run of surfedges.
    for (int i = 0; i < 199; ++i) {
        scene.map.faces.push_back(scene.map.faces[0]);
    }
    BSPParser reader;
    const BSPData &d = scene.parse(reader);
    size_t vertices = 0;
    for (const ParsedFace &f : d.faces) {
        vertices += f.vertices.size();
    }
    // The total is bounded by the surfedges present. Beyond that, only the first claimant is
    // required to come through whole; the fate of the copies is left open.
    EXPECT_LE(vertices, scene.map.surfedges.size());
    ASSERT_FALSE(d.faces.empty());
    EXPECT_EQ(d.raw_to_parsed[0], 0);
    EXPECT_EQ(d.faces[0].vertices.size(), 100u);
}

TEST(BSPFaceRecords, FieldsComeFromPlaneProjectionAndTexture) {
    Scene scene;
    scene.map.textures = {named("wall", 0, 32)};
    // Gives s = x + 8 and t = y - 4.
    scene.map.texinfos = {facemap::texinfo(0, {1, 0, 0}, 8, {0, 1, 0}, -4)};
    BSPFace &f = scene.add(facemap::square_z(0, 0, 64, 0));
    // Side 1 means the face looks against its plane, so the normal (0, 0, 1) is expected back with
    // z = -1.
    f.side = 1;
    f.styles[1] = 5;
    BSPParser reader;
    const BSPData &d = scene.parse(reader);
    ASSERT_EQ(d.faces.size(), 1u);
    const ParsedFace &face = d.faces[0];
    EXPECT_EQ(face.texture_width, 1); // a width of 0 becomes 1, so uv carries the raw s
    EXPECT_EQ(face.texture_height, 32);
    EXPECT_EQ(face.normal[2], -1.0f);
    EXPECT_EQ(face.styles[0], 0);
    EXPECT_EQ(face.styles[1], 5);
    EXPECT_EQ(face.styles[2], 255);
    EXPECT_EQ(face.s_offset, 8.0f);
    EXPECT_EQ(face.t_offset, -4.0f);
    EXPECT_EQ(face.model_index, 0);
    EXPECT_EQ(face.liquid_contents, 0);
    ASSERT_EQ(face.vertices.size(), 4u);
    const ParsedVertex &v = face.vertices[2]; // corner (64, 64, 0)
    // s = 64 + 8 = 72 over width 1, and t = 64 - 4 = 60 over height 32.
    EXPECT_EQ(v.uv[0], 72.0f);
    EXPECT_EQ(v.uv[1], 60.0f / 32.0f);
    EXPECT_EQ(v.normal[2], -1.0f);
}

// Version 29 offsets are tripled, as its light data has one byte per luxel where version 30 has
// three. The marker -1 must stay -1 and not become -3. The largest offset that fits is 715827882,
// as one more gives 2147483649, above the 32-bit maximum 2147483647.
TEST(BSPFaceRecords, LightmapOffsetsByVersion) {
    struct Case {
        int32_t version;
        int32_t lightofs;
        int32_t expected;
    } cases[] = {
        {29, 100, 300},
        {29, -1, -1},
        {29, 0, 0},
        {29, 715827882, 2147483646},
        // The triple no longer fits in 32 bits: no lighting rather than a wrapped offset.
        {29, 715827883, -1},
        {29, std::numeric_limits<int32_t>::max(), -1},
        {30, 100, 100},
        {30, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " / " + std::to_string(c.lightofs));
        Scene scene(c.version);
        scene.add().lightofs = c.lightofs;
        BSPParser reader;
        const BSPData &d = scene.parse(reader);
        ASSERT_EQ(d.faces.size(), 1u);
        EXPECT_EQ(d.faces[0].lightmap_offset, c.expected);
    }
}

TEST(BSPFaceLightmaps, ExtentsAndCoordinatesInLuxels) {
    Scene scene;
    // s from 0 to 64, t from 0 to 32.
    scene.add({Point{0, 0, 0}, Point{64, 0, 0}, Point{64, 32, 0}, Point{0, 32, 0}});
    // s from -1 to 15, t from 16 to 17.
    scene.add({Point{-1, 16, 0}, Point{15, 16, 0}, Point{15, 17, 0}, Point{0, 17, 0}});
    BSPFace &empty = scene.add();
    // A face without edges is kept, not dropped, so the file's third face is still parsed face 2.
    empty.numedges = 0;
    BSPParser reader;
    const BSPData &d = scene.parse(reader);
    ASSERT_EQ(d.faces.size(), 3u);

    // The extent runs from floor(min / 16) to ceil(max / 16), both ends included: s gives 0 to 4,
    // five luxels. Coordinates point at luxel centres, hence the added 0.5.
    const ParsedFace &a = d.faces[0];
    EXPECT_EQ(a.lm_mins_s, 0);
    EXPECT_EQ(a.lm_mins_t, 0);
    EXPECT_EQ(a.lightmap_width, 5);
    EXPECT_EQ(a.lightmap_height, 3);
    EXPECT_FLOAT_EQ(a.vertices[0].lightmap_uv[0], 0.5f / 5);
    EXPECT_FLOAT_EQ(a.vertices[2].lightmap_uv[0], 4.5f / 5);
    EXPECT_FLOAT_EQ(a.vertices[2].lightmap_uv[1], 2.5f / 3);

    // Rounding goes outward on both sides: s from -1 to 15 becomes luxels -1 to 1, three wide. The
    // vertex at s = 0 then lands at (0 + 1 + 0.5) / 3 = 0.5.
    const ParsedFace &b = d.faces[1];
    EXPECT_EQ(b.lm_mins_s, -1);
    EXPECT_EQ(b.lightmap_width, 3);
    EXPECT_EQ(b.lm_mins_t, 1);
    EXPECT_EQ(b.lightmap_height, 2);
    EXPECT_FLOAT_EQ(b.vertices[3].lightmap_uv[0], 0.5f); // the vertex at s = 0

    const ParsedFace &c = d.faces[2];
    EXPECT_TRUE(c.vertices.empty());
    EXPECT_EQ(c.lm_mins_s, 0);
    EXPECT_EQ(c.lm_mins_t, 0);
    EXPECT_EQ(c.lightmap_width, 1);
    EXPECT_EQ(c.lightmap_height, 1);
}

// Broken texture axes can put s and t anywhere, not a number included. Such a face has
// no lighting and a single luxel instead of a negative or enormous lightmap.
TEST(BSPFaceLightmaps, UnrepresentableOrAbsurdExtentsMeanNoLighting) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        Point s_axis;
        float s_offset;
        // Sets the width in luxels when the axis is plain: 65520 / 16 + 1 = 4096 is accepted,
        // while 65536 / 16 + 1 = 4097 is one too many.
        float span; // size of the square along x
        bool lit;
        int32_t width;
    } cases[] = {
        {"axis not a number", {nan, 0, 0}, 0, 64, false, 1},
        {"infinite offset", {1, 0, 0}, inf, 64, false, 1},
        {"axis that overflows to infinity", {1e38f, 0, 0}, 0, 64, false, 1},
        {"quotient beyond 32 bits", {1e30f, 0, 0}, 0, 64, false, 1},
        {"offset beyond 32 bits of luxels", {1, 0, 0}, -1e12f, 64, false, 1},
        {"4097 luxels", {1, 0, 0}, 0, 65536, false, 1},
        {"4096 luxels, the largest", {1, 0, 0}, 0, 65520, true, 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.map.texinfos = {facemap::texinfo(0, c.s_axis, c.s_offset)};
        // Starts from a present offset, so a -1 in the result was put there by the parser.
        scene.add({Point{0, 0, 0}, Point{c.span, 0, 0}, Point{c.span, 16, 0}, Point{0, 16, 0}}).lightofs = 0;
        // Exactly the three-byte luxels of the largest accepted lightmap, 4096 by 2.
        scene.map.lighting.assign(3 * 4096 * 2, 128);
        BSPParser reader;
        const BSPData &d = scene.parse(reader);
        ASSERT_EQ(d.faces.size(), 1u);
        const ParsedFace &f = d.faces[0];
        EXPECT_EQ(f.lightmap_offset, c.lit ? 0 : -1);
        EXPECT_EQ(f.lightmap_width, c.width);
        EXPECT_EQ(f.lightmap_height, c.lit ? 2 : 1);
        if (!c.lit) {
            EXPECT_EQ(f.lm_mins_s, 0);
            EXPECT_EQ(f.lm_mins_t, 0);
            // The centre of the single luxel, (0 + 0.5) / 1. A value that is not a number would
            // fail these comparisons, so none may leak through from the axes.
            for (const ParsedVertex &v : f.vertices) {
                EXPECT_EQ(v.lightmap_uv[0], 0.5f);
                EXPECT_EQ(v.lightmap_uv[1], 0.5f);
            }
        }
    }
}
