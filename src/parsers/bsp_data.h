#pragma once

#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parsers/bsp_records.h"

namespace tessark {

struct ParsedVertex {
    float pos[3];
    float uv[2];
    float normal[3];
    float lightmap_uv[2];
};

// A face's vertices, read in place from a store that outlives the face (the map's own
// store for parsed faces): one allocation per map instead of one per face.
class VertexRange {
public:
    VertexRange() = default;
    VertexRange(const ParsedVertex *first, size_t count) : first_(first), count_(count) {}

    const ParsedVertex *begin() const { return first_; }
    const ParsedVertex *end() const { return first_ + count_; }
    const ParsedVertex *data() const { return first_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const ParsedVertex &operator[](size_t i) const { return first_[i]; }

private:
    const ParsedVertex *first_ = nullptr;
    size_t count_ = 0;
};

struct ParsedFace {
    std::string texture_name;
    int32_t texture_width;
    int32_t texture_height;
    VertexRange vertices;
    int32_t lightmap_width;
    int32_t lightmap_height;
    int32_t lightmap_offset;
    uint8_t styles[4] = {255, 255, 255, 255};
    int32_t model_index;
    float normal[3] = {0.0f, 0.0f, 0.0f};
    float s_axis[3] = {1.0f, 0.0f, 0.0f};
    float t_axis[3] = {0.0f, 1.0f, 0.0f};
    float s_offset = 0.0f;
    float t_offset = 0.0f;
    int32_t lm_mins_s = 0;
    int32_t lm_mins_t = 0;
    int32_t liquid_contents = 0;
    // For faces of the world with a liquid near them, in front (index 0) and behind (1):
    // the contents of the leaf a probe 2 units off the face's centre reaches (0 when it
    // reaches none), and the liquid that side opens onto: the probe's contents when they
    // are a liquid or, when the probe is in empty space, the first leaf that is not empty
    // along the normal out to 8 units when that is a liquid; else 0. All stay 0 on every
    // other face, since the probes stop early once they know no liquid is near. Collision
    // tells a liquid's surface from a pool's floor with them.
    int32_t side_contents[2] = {0, 0};
    int32_t side_liquids[2] = {0, 0};
};

struct ParsedEntity {
    std::map<std::string, std::string> properties;
};

struct BSPTextureData {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> data;
    bool has_data = false;
};

struct BSPData {
    std::vector<ParsedFace> faces;
    // The vertices of all faces back to back, in face order. Shared, so that a copy of the
    // map keeps its faces' ranges valid.
    std::shared_ptr<const std::vector<ParsedVertex>> face_vertex_store;
    std::vector<ParsedEntity> entities;
    std::vector<BSPTextureData> textures;
    std::vector<uint8_t> lighting;
    std::vector<BSPModel> models;
    std::vector<BSPClipNode> clipnodes;
    std::vector<BSPPlane> planes;
    std::vector<BSPNode> nodes;
    std::vector<BSPLeaf> leafs;
    std::vector<int32_t> raw_to_parsed;
    std::vector<uint8_t> visibility;
    std::vector<uint16_t> marksurfaces;

    // The visibility row of one leaf, one flag per leaf of the map.
    std::vector<bool> decompress_pvs(int leaf_index) const;
};

} // namespace tessark
