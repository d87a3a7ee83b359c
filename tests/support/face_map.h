/*
 * Builds small BSP maps in memory for tests that work on faces. The free functions make single
 * records, zero-filled apart from the fields they set, and FaceMap gathers records in one vector
 * per lump. Its add_polygon appends the vertices, edges and surfedges a face needs, while planes,
 * texinfos, nodes and the rest are filled in by the caller. Records refer to each other by index,
 * so the order of each vector matters. At the end build goes through writer, which turns the
 * vectors into lumps and leaves the layout to MapWriter.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "parsers/bsp_records.h"
#include "support/bytes.h"
#include "support/map_writer.h"

namespace facemap {

using testsupport::Bytes;
using Point = std::array<float, 3>;

// One entry of a textures lump. Without pixels the entry holds only its name and size
// (offsets[0] = 0); with them, its mip levels (and, for version 30, a palette) follow.
struct MipTexture {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    // Must hold exactly width x height bytes, because the level offsets are worked out from the
    // size and not from this vector.
    Bytes indices;         // width x height palette indices of level 0; empty = name only
    Bytes palette;         // 768 bytes, version 30 only
    // Zero means "not forced", so a forced offset of 0 cannot be asked for.
    int32_t forced_offset = 0; // non-zero: the directory entry holds this instead
};

// A textures lump: count, directory, then each mip texture. Version 30 adds the colour
// count and the palette behind the four levels.
inline Bytes texture_lump(const std::vector<MipTexture> &textures, int32_t version) {
    Bytes body;
    std::vector<int32_t> offsets;
    // Directory offsets count from the start of the lump, so the count and the directory come
    // before the first body. With two name-only textures the directory ends at 12, and the 40-byte
    // entries start at 12 and 52.
    const size_t directory_size = 4 + 4 * textures.size();
    for (const MipTexture &t : textures) {
        offsets.push_back(t.forced_offset != 0 ? t.forced_offset : static_cast<int32_t>(directory_size + body.size()));
        // A forced entry writes no body, so the textures after it are placed as if it took only
        // its directory slot.
        if (t.forced_offset != 0) {
            continue;
        }
        testsupport::append_name(body, t.name, 16);
        testsupport::append(body, t.width);
        testsupport::append(body, t.height);
        const uint64_t p = static_cast<uint64_t>(t.width) * t.height;
        // 40 is the size of the entry's own header: 16 for the name, 8 for width and height, 16
        // for the four level offsets.
        const uint32_t first = t.indices.empty() ? 0 : 40;
        // Each level has a quarter of the pixels of the one before. A 16 x 16 texture has p = 256
        // and gets offsets 40, 296, 360 and 376.
        const uint32_t level_offsets[4] = {first, first == 0 ? 0 : static_cast<uint32_t>(40 + p),
                                           first == 0 ? 0 : static_cast<uint32_t>(40 + p + p / 4),
                                           first == 0 ? 0 : static_cast<uint32_t>(40 + p + p / 4 + p / 16)};
        for (uint32_t o : level_offsets) {
            testsupport::append(body, o);
        }
        if (t.indices.empty()) {
            continue;
        }
        body.insert(body.end(), t.indices.begin(), t.indices.end());
        // Levels 1 to 3 are all index 0; for 16 x 16 that is 64 + 16 + 4 = 84 bytes. These sizes
        // must match the offsets above, or the palette lands in the wrong place.
        body.insert(body.end(), static_cast<size_t>(p / 4 + p / 16 + p / 64), 0);
        if (version == 30) {
            testsupport::append(body, static_cast<uint16_t>(256));
            Bytes palette = t.palette;
            // Pads a short palette with zeros, or cuts a long one, to 256 colours of 3 bytes, in
            // agreement with the count just written.
            palette.resize(768, 0);
            body.insert(body.end(), palette.begin(), palette.end());
        }
    }
    Bytes out;
    testsupport::append(out, static_cast<int32_t>(textures.size()));
    for (int32_t o : offsets) {
        testsupport::append(out, o);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline tessark::BSPPlane plane(float nx, float ny, float nz, float dist) {
    tessark::BSPPlane p{};
    p.normal[0] = nx;
    p.normal[1] = ny;
    p.normal[2] = nz;
    p.dist = dist;
    return p;
}

// By default s follows x and t follows y, one texel per unit with no shift.
inline tessark::BSPTexInfo texinfo(int32_t miptex, Point s_axis = {1, 0, 0}, float s_offset = 0,
                                   Point t_axis = {0, 1, 0}, float t_offset = 0) {
    tessark::BSPTexInfo ti{};
    for (int k = 0; k < 3; ++k) {
        ti.vecs[0][k] = s_axis[static_cast<size_t>(k)];
        ti.vecs[1][k] = t_axis[static_cast<size_t>(k)];
    }
    ti.vecs[0][3] = s_offset;
    ti.vecs[1][3] = t_offset;
    ti.miptex = miptex;
    return ti;
}

inline tessark::BSPNode node(int32_t planenum, int16_t front, int16_t back) {
    tessark::BSPNode n{};
    n.planenum = planenum;
    n.children[0] = front;
    n.children[1] = back;
    return n;
}

// Node children that are negative name leafs: leaf 0 becomes -1 and leaf 4 becomes -5. The extra 1
// keeps leaf 0 apart from node 0.
inline int16_t leaf_child(int leaf) { return static_cast<int16_t>(-(leaf + 1)); }

inline tessark::BSPLeaf leaf(int32_t contents) {
    tessark::BSPLeaf l{};
    l.contents = contents;
    // -1 means the leaf has no visibility data; the zero left by the initialiser would be a real
    // offset.
    l.visofs = -1;
    return l;
}

inline tessark::BSPModel model(int32_t headnode, int32_t firstface, int32_t numfaces) {
    tessark::BSPModel m{};
    // Only the first head node is set; the others stay 0.
    m.headnode[0] = headnode;
    m.firstface = firstface;
    m.numfaces = numfaces;
    return m;
}

// The records of a small map, with polygons added one face at a time.
struct FaceMap {
    int32_t version = 30;
    std::vector<tessark::BSPVertex> vertexes;
    std::vector<tessark::BSPEdge> edges;
    std::vector<int32_t> surfedges;
    std::vector<tessark::BSPFace> faces;
    std::vector<tessark::BSPTexInfo> texinfos;
    std::vector<tessark::BSPPlane> planes;
    std::vector<tessark::BSPNode> nodes;
    std::vector<tessark::BSPLeaf> leafs;
    std::vector<tessark::BSPModel> models;
    std::vector<MipTexture> textures;
    std::string entity_text;
    Bytes lighting;

    // A face over the given corners, with its own vertices, edges and surfedges.
    tessark::BSPFace &add_polygon(const std::vector<Point> &corners, int16_t texinfo_index, int16_t planenum,
                                  int16_t side = 0, int32_t lightofs = -1) {
        tessark::BSPFace f{};
        f.planenum = planenum;
        f.side = side;
        // Must be read before the loop below adds this face's surfedges.
        f.firstedge = static_cast<int32_t>(surfedges.size());
        f.numedges = static_cast<int16_t>(corners.size());
        f.texinfo = texinfo_index;
        f.styles[0] = 0;
        // 255 marks a light style slot as unused, so the face has style 0 alone.
        f.styles[1] = f.styles[2] = f.styles[3] = 255;
        f.lightofs = lightofs;
        // Edges store 16-bit vertex indices, so a map must stay within 65536 vertices.
        const auto base = static_cast<uint16_t>(vertexes.size());
        for (size_t i = 0; i < corners.size(); ++i) {
            vertexes.push_back({{corners[i][0], corners[i][1], corners[i][2]}});
            tessark::BSPEdge e{};
            e.v[0] = static_cast<uint16_t>(base + i);
            // The modulo closes the outline: four corners with base 8 give edges 8-9, 9-10, 10-11
            // and 11-8.
            e.v[1] = static_cast<uint16_t>(base + (i + 1) % corners.size());
            // Takes the index the edge is about to get, so this has to come before the push. The
            // value is never negative, meaning the edge runs from v[0] to v[1].
            surfedges.push_back(static_cast<int32_t>(edges.size()));
            edges.push_back(e);
        }
        faces.push_back(f);
        // The reference lets a test adjust the face, but the next add_polygon may move the vector
        // and leave it dangling.
        return faces.back();
    }

    // Returns the writer by value, so a test can still force directory entries or add a tail
    // before building.
    testsupport::MapWriter writer() const {
        testsupport::MapWriter w(version);
        w.records(tessark::LUMP_VERTEXES, vertexes)
            .records(tessark::LUMP_EDGES, edges)
            .records(tessark::LUMP_SURFEDGES, surfedges)
            .records(tessark::LUMP_FACES, faces)
            .records(tessark::LUMP_TEXINFO, texinfos)
            .records(tessark::LUMP_PLANES, planes)
            .records(tessark::LUMP_NODES, nodes)
            .records(tessark::LUMP_LEAFS, leafs)
            .records(tessark::LUMP_MODELS, models)
            .lump(tessark::LUMP_LIGHTING, lighting);
        // Without textures the lump stays absent, which differs from a lump that holds a count of
        // zero.
        if (!textures.empty()) {
            w.lump(tessark::LUMP_TEXTURES, texture_lump(textures, version));
        }
        if (!entity_text.empty()) {
            w.entities(entity_text);
        }
        return w;
    }

    Bytes build() const { return writer().build(); }
};

// A square of side `size` in the plane z = `z`, corners counter-clockwise seen from +z.
inline std::vector<Point> square_z(float x0, float y0, float size, float z) {
    return {Point{x0, y0, z}, Point{x0 + size, y0, z}, Point{x0 + size, y0 + size, z}, Point{x0, y0 + size, z}};
}

// A square in the plane x = `x`.
inline std::vector<Point> square_x(float x, float y0, float z0, float size) {
    // The corners run along y first and then z, so they are counter-clockwise seen from +x.
    return {Point{x, y0, z0}, Point{x, y0 + size, z0}, Point{x, y0 + size, z0 + size}, Point{x, y0, z0 + size}};
}

} // namespace facemap
