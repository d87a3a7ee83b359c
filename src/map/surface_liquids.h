#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "parsers/bsp_data.h"

namespace tessark {

// A face drawn as liquid: more than two vertices, on a liquid entity or with a liquid name.
bool is_liquid_face(const ParsedFace &face, bool ent_is_liquid);

// 1 when the first clearly non-zero normal component is negative, else 0.
int face_side(const ParsedFace &face);

// Fan area of the polygon.
double poly_area(const ParsedFace &face);

// A liquid surface compiled into both orientations on one plane (same area, same place) is
// drawn once: the faces of the negative side are returned, by parsed face index.
std::set<int32_t> find_liquid_twins(const std::vector<ParsedFace> &faces, const std::vector<int32_t> &model_faces,
                                    bool ent_is_liquid);

} // namespace tessark
