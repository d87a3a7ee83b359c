#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "parsers/bsp_data.h"
#include "parsers/bsp_records.h"

namespace tessark {

// The model whose face range holds each raw face (-1 when none does); where ranges
// overlap, the later model wins.
std::vector<int32_t> assign_faces_to_models(const std::vector<BSPModel> &models, size_t face_count);

// A liquid texture: its name holds "water" (with case) or begins with "!" or "*".
bool is_liquid_texture_name(const std::string &name);

// Brush models (never the world) with at least one face of a liquid texture.
std::set<int32_t> find_liquid_models(const std::vector<int32_t> &face_to_model, const std::vector<BSPFace> &faces,
                                     const std::vector<BSPTexInfo> &texinfos,
                                     const std::vector<BSPTextureData> &textures);

// The number after the "*" of an entity's "model" value, read like a decimal integer
// prefix (leading white space, an optional sign, digits; 0 when there are none). A
// number outside the 32-bit range names no model and gives -1.
int32_t model_reference_number(const std::string &model_value);

// Liquid models that a named entity (one with a "targetname") uses as its "model": they
// may move, so they neither are culled nor cull others.
std::set<int32_t> find_movable_liquid_models(const std::vector<ParsedEntity> &entities,
                                             const std::set<int32_t> &liquid_models);

// The liquid touching a world face from the contents in front of and behind it: lava and
// slime win over water, the later of them over the earlier; 0 for none.
int32_t world_liquid_contents(int32_t front, int32_t back);

} // namespace tessark
