/*
 * Gives the raw bytes of a map file their types. BSPParser::parse reads a BSPHeader from the start
 * of the file, picks a directory entry with a LUMP_ constant, and copies that lump as an array
 * whose length is filelen / sizeof(record). The records refer to each other by index or byte
 * offset, so code that follows such a link checks its range first. The contents constants classify
 * the leaf where a tree walk ends.
 */
#pragma once

#include <cstdint>

namespace tessark {

// Map records exactly as they lie in the file (little-endian, naturally aligned, no
// padding), so whole lumps are copied in one block.

enum BSPLumpType {
    LUMP_ENTITIES = 0,
    LUMP_PLANES = 1,
    LUMP_TEXTURES = 2,
    LUMP_VERTEXES = 3,
    LUMP_VISIBILITY = 4,
    LUMP_NODES = 5,
    LUMP_TEXINFO = 6,
    LUMP_FACES = 7,
    LUMP_LIGHTING = 8,
    LUMP_CLIPNODES = 9,
    LUMP_LEAFS = 10,
    LUMP_MARKSURFACES = 11,
    LUMP_EDGES = 12,
    LUMP_SURFEDGES = 13,
    LUMP_MODELS = 14,
};

constexpr int MAX_BSP_LUMPS = 15;

struct BSPLump {
    int32_t fileofs;
    int32_t filelen;
};

struct BSPHeader {
    int32_t version;
    BSPLump lumps[MAX_BSP_LUMPS];
};

struct BSPVertex {
    float point[3];
};

struct BSPPlane {
    float normal[3];
    float dist;
    int32_t type;
};

struct BSPEdge {
    uint16_t v[2];
};

struct BSPFace {
    int16_t planenum;
    int16_t side;
    int32_t firstedge;
    int16_t numedges;
    int16_t texinfo;
    uint8_t styles[4];
    int32_t lightofs;
};

struct BSPTexInfo {
    float vecs[2][4];
    int32_t miptex;
    int32_t flags;
};

struct BSPModel {
    float mins[3];
    float maxs[3];
    float origin[3];
    int32_t headnode[4];
    int32_t visleafs;
    int32_t firstface;
    int32_t numfaces;
};

struct BSPNode {
    int32_t planenum;
    // A value >= 0 is a node index; a negative c names leaf -(c + 1), so -1 is leaf 0 and -3 is
    // leaf 2.
    int16_t children[2];
    int16_t mins[3];
    int16_t maxs[3];
    uint16_t firstface;
    uint16_t numfaces;
};

struct BSPClipNode {
    int32_t planenum;
    int16_t children[2];
};

struct BSPLeaf {
    int32_t contents;
    // Byte offset of this leaf's row in the visibility lump; negative means no row, and every leaf
    // counts as visible.
    int32_t visofs;
    int16_t mins[3];
    int16_t maxs[3];
    uint16_t firstmarksurface;
    uint16_t nummarksurfaces;
    uint8_t ambient_level[4];
};

struct BSPMipTex {
    // Not null-terminated when all 16 bytes are used, so reads must be bounded.
    char name[16];
    uint32_t width;
    uint32_t height;
    // Counted from the start of this header, not of the lump; offsets[0] == 0 means no pixels are
    // stored here.
    uint32_t offsets[4];
};

// A size change would shift every record after the first in a block copy, so it must stop the
// build.
static_assert(sizeof(BSPLump) == 8, "lump entry layout");
static_assert(sizeof(BSPHeader) == 124, "header layout");
static_assert(sizeof(BSPVertex) == 12, "vertex layout");
static_assert(sizeof(BSPPlane) == 20, "plane layout");
static_assert(sizeof(BSPEdge) == 4, "edge layout");
static_assert(sizeof(BSPFace) == 20, "face layout");
static_assert(sizeof(BSPTexInfo) == 40, "texinfo layout");
static_assert(sizeof(BSPModel) == 64, "model layout");
static_assert(sizeof(BSPNode) == 24, "node layout");
static_assert(sizeof(BSPClipNode) == 8, "clip node layout");
static_assert(sizeof(BSPLeaf) == 28, "leaf layout");
static_assert(sizeof(BSPMipTex) == 40, "mip texture header layout");

// Leaf contents values.
constexpr int32_t CONTENTS_EMPTY = -1;
constexpr int32_t CONTENTS_SOLID = -2;
constexpr int32_t CONTENTS_WATER = -3;
constexpr int32_t CONTENTS_SLIME = -4;
constexpr int32_t CONTENTS_LAVA = -5;

// Water, slime or lava: the contents a player swims in.
constexpr bool is_liquid_contents(int32_t contents) {
    return contents == CONTENTS_WATER || contents == CONTENTS_SLIME || contents == CONTENTS_LAVA;
}

} // namespace tessark
