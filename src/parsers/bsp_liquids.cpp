/*
 * Decides which model owns each face, which brush models hold liquid and which of those an entity
 * may move, and what liquid a world face borders. The face parser chains the steps: the owner
 * table feeds the liquid model search, and its result is narrowed by the entities to the movable
 * ones. Liquid models outside that last set take part in culling internal faces. Nothing here
 * keeps state between calls.
 */
#include "parsers/bsp_liquids.h"

#include <algorithm>
#include <limits>

namespace tessark {

// Where ranges overlap, the higher model index wins: with model 0 on faces 0 to 9 and model 1 on 4
// and 5, model 0 gets the other eight. A face in no range stays at -1.
std::vector<int32_t> assign_faces_to_models(const std::vector<BSPModel> &models, size_t face_count) {
    std::vector<int32_t> owner(face_count, -1);
    // Models are applied from the last one back, each face taking the first model that
    // reaches it; `next_free` skips runs of faces already taken, so crafted models with
    // huge overlapping ranges cost no more than the faces and models themselves.
    std::vector<uint32_t> next_free(face_count + 1);
    // The extra entry at face_count always points to itself, so a search past the last face still
    // ends.
    for (size_t i = 0; i <= face_count; ++i) {
        next_free[i] = static_cast<uint32_t>(i);
    }
    auto find_free = [&next_free](uint32_t i) {
        uint32_t root = i;
        while (next_free[root] != root) {
            root = next_free[root];
        }
        // Second walk points every entry passed straight at the root, which keeps later searches
        // short.
        while (next_free[i] != root) {
            const uint32_t next = next_free[i];
            next_free[i] = root;
            i = next;
        }
        return root;
    };
    for (size_t m = models.size(); m-- > 0;) {
        const int64_t first = std::max<int64_t>(models[m].firstface, 0);
        // The end comes from the unclipped start, added in 64 bits: first face -2 with 5 faces
        // covers faces 0 to 2.
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(models[m].firstface) + models[m].numfaces,
                                              static_cast<int64_t>(face_count));
        if (first >= end) {
            continue;
        }
        for (uint32_t i = find_free(static_cast<uint32_t>(first)); i < end; i = find_free(i)) {
            owner[i] = static_cast<int32_t>(m);
            next_free[i] = i + 1;
        }
    }
    return owner;
}

bool is_liquid_texture_name(const std::string &name) {
    return name.find("water") != std::string::npos || (!name.empty() && (name[0] == '!' || name[0] == '*'));
}

// One liquid face is enough to mark a model. The world (0) and unowned faces (-1) are skipped, so
// the result holds only positive indices that callers can use on the model table.
std::set<int32_t> find_liquid_models(const std::vector<int32_t> &face_to_model, const std::vector<BSPFace> &faces,
                                     const std::vector<BSPTexInfo> &texinfos,
                                     const std::vector<BSPTextureData> &textures) {
    std::vector<char> liquid_texture(textures.size());
    for (size_t i = 0; i < textures.size(); ++i) {
        liquid_texture[i] = is_liquid_texture_name(textures[i].name);
    }
    std::set<int32_t> liquid_models;
    for (size_t i = 0; i < faces.size(); ++i) {
        const int32_t model = face_to_model[i];
        const int16_t texinfo = faces[i].texinfo;
        if (model <= 0 || texinfo < 0 || static_cast<size_t>(texinfo) >= texinfos.size()) {
            continue;
        }
        const int32_t miptex = texinfos[static_cast<size_t>(texinfo)].miptex;
        if (miptex >= 0 && static_cast<size_t>(miptex) < textures.size() && liquid_texture[static_cast<size_t>(miptex)]) {
            liquid_models.insert(model);
        }
    }
    return liquid_models;
}

// Expects a non-empty value starting with "*". Parsing stops at the first non-digit: "*12x" gives
// 12, and a bare "*" gives 0, which matches no liquid model.
int32_t model_reference_number(const std::string &model_value) {
    size_t pos = 1; // past the "*"
    const size_t end = model_value.size();
    // The white space that a C decimal conversion skips.
    while (pos < end && (model_value[pos] == ' ' || (model_value[pos] >= '\t' && model_value[pos] <= '\r'))) {
        ++pos;
    }
    bool negative = false;
    if (pos < end && (model_value[pos] == '+' || model_value[pos] == '-')) {
        negative = model_value[pos] == '-';
        ++pos;
    }
    // One above the 32-bit maximum, so that "*-2147483648" still parses; the same digits without
    // the minus are turned into -1 after the loop.
    constexpr int64_t LIMIT = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    for (; pos < end && model_value[pos] >= '0' && model_value[pos] <= '9'; ++pos) {
        value = value * 10 + (model_value[pos] - '0');
        if (value > LIMIT) {
            return -1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    return static_cast<int32_t>(value);
}

std::set<int32_t> find_movable_liquid_models(const std::vector<ParsedEntity> &entities,
                                             const std::set<int32_t> &liquid_models) {
    std::set<int32_t> movable;
    for (const ParsedEntity &entity : entities) {
        const auto model = entity.properties.find("model");
        // Only the presence of a targetname counts, even with an empty value.
        if (model == entity.properties.end() || model->second.empty() || model->second[0] != '*' ||
            entity.properties.count("targetname") == 0) {
            continue;
        }
        const int32_t n = model_reference_number(model->second);
        if (liquid_models.count(n) != 0) {
            movable.insert(n);
        }
    }
    return movable;
}

// Lava and slime outrank water on either side. If one side is lava and the other slime, the back
// one is returned, being read last.
int32_t world_liquid_contents(int32_t front, int32_t back) {
    int32_t liquid = 0;
    for (const int32_t contents : {front, back}) {
        if (contents == CONTENTS_LAVA || contents == CONTENTS_SLIME) {
            liquid = contents;
        } else if (contents == CONTENTS_WATER && liquid == 0) {
            liquid = CONTENTS_WATER;
        }
    }
    return liquid;
}

} // namespace tessark
