#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "parsers/bsp_data.h"
#include "parsers/bsp_records.h"

namespace tessark {

// Texture-name classes, compared without regard to ASCII case. Tool textures (empty,
// "aaa...", clip, null, origin, bevel, hint, skip) are never drawn; sky names begin with
// "sky"; the invisible wall is "{blue".
bool is_tool_texture(const std::string &name);
bool is_sky_texture(const std::string &name);
bool is_invisible_wall_texture(const std::string &name);

// Reads a map file of version 30 or 29 (or a reduced map blob) into one BSPData. A
// reader is parsed once and then only read; every load makes a new one.
class BSPParser {
public:
    BSPParser() = default;

    // False only when the header is refused (too short, or an unknown version). Lumps
    // that fail their bounds check are treated as absent.
    bool parse(const uint8_t *data, size_t size);

    const BSPData &get_data() const { return bsp_data; }

private:
    void parse_textures(const uint8_t *data, size_t size);
    void parse_entities(const uint8_t *data, size_t size);
    void parse_faces(const uint8_t *data, size_t size);

    BSPHeader header{};
    bool is_quake = false;
    std::vector<BSPVertex> vertexes;
    std::vector<BSPPlane> planes;
    std::vector<BSPEdge> edges;
    std::vector<int32_t> surfedges;
    std::vector<BSPFace> raw_faces;
    std::vector<BSPTexInfo> texinfos;
    std::vector<BSPModel> raw_models;
    std::vector<BSPClipNode> clipnodes;
    std::vector<BSPNode> nodes;
    std::vector<BSPLeaf> leafs;
    BSPData bsp_data;
};

} // namespace tessark
