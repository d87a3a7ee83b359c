#pragma once

#include <cstdint>
#include <vector>

#include "model/model_math.h"
#include "parsers/mdl_data.h"

namespace tessark {

// One studio mesh turned into the arrays of one engine surface, in bind pose.
struct AssembledSurface {
    std::vector<Vec3f> positions;
    std::vector<Vec3f> normals;
    std::vector<float> uvs;     // s, t per vertex
    std::vector<int32_t> bones; // four per vertex: the bound bone, then 0, 0, 0
    std::vector<float> weights; // four per vertex: 1, 0, 0, 0
    std::vector<int32_t> indices; // three per kept triangle
};

// Builds the surface of `mesh`, a mesh of `model`. A triangle with a corner whose vertex
// or normal index lies outside the sub-model's lists is dropped whole; corners equal in
// vertex index, normal index, s and t share one output vertex. With `rest_world` (one
// model-space rest transform per bone; empty for a model without bones) each vertex is
// placed by the rest transform of its bone and its normal turned by that bone's basis.
// A vertex or normal value that is not finite reads as 0, and a position or normal that
// overflows on the way is 0. `indices` is empty when no triangle survived.
AssembledSurface assemble_surface(const ParsedBodyPart::SubModel &model, const ParsedMDLMesh &mesh,
                                  const std::vector<Xform3f> &rest_world, float scale);

// The material index of a skin reference in the first skin family: the table's entry when
// the table has one for it, otherwise the reference itself. Any value may come back; the
// caller tests it against its materials.
int64_t family0_material_index(const std::vector<int16_t> &skin_table, int skin_ref);

} // namespace tessark
