/*
 * Checks how the triangle corners of a parsed mesh become one indexed surface: corners are welded,
 * triangles with a bad corner are dropped, and points and normals are carried into engine space.
 * Each surface test fills a small sub-model by hand, passes it to assemble_surface with a corner
 * list, bone transforms and a scale, and compares the arrays that come back. Expected values rest
 * on one axis mapping, model (x, y, z) to engine (x, z, -y). The last test covers the separate
 * lookup from a skin reference to a material index.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "model/bone_transforms.h"
#include "model/mesh_assembly.h"

namespace {

using tessark::AssembledSurface;
using tessark::ParsedMDLMesh;
using tessark::ParsedTriVertex;
using tessark::Vec3f;
using tessark::Xform3f;
using SubModel = tessark::ParsedBodyPart::SubModel;

// Four vertices on a unit square in the model's x-y plane, all normals up (model z).
SubModel square() {
    SubModel model;
    model.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    model.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    model.vert_bone = {0, 0, 0, 0};
    model.norm_bone = {0, 0, 0, 0};
    return model;
}

// A normal index of -2 means "same index as the vertex". The marker is not -1 because -1 has to
// get through unchanged as a bad index: tv(0, 0, 0, -1) yields normal -1, while tv(3) yields
// normal 3.
ParsedTriVertex tv(int v, float s = 0.0f, float t = 0.0f, int n = -2) {
    return ParsedTriVertex{v, n == -2 ? v : n, s, t};
}

ParsedMDLMesh mesh_of(std::vector<ParsedTriVertex> corners) {
    ParsedMDLMesh mesh;
    mesh.skin_ref = 0;
    mesh.triangle_verts = std::move(corners);
    return mesh;
}

TEST(MeshAssembly, EqualCornersShareOneVertex) {
    const SubModel model = square();
    // Two triangles sharing corners 0 and 2.
    ParsedMDLMesh mesh = mesh_of({tv(0, 0, 0), tv(1, 1, 0), tv(2, 1, 1), tv(0, 0, 0), tv(2, 1, 1), tv(3, 0, 1)});
    AssembledSurface surface = tessark::assemble_surface(model, mesh, {}, 1.0f);
    EXPECT_EQ(surface.positions.size(), 4u);
    // Output vertices are numbered in order of first use, so the second triangle finds 0 and 2
    // again and adds only 3.
    EXPECT_EQ(surface.indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(surface.uvs, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));

    // A third triangle using vertex 3 with another t needs a vertex of its own.
    mesh.triangle_verts.insert(mesh.triangle_verts.end(), {tv(0, 0, 0), tv(2, 1, 1), tv(3, 0, 0.5f)});
    surface = tessark::assemble_surface(model, mesh, {}, 1.0f);
    EXPECT_EQ(surface.positions.size(), 5u);
    EXPECT_EQ(surface.indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 0, 2, 4}));
    // The same vertex with another normal is a corner of its own too.
    mesh.triangle_verts.insert(mesh.triangle_verts.end(), {tv(0, 0, 0), tv(1, 1, 0, 3), tv(2, 1, 1)});
    surface = tessark::assemble_surface(model, mesh, {}, 1.0f);
    // Normal 3 holds the same values as normal 1 in square(), so the sixth vertex shows that
    // corners are told apart by normal index, not by the normal's value.
    EXPECT_EQ(surface.positions.size(), 6u);
    EXPECT_EQ(surface.bones.size(), 24u);
    EXPECT_EQ(surface.weights.size(), 24u);
    EXPECT_EQ(surface.normals.size(), 6u);
}

TEST(MeshAssembly, TrianglesWithABadCornerAreDroppedWhole) {
    const SubModel model = square();
    const std::vector<ParsedTriVertex> good = {tv(0), tv(1), tv(2)};
    struct Case {
        const char *what;
        ParsedTriVertex bad;
    };
    // The bad vertex cases name normal 0 explicitly, since tv would otherwise copy the bad index
    // into the normal too. In the wrapping case the index is 715827883, and 3 * 715827883 + 2 =
    // 2147483651, just over the signed 32-bit maximum of 2147483647, so the index has to be
    // rejected without relying on int arithmetic.
    const std::vector<Case> cases = {
        {"vertex -1", tv(-1, 0, 0, 0)},
        {"vertex just past the list", tv(4, 0, 0, 0)},
        {"normal just past the list", tv(0, 0, 0, 4)},
        {"normal -1", tv(0, 0, 0, -1)},
        {"vertex whose 3 i + 2 wraps 32 bits", tv(std::numeric_limits<int>::max() / 3 + 1, 0, 0, 0)},
        {"largest vertex index", tv(std::numeric_limits<int>::max(), 0, 0, 0)},
    };
    for (const Case &c : cases) {
        std::vector<ParsedTriVertex> corners = good;
        // The bad triangle sits between two good ones, so the result also shows that assembly goes
        // on after a drop and that vertex 3 still gets index 3.
        corners.insert(corners.end(), {tv(0), tv(2), c.bad});
        corners.insert(corners.end(), {tv(0), tv(2), tv(3)});
        corners.push_back(tv(1)); // a corner left over
        const AssembledSurface surface = tessark::assemble_surface(model, mesh_of(corners), {}, 1.0f);
        EXPECT_EQ(surface.indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3})) << c.what;
        EXPECT_EQ(surface.positions.size(), 4u) << c.what;
    }
    // Vertex 3 of a list whose last float is missing has no whole position.
    SubModel short_list = square();
    // Eleven floats remain, and vertex 3 needs floats 9, 10 and 11. Corners 0 and 2 are good, so
    // the empty positions below show that a dropped triangle leaves no vertices behind for them.
    short_list.vertices.pop_back();
    const AssembledSurface surface = tessark::assemble_surface(short_list, mesh_of({tv(0), tv(2), tv(3)}), {}, 1.0f);
    EXPECT_TRUE(surface.indices.empty());
    EXPECT_TRUE(surface.positions.empty());
}

TEST(MeshAssembly, WithoutBonesPointsAreOnlyConvertedAndScaled) {
    SubModel model;
    model.vertices = {1, 2, 3};
    model.normals = {0, 3, 4}; // not unit: kept as converted
    model.vert_bone = {7};
    model.norm_bone = {7};
    const AssembledSurface surface = tessark::assemble_surface(model, mesh_of({tv(0), tv(0), tv(0)}), {}, 2.0f);
    ASSERT_EQ(surface.positions.size(), 1u);
    // Model (1, 2, 3) maps to (1, 3, -2), and the scale of 2 gives (2, 6, -4). The normal takes
    // the same mapping without the scale.
    EXPECT_EQ(surface.positions[0].x, 2.0f);
    EXPECT_EQ(surface.positions[0].y, 6.0f);
    EXPECT_EQ(surface.positions[0].z, -4.0f);
    EXPECT_EQ(surface.normals[0].x, 0.0f);
    EXPECT_EQ(surface.normals[0].y, 4.0f);
    EXPECT_EQ(surface.normals[0].z, -3.0f);
    EXPECT_EQ(surface.bones, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(surface.weights, (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(surface.indices, (std::vector<int32_t>{0, 0, 0}));
}

TEST(MeshAssembly, VerticesFollowTheRestTransformOfTheirBone) {
    const float quarter = 1.57079632679f;
    std::vector<tessark::ParsedBone> bones(2);
    bones[0] = tessark::ParsedBone{"root", -1, {0, 0, 0}, {0, 0, 0}};
    bones[1] = tessark::ParsedBone{"arm", 0, {10, 0, 0}, {0, 0, quarter}};
    const std::vector<Xform3f> rest = tessark::bone_world_transforms(bones, tessark::rest_frame(bones), 1.0f);

    SubModel model;
    model.vertices = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    model.normals = {2, 0, 0, 0, 0, 0, 2, 0, 0};
    model.vert_bone = {1, 0, 200}; // 200: no such bone
    // Vertex 1 takes its point from bone 0 but its normal from bone 1. The bone list checked at
    // the end has 0 for it, so the binding comes from vert_bone.
    model.norm_bone = {1, 1, 200};
    const AssembledSurface surface =
        tessark::assemble_surface(model, mesh_of({tv(0), tv(1), tv(2)}), rest, 1.0f);
    ASSERT_EQ(surface.positions.size(), 3u);
    // Bone 1: the point's model x turns to model y (engine -z), then moves by 10 along x.
    EXPECT_NEAR(surface.positions[0].x, 10.0f, 1e-5f);
    EXPECT_NEAR(surface.positions[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(surface.positions[0].z, -1.0f, 1e-5f);
    // Its normal turns the same way and is made unit length.
    EXPECT_NEAR(surface.normals[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(surface.normals[0].z, -1.0f, 1e-5f);
    // A zero normal stays zero.
    EXPECT_EQ(surface.normals[1].x, 0.0f);
    EXPECT_EQ(surface.normals[1].y, 0.0f);
    EXPECT_EQ(surface.normals[1].z, 0.0f);
    // A bone byte past the bone list: converted only, bound to bone 0, normal left as is.
    EXPECT_EQ(surface.positions[2].x, 1.0f);
    EXPECT_EQ(surface.positions[2].z, 0.0f);
    EXPECT_EQ(surface.normals[2].x, 2.0f);
    EXPECT_EQ(surface.bones, (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MeshAssembly, StoredValuesThatAreNotFiniteReadAsZeroAndOverflowsAreZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<tessark::ParsedBone> bones(1);
    // The largest float is about 3.4e38, so this origin fits on its own, but adding a vertex x of
    // 3e38 overflows. Only that component becomes zero; the height is still 2 + 4 = 6.
    bones[0] = tessark::ParsedBone{"root", -1, {3e38f, 0, 4}, {0, 0, 0}};
    const std::vector<Xform3f> rest = tessark::bone_world_transforms(bones, tessark::rest_frame(bones), 1.0f);

    SubModel model;
    // A vertex with a stored value that is not a number, one that is infinite, and one
    // that the bone's far origin carries past the float range.
    model.vertices = {nan, 1, 2, 1, -inf, 2, 3e38f, 1, 2};
    model.normals = {0, nan, 1, inf, 0, 0, 3e38f, 3e38f, 0};
    // Byte 200 names no bone, which keeps the far origin out of the first two points: their zeros
    // come from the stored values alone.
    model.vert_bone = {200, 200, 0};
    model.norm_bone = {200, 0, 0};
    const AssembledSurface surface =
        tessark::assemble_surface(model, mesh_of({tv(0), tv(1), tv(2)}), rest, 1.0f);
    ASSERT_EQ(surface.positions.size(), 3u);
    auto expect_vector = [](const Vec3f &actual, const Vec3f &expected, const char *what) {
        EXPECT_EQ(actual.x, expected.x) << what;
        EXPECT_EQ(actual.y, expected.y) << what;
        EXPECT_EQ(actual.z, expected.z) << what;
    };
    expect_vector(surface.positions[0], Vec3f{0, 2, -1}, "x not a number, no bone");
    expect_vector(surface.positions[1], Vec3f{1, 2, 0}, "y infinite, no bone");
    expect_vector(surface.positions[2], Vec3f{0, 6, -1}, "x overflows by the bone");
    expect_vector(surface.normals[0], Vec3f{0, 1, 0}, "normal y not a number, no bone");
    expect_vector(surface.normals[1], Vec3f{0, 0, 0}, "infinite normal x");
    // Squaring 3e38 overflows a float, so normal 2 strains the length calculation. Only finite
    // components are asked of it, not a direction.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(surface.normals[i].x) && std::isfinite(surface.normals[i].y) &&
                    std::isfinite(surface.normals[i].z))
            << i;
    }
}

TEST(MeshAssembly, Family0MaterialComesFromTheTableWhenItHasTheReference) {
    const std::vector<int16_t> table = {3, 1, 0, 2};
    EXPECT_EQ(tessark::family0_material_index(table, 0), 3);
    EXPECT_EQ(tessark::family0_material_index(table, 3), 2);
    // A reference outside the table, negative ones included, comes back unchanged, so the result
    // is not guaranteed to be a usable index.
    EXPECT_EQ(tessark::family0_material_index(table, 5), 5);
    EXPECT_EQ(tessark::family0_material_index(table, -1), -1);
    EXPECT_EQ(tessark::family0_material_index({}, 2), 2);
}

} // namespace
