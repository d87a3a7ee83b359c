#include "parsers/bsp_parser.h"

#include <utility>

#include "parsers/parse_utils.h"

namespace tessark {

namespace {

constexpr int32_t BSP_VERSION_30 = 30;
constexpr int32_t BSP_VERSION_29 = 29;

bool lump_inside(const BSPLump &lump, size_t file_size) {
    return lump.fileofs >= 0 && lump.filelen > 0 && range_inside(lump.fileofs, lump.filelen, file_size);
}

// A whole record lump in one block copy; a trailing partial record is ignored.
template <typename T>
std::vector<T> read_lump(const uint8_t *data, size_t file_size, const BSPLump &lump) {
    if (!lump_inside(lump, file_size)) {
        return {};
    }
    return read_arr<T>(data, static_cast<size_t>(lump.fileofs), static_cast<size_t>(lump.filelen) / sizeof(T));
}

} // namespace

bool BSPParser::parse(const uint8_t *data, size_t size) {
    if (data == nullptr || size < sizeof(BSPHeader)) {
        return false;
    }
    header = read_from<BSPHeader>(data);
    if (header.version != BSP_VERSION_30 && header.version != BSP_VERSION_29) {
        return false;
    }
    is_quake = header.version == BSP_VERSION_29;
    const BSPLump *lumps = header.lumps;

    vertexes = read_lump<BSPVertex>(data, size, lumps[LUMP_VERTEXES]);
    planes = read_lump<BSPPlane>(data, size, lumps[LUMP_PLANES]);
    edges = read_lump<BSPEdge>(data, size, lumps[LUMP_EDGES]);
    surfedges = read_lump<int32_t>(data, size, lumps[LUMP_SURFEDGES]);
    raw_faces = read_lump<BSPFace>(data, size, lumps[LUMP_FACES]);
    texinfos = read_lump<BSPTexInfo>(data, size, lumps[LUMP_TEXINFO]);
    raw_models = read_lump<BSPModel>(data, size, lumps[LUMP_MODELS]);
    clipnodes = read_lump<BSPClipNode>(data, size, lumps[LUMP_CLIPNODES]);
    nodes = read_lump<BSPNode>(data, size, lumps[LUMP_NODES]);
    leafs = read_lump<BSPLeaf>(data, size, lumps[LUMP_LEAFS]);

    const BSPLump &light = lumps[LUMP_LIGHTING];
    if (lump_inside(light, size)) {
        const uint8_t *src = data + light.fileofs;
        const size_t len = static_cast<size_t>(light.filelen);
        if (is_quake) {
            // One intensity byte per luxel becomes a grey R, G, B triple, so every
            // consumer reads the same layout for both versions.
            bsp_data.lighting.resize(len * 3);
            uint8_t *dst = bsp_data.lighting.data();
            for (size_t k = 0; k < len; ++k) {
                dst[3 * k] = dst[3 * k + 1] = dst[3 * k + 2] = src[k];
            }
        } else {
            bsp_data.lighting.assign(src, src + len);
        }
    }

    const BSPLump &vis = lumps[LUMP_VISIBILITY];
    if (lump_inside(vis, size)) {
        bsp_data.visibility.assign(data + vis.fileofs, data + vis.fileofs + vis.filelen);
    }

    bsp_data.marksurfaces = read_lump<uint16_t>(data, size, lumps[LUMP_MARKSURFACES]);

    // The faces step reads the decoded textures and the entities.
    parse_textures(data, size);
    parse_entities(data, size);
    parse_faces(data, size);

    // The faces step was the last reader of these; handing them over instead of copying
    // keeps a single copy of each lump in memory.
    bsp_data.models = std::move(raw_models);
    bsp_data.clipnodes = std::move(clipnodes);
    bsp_data.planes = std::move(planes);
    bsp_data.nodes = std::move(nodes);
    bsp_data.leafs = std::move(leafs);
    return true;
}

} // namespace tessark
