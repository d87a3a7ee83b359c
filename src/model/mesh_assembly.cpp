/*
 * Builds the vertex and index arrays of one mesh by welding equal corners. assemble_surface walks
 * the corners three at a time, checks a whole triangle, and only then passes its corners to the
 * welder, which returns an existing vertex or appends a new one. Positions and normals are
 * converted to engine axes first and then moved by the rest transform of their bone.
 */
#include "model/mesh_assembly.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <tuple>

#include "model/bone_transforms.h"

namespace tessark {

namespace {

// Texture coordinates compare exactly, through their bits, so that even values that do
// not order (NaN) keep the map's ordering sound. The reader's coordinates are quotients of
// integers, for which bit equality and value equality agree.
using CornerKey = std::tuple<int, int, uint32_t, uint32_t>;

// Copying the bytes reads the bits without breaking the aliasing rules. 0.0 and -0.0 differ in
// bits, so they count as different coordinates.
uint32_t float_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The lists are flat with three floats per entry, so index 10 needs elements 30 to 32 and
// therefore at least 33 floats.
bool corner_valid(const ParsedBodyPart::SubModel &model, const ParsedTriVertex &tv) {
    // Indices are formed in 64 bits: 3 * index + 2 of a 32-bit index must not wrap.
    const int64_t v = tv.vertex_index;
    const int64_t n = tv.normal_index;
    return v >= 0 && 3 * v + 2 < static_cast<int64_t>(model.vertices.size()) && n >= 0 &&
           3 * n + 2 < static_cast<int64_t>(model.normals.size());
}

// Holds references to the sub-model, the rest transforms and the output, so all of them must
// outlive it. One welder serves one surface, as its map stores indices into that surface's arrays.
class SurfaceWelder {
public:
    SurfaceWelder(const ParsedBodyPart::SubModel &model, const std::vector<Xform3f> &rest_world, float scale,
                  AssembledSurface &out)
        : model(model), rest_world(rest_world), scale(scale), out(out) {}

    // The corner must have passed corner_valid, because the vertex and normal lists are read here
    // without a range check.
    int32_t weld_corner(const ParsedTriVertex &tv) {
        const CornerKey key{tv.vertex_index, tv.normal_index, float_bits(tv.s), float_bits(tv.t)};
        const auto found = welded.find(key);
        if (found != welded.end()) {
            return found->second;
        }
        const size_t v = static_cast<size_t>(tv.vertex_index);
        const size_t n = static_cast<size_t>(tv.normal_index);
        // A bone list too short for the index falls back to bone 0, for the vertex and the normal
        // separately.
        const size_t vertex_bone = v < model.vert_bone.size() ? model.vert_bone[v] : 0;
        const size_t normal_bone = n < model.norm_bone.size() ? model.norm_bone[n] : 0;

        const Vec3f stored_position =
            finite_or_zero(Vec3f{model.vertices[3 * v], model.vertices[3 * v + 1], model.vertices[3 * v + 2]});
        Vec3f position = model_point(stored_position.x, stored_position.y, stored_position.z, scale);
        int32_t bound_bone = 0;
        // A bone without a rest transform leaves the position as converted and binds the vertex to
        // bone 0. This is also the path of a model without bones.
        if (vertex_bone < rest_world.size()) {
            position = apply(rest_world[vertex_bone], position);
            bound_bone = static_cast<int32_t>(vertex_bone);
        }
        position = finite_or_zero(position);
        const Vec3f stored_normal =
            finite_or_zero(Vec3f{model.normals[3 * n], model.normals[3 * n + 1], model.normals[3 * n + 2]});
        Vec3f normal = model_direction(stored_normal.x, stored_normal.y, stored_normal.z);
        if (normal_bone < rest_world.size()) {
            // Only the basis is applied, since a normal has no position. It is scaled back to unit
            // length only on this path; without a rest transform it keeps its stored length.
            normal = finite_or_zero(normalized(apply(rest_world[normal_bone].basis, normal)));
        }

        // All the arrays must grow together, by one position, one normal, two uvs, four bones and
        // four weights, or the index returned below would point at mismatched data.
        out.positions.push_back(position);
        out.normals.push_back(normal);
        out.uvs.insert(out.uvs.end(), {tv.s, tv.t});
        out.bones.insert(out.bones.end(), {bound_bone, 0, 0, 0});
        out.weights.insert(out.weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
        const int32_t index = static_cast<int32_t>(out.positions.size() - 1);
        welded.emplace(key, index);
        return index;
    }

private:
    const ParsedBodyPart::SubModel &model;
    const std::vector<Xform3f> &rest_world;
    float scale;
    AssembledSurface &out;
    std::map<CornerKey, int32_t> welded;
};

} // namespace

AssembledSurface assemble_surface(const ParsedBodyPart::SubModel &model, const ParsedMDLMesh &mesh,
                                  const std::vector<Xform3f> &rest_world, float scale) {
    AssembledSurface out;
    SurfaceWelder welder(model, rest_world, scale, out);
    const std::vector<ParsedTriVertex> &corners = mesh.triangle_verts;
    // One or two corners left over at the end are ignored: 7 corners give two triangles.
    for (size_t t = 0; t + 2 < corners.size(); t += 3) {
        // All three corners are checked before any is welded, so a dropped triangle leaves no
        // unused vertices in the output.
        if (!corner_valid(model, corners[t]) || !corner_valid(model, corners[t + 1]) ||
            !corner_valid(model, corners[t + 2])) {
            continue;
        }
        for (size_t k = 0; k < 3; ++k) {
            out.indices.push_back(welder.weld_corner(corners[t + k]));
        }
    }
    return out;
}

// With a table of {2, 0}, reference 0 gives 2, while 5 or -1 lies outside the table and comes back
// unchanged.
int64_t family0_material_index(const std::vector<int16_t> &skin_table, int skin_ref) {
    if (skin_ref >= 0 && static_cast<size_t>(skin_ref) < skin_table.size()) {
        return skin_table[static_cast<size_t>(skin_ref)];
    }
    return skin_ref;
}

} // namespace tessark
