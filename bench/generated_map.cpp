/*
 * Builds a complete version-30 map file in memory from a grid shape, without randomness, so the
 * same shape gives the same bytes. A Builder collects one array per lump in build(), and file()
 * then packs those arrays behind a header. Records refer to each other by index, which fixes the
 * order of the work: planes come before the faces and nodes that name them, leafs before their
 * visibility rows, and nodes before the clipnodes copied from them.
 */
#include "generated_map.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "parsers/bsp_records.h"

namespace tessarkbench {

namespace {

using namespace tessark;
using Bytes = std::vector<uint8_t>;

constexpr float CELL = 64.0f;
constexpr float HEIGHT = 128.0f;

// Copies the value's bytes as they lie in memory, so T must be trivially copyable and numbers keep
// the byte order of the host.
template <typename T>
void append(Bytes &out, const T &value) {
    const auto *p = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

template <typename T>
Bytes bytes_of(const std::vector<T> &records) {
    Bytes out(records.size() * sizeof(T));
    // data() of an empty vector may be null, which memcpy does not accept even for zero bytes.
    if (!records.empty()) {
        std::memcpy(out.data(), records.data(), out.size());
    }
    return out;
}

struct Builder {
    // Held by reference, so the shape must outlive the builder. In generate_map it does, even for
    // the default argument, which lives until the call's full expression ends.
    const GeneratedMapShape &shape;
    std::vector<BSPPlane> planes;
    std::vector<BSPVertex> vertexes;
    std::vector<BSPEdge> edges;
    std::vector<int32_t> surfedges;
    std::vector<BSPFace> faces;
    std::vector<BSPTexInfo> texinfos;
    std::vector<BSPNode> nodes;
    std::vector<BSPClipNode> clipnodes;
    std::vector<BSPLeaf> leafs;
    std::vector<uint16_t> marksurfaces;
    std::vector<BSPModel> models;
    Bytes lighting;
    Bytes visibility;
    Bytes textures;
    std::string entities;

    explicit Builder(const GeneratedMapShape &s) : shape(s) {}

    int32_t add_plane(float nx, float ny, float nz, float dist, int32_t type) {
        BSPPlane p{};
        p.normal[0] = nx;
        p.normal[1] = ny;
        p.normal[2] = nz;
        p.dist = dist;
        p.type = type;
        planes.push_back(p);
        return static_cast<int32_t>(planes.size() - 1);
    }

    // Gives the index that the vertex loops in build() assign: level outermost, then y, then x,
    // with one more corner than cells along each axis. For 80 x 50 cells, vertex_at(1, 2, 1) is (1
    // * 51 + 2) * 81 + 1 = 4294. Both loops and formula must change together, and the total (8262
    // here) must fit 16 bits.
    uint16_t vertex_at(int x, int y, int level) const {
        return static_cast<uint16_t>((level * (shape.cells_y + 1) + y) * (shape.cells_x + 1) + x);
    }

    // Appends a face with edges and light samples of its own; nothing is shared with neighbouring
    // faces. firstedge and lightofs are the array sizes before the pushes, so they point at this
    // face's first entry.
    void add_face(const std::vector<uint16_t> &corners, int32_t planenum, int16_t side, int16_t texinfo,
                  int luxels) {
        BSPFace f{};
        f.planenum = static_cast<int16_t>(planenum);
        f.side = side;
        f.firstedge = static_cast<int32_t>(surfedges.size());
        f.numedges = static_cast<int16_t>(corners.size());
        f.texinfo = texinfo;
        f.styles[0] = 0;
        // 255 marks a light style slot as unused, so the face has a single lightmap, of style 0.
        f.styles[1] = f.styles[2] = f.styles[3] = 255;
        f.lightofs = static_cast<int32_t>(lighting.size());
        for (size_t i = 0; i < corners.size(); ++i) {
            BSPEdge e{};
            e.v[0] = corners[i];
            // The modulo closes the outline: the last edge of a triangle runs from corner 2 back
            // to corner 0.
            e.v[1] = corners[(i + 1) % corners.size()];
            // A positive surfedge means the edge is walked from v[0] to v[1], which keeps the
            // order of the corners.
            surfedges.push_back(static_cast<int32_t>(edges.size()));
            edges.push_back(e);
        }
        // Three bytes per luxel, one for each colour channel. The values repeat between 64 and
        // 223, so the lighting is neither black nor uniform.
        for (int i = 0; i < 3 * luxels; ++i) {
            lighting.push_back(static_cast<uint8_t>(64 + (i * 7) % 160));
        }
        faces.push_back(f);
    }

    // Splits the cell rectangle [x0, x1) x [y0, y1) in half along its longer side.
    int16_t build_tree(int x0, int x1, int y0, int y1, const std::vector<int32_t> &x_planes,
                       const std::vector<int32_t> &y_planes) {
        // A single cell ends the recursion. Children that are not negative are node indexes, so a
        // leaf is stored as -(leaf + 1); cell (0, 0) is leaf 1, because leaf 0 is the solid one,
        // and comes back as -2.
        if (x1 - x0 == 1 && y1 - y0 == 1) {
            const int leaf = 1 + y0 * shape.cells_x + x0;
            return static_cast<int16_t>(-(leaf + 1));
        }
        const int16_t index = static_cast<int16_t>(nodes.size());
        // Takes the slot before recursing, so a parent precedes its children and the root is node
        // 0. The record is filled in a local and stored by index at the end, because the recursive
        // calls grow the vector and would invalidate a reference into it.
        nodes.push_back(BSPNode{});
        BSPNode n{};
        int16_t front, back;
        if (x1 - x0 >= y1 - y0) {
            // The longer side is at least 2 here, so both halves hold cells. Plane normals point
            // along the positive axis, so the front child is the half with the larger coordinates:
            // 0 to 80 splits at 40, the plane x = 2560, and cells 40 to 79 go in front.
            const int mid = (x0 + x1) / 2;
            n.planenum = x_planes[static_cast<size_t>(mid)];
            front = build_tree(mid, x1, y0, y1, x_planes, y_planes);
            back = build_tree(x0, mid, y0, y1, x_planes, y_planes);
        } else {
            const int mid = (y0 + y1) / 2;
            n.planenum = y_planes[static_cast<size_t>(mid)];
            front = build_tree(x0, x1, mid, y1, x_planes, y_planes);
            back = build_tree(x0, x1, y0, mid, x_planes, y_planes);
        }
        n.children[0] = front;
        n.children[1] = back;
        n.mins[0] = static_cast<int16_t>(x0 * CELL);
        n.mins[1] = static_cast<int16_t>(y0 * CELL);
        n.maxs[0] = static_cast<int16_t>(x1 * CELL);
        n.maxs[1] = static_cast<int16_t>(y1 * CELL);
        n.maxs[2] = static_cast<int16_t>(HEIGHT);
        nodes[static_cast<size_t>(index)] = n;
        return index;
    }

    // Writes the texture lump: a count, one offset per texture, then the textures, all of one
    // size, so each offset can be computed before its data exists. With 60 textures of side 256
    // the directory takes 4 + 240 = 244 bytes and each texture 40 + 87040 + 2 + 768 = 87850, so
    // the second one starts at 88094.
    void build_textures() {
        const uint32_t side = static_cast<uint32_t>(shape.texture_side);
        const uint64_t p = static_cast<uint64_t>(side) * side;
        const uint64_t levels = p + p / 4 + p / 16 + p / 64;
        const size_t count = static_cast<size_t>(shape.textures);
        append(textures, static_cast<int32_t>(count));
        const size_t header = 4 + 4 * count;
        const size_t one = 40 + static_cast<size_t>(levels) + 2 + 768;
        for (size_t i = 0; i < count; ++i) {
            append(textures, static_cast<int32_t>(header + i * one));
        }
        for (size_t i = 0; i < count; ++i) {
            char name[16] = {};
            // Every tenth texture gets a name starting with '{', the mark of a transparent
            // texture, so both kinds occur in the map.
            const std::string n = (i % 10 == 9 ? "{grate" : "wall") + std::to_string(i);
            // At most 15 characters are copied, which leaves a terminating zero in the 16-byte
            // field.
            std::memcpy(name, n.data(), std::min<size_t>(n.size(), 15));
            textures.insert(textures.end(), name, name + 16);
            append(textures, side);
            append(textures, side);
            // Offsets count from the start of this texture, whose header is 16 bytes of name, 8 of
            // size and 16 of offsets. Each mip level has a quarter of the pixels of the one
            // before: side 256 gives 40, 65576, 81960 and 86056.
            const uint32_t offsets[4] = {40, static_cast<uint32_t>(40 + p), static_cast<uint32_t>(40 + p + p / 4),
                                         static_cast<uint32_t>(40 + p + p / 4 + p / 16)};
            for (uint32_t o : offsets) {
                append(textures, o);
            }
            for (uint64_t k = 0; k < levels; ++k) {
                textures.push_back(static_cast<uint8_t>((k * 31 + i * 17 + (k >> 8) * 3) & 0xFF));
            }
            // The palette follows the last mip level: a 16-bit colour count, then 256 colours of
            // three bytes.
            append(textures, static_cast<uint16_t>(256));
            for (int c = 0; c < 768; ++c) {
                textures.push_back(static_cast<uint8_t>((c * 13 + i) & 0xFF));
            }
        }
    }

    // Each leaf sees the leaves whose index lies within a window around its own; the
    // rest of its row is runs of zero bytes.
    void build_visibility() {
        // Needs leafs at its full size, since each row's offset is stored in its leaf. For 4000
        // leafs a row is 500 bytes before packing. Leaf 1 sees leafs 1 to 161, which fills bytes 0
        // to 20; the other 479 zero bytes become two pairs, with runs of 255 and 224, so the row
        // packs into 25 bytes.
        const int leaf_count = shape.cells_x * shape.cells_y;
        const int row_bytes = (leaf_count + 7) / 8;
        const int window = 160;
        for (int leaf = 1; leaf <= leaf_count; ++leaf) {
            leafs[static_cast<size_t>(leaf)].visofs = static_cast<int32_t>(visibility.size());
            std::vector<uint8_t> row(static_cast<size_t>(row_bytes), 0);
            for (int other = std::max(1, leaf - window); other <= std::min(leaf_count, leaf + window); ++other) {
                // Leaf 0 has no bit in a row, so leaf 1 is bit 0.
                const int bit = other - 1;
                row[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
            }
            for (size_t i = 0; i < row.size();) {
                if (row[i] != 0) {
                    visibility.push_back(row[i++]);
                    continue;
                }
                size_t run = 0;
                // The run length is stored in one byte, so a run longer than 255 is split into
                // several pairs.
                while (i < row.size() && row[i] == 0 && run < 255) {
                    ++run;
                    ++i;
                }
                visibility.push_back(0);
                visibility.push_back(static_cast<uint8_t>(run));
            }
        }
    }

    void build() {
        const int cx = shape.cells_x, cy = shape.cells_y;
        const int32_t floor_plane = add_plane(0, 0, 1, 0, 2);
        const int32_t ceiling_plane = add_plane(0, 0, 1, HEIGHT, 2);
        std::vector<int32_t> x_planes, y_planes;
        for (int x = 0; x <= cx; ++x) {
            x_planes.push_back(add_plane(1, 0, 0, x * CELL, 0));
        }
        for (int y = 0; y <= cy; ++y) {
            y_planes.push_back(add_plane(0, 1, 0, y * CELL, 1));
        }
        for (int level = 0; level < 2; ++level) {
            for (int y = 0; y <= cy; ++y) {
                for (int x = 0; x <= cx; ++x) {
                    vertexes.push_back(BSPVertex{{x * CELL, y * CELL, level * HEIGHT}});
                }
            }
        }
        // Each texture gets three consecutive texinfos: floor and ceiling, wall across x, wall
        // across y. Texture t therefore starts at 3 * t, which the tex, tex + 1 and tex + 2 of the
        // faces below rely on.
        for (int t = 0; t < shape.textures; ++t) {
            const float scale = 1.0f + static_cast<float>(t % 3) * 0.5f;
            const float axes[3][2][3] = {{{scale, 0, 0}, {0, scale, 0}},
                                         {{0, scale, 0}, {0, 0, scale}},
                                         {{scale, 0, 0}, {0, 0, scale}}};
            for (const auto &axis : axes) {
                BSPTexInfo ti{};
                for (int k = 0; k < 3; ++k) {
                    ti.vecs[0][k] = axis[0][k];
                    ti.vecs[1][k] = axis[1][k];
                }
                ti.miptex = t;
                texinfos.push_back(ti);
            }
        }

        // One leaf more than there are cells: leaf 0 is the shared solid leaf without a visibility
        // row, and cell i is leaf i + 1.
        leafs.assign(static_cast<size_t>(cx * cy + 1), BSPLeaf{});
        leafs[0].contents = CONTENTS_SOLID;
        leafs[0].visofs = -1;
        for (int y = 0; y < cy; ++y) {
            for (int x = 0; x < cx; ++x) {
                const int cell = y * cx + x;
                const bool water = y < 2;
                BSPLeaf &leaf = leafs[static_cast<size_t>(cell + 1)];
                leaf.contents = water ? CONTENTS_WATER : CONTENTS_EMPTY;
                leaf.mins[0] = static_cast<int16_t>(x * CELL);
                leaf.mins[1] = static_cast<int16_t>(y * CELL);
                leaf.maxs[0] = static_cast<int16_t>((x + 1) * CELL);
                leaf.maxs[1] = static_cast<int16_t>((y + 1) * CELL);
                leaf.maxs[2] = static_cast<int16_t>(HEIGHT);
                // Each cell adds exactly six marks and six faces, so the face count at this point
                // is also the index of the cell's first mark.
                leaf.firstmarksurface = static_cast<uint16_t>(faces.size() & 0xFFFF);
                leaf.nummarksurfaces = 6;

                const int16_t tex = static_cast<int16_t>(3 * (cell % shape.textures));
                // Must equal the scale given to this texture's texinfos above, or the number of
                // light samples no longer fits the face's extent in texture units.
                const float scale = 1.0f + static_cast<float>((cell % shape.textures) % 3) * 0.5f;
                // One sample per 16 texture units plus one for the far edge. At scale 1 a floor
                // has 5 * 5 = 25 luxels and a wall 5 * 9 = 45; at scale 1.5 they have 7 * 7 = 49
                // and 7 * 13 = 91.
                const int floor_luxels = static_cast<int>((CELL * scale / 16 + 1) * (CELL * scale / 16 + 1));
                const int wall_luxels = static_cast<int>((CELL * scale / 16 + 1) * (HEIGHT * scale / 16 + 1));
                const uint16_t a = vertex_at(x, y, 0), b = vertex_at(x + 1, y, 0), c = vertex_at(x + 1, y + 1, 0),
                               d = vertex_at(x, y + 1, 0);
                const uint16_t A = vertex_at(x, y, 1), B = vertex_at(x + 1, y, 1), C = vertex_at(x + 1, y + 1, 1),
                               D = vertex_at(x, y + 1, 1);
                // The marks name the six faces about to be added, so this loop must run before the
                // first add_face.
                for (int k = 0; k < 6; ++k) {
                    marksurfaces.push_back(static_cast<uint16_t>((faces.size() + static_cast<size_t>(k)) & 0xFFFF));
                }
                // Each triangle's bounding box is the whole cell, so each one carries the light
                // samples of a full square.
                add_face({a, b, c}, floor_plane, 0, tex, floor_luxels);
                add_face({a, c, d}, floor_plane, 0, tex, floor_luxels);
                // The ceiling plane points up like the floor's, so side 1 flips it to face down
                // into the room, and the corners run in the opposite order to match.
                add_face({A, C, B}, ceiling_plane, 1, tex, floor_luxels);
                add_face({A, D, C}, ceiling_plane, 1, tex, floor_luxels);
                // Only the walls at the low x and low y borders are made, both facing into this
                // cell.
                add_face({a, d, D, A}, x_planes[static_cast<size_t>(x)], 0, static_cast<int16_t>(tex + 1), wall_luxels);
                add_face({a, A, B, b}, y_planes[static_cast<size_t>(y)], 0, static_cast<int16_t>(tex + 2), wall_luxels);
            }
        }
        // The returned root index is not needed: nodes was empty, so the root is node 0, the value
        // the zeroed world model already holds.
        build_tree(0, cx, 0, cy, x_planes, y_planes);
        // Clipnodes mirror the nodes one to one, so node children keep their index. Where a node
        // names a leaf, a clipnode holds contents instead, and here every leaf, water included,
        // turns into empty space.
        for (const BSPNode &n : nodes) {
            BSPClipNode c{};
            c.planenum = n.planenum;
            c.children[0] = n.children[0] >= 0 ? n.children[0] : static_cast<int16_t>(CONTENTS_EMPTY);
            c.children[1] = n.children[1] >= 0 ? n.children[1] : static_cast<int16_t>(CONTENTS_EMPTY);
            clipnodes.push_back(c);
        }
        build_visibility();
        build_textures();

        BSPModel world{};
        world.maxs[0] = cx * CELL;
        world.maxs[1] = cy * CELL;
        world.maxs[2] = HEIGHT;
        // Leaf 0 is not counted among the visible leafs.
        world.visleafs = cx * cy;
        world.numfaces = static_cast<int32_t>(faces.size());
        models.push_back(world);

        entities = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"generated.wad\"\n}\n";
        for (int e = 0; e < shape.entities; ++e) {
            // The multipliers scatter the lights over the grid, and the modulo keeps them inside
            // the world: light 1 stands at 37 53 64, and the height 64 is half of the room's.
            entities += "{\n\"classname\" \"light\"\n\"origin\" \"" + std::to_string((e * 37) % (cx * 64)) + " " +
                        std::to_string((e * 53) % (cy * 64)) + " 64\"\n\"light\" \"300\"\n}\n";
        }
    }

    Bytes file() const {
        Bytes lumps[MAX_BSP_LUMPS];
        lumps[LUMP_ENTITIES] = Bytes(entities.begin(), entities.end());
        lumps[LUMP_PLANES] = bytes_of(planes);
        lumps[LUMP_TEXTURES] = textures;
        lumps[LUMP_VERTEXES] = bytes_of(vertexes);
        lumps[LUMP_VISIBILITY] = visibility;
        lumps[LUMP_NODES] = bytes_of(nodes);
        lumps[LUMP_TEXINFO] = bytes_of(texinfos);
        lumps[LUMP_FACES] = bytes_of(faces);
        lumps[LUMP_LIGHTING] = lighting;
        lumps[LUMP_CLIPNODES] = bytes_of(clipnodes);
        lumps[LUMP_LEAFS] = bytes_of(leafs);
        lumps[LUMP_MARKSURFACES] = bytes_of(marksurfaces);
        lumps[LUMP_EDGES] = bytes_of(edges);
        lumps[LUMP_SURFEDGES] = bytes_of(surfedges);
        lumps[LUMP_MODELS] = bytes_of(models);
        BSPHeader header{};
        header.version = 30;
        Bytes body;
        for (int i = 0; i < MAX_BSP_LUMPS; ++i) {
            // Offsets count from the start of the file, so the header's size is added to the
            // position within the body.
            header.lumps[i].fileofs = static_cast<int32_t>(sizeof(BSPHeader) + body.size());
            header.lumps[i].filelen = static_cast<int32_t>(lumps[i].size());
            body.insert(body.end(), lumps[i].begin(), lumps[i].end());
            // Pads after filelen is recorded, so the length stays exact while the next lump starts
            // on a multiple of four. A body of 10 bytes gets two zeros.
            while (body.size() % 4 != 0) {
                body.push_back(0);
            }
        }
        Bytes out;
        append(out, header);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

} // namespace

std::vector<uint8_t> generate_map(const GeneratedMapShape &shape) {
    Builder builder(shape);
    builder.build();
    return builder.file();
}

} // namespace tessarkbench
