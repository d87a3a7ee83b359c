#include "map/surface_triangles.h"

namespace tessark {

namespace {

// A liquid face is left out when its twin draws it, or when it lies on a solid world face.
bool hidden_liquid(const ParsedFace &face, int32_t index, const SurfaceRules &rules) {
    if (!rules.water_group) {
        return false;
    }
    // Looked up before the plane test, so a face already hidden here uses none of the limited box
    // tests.
    if (rules.twin_skip != nullptr && rules.twin_skip->count(index) != 0) {
        return true;
    }
    return rules.world_planes != nullptr && rules.world_planes->covers(face);
}

void append_fan(VertexRange piece, const ParsedFace &face, const FacePack *pack, const SurfaceRules &rules,
                const float colour[4], std::vector<SurfaceCorner> &out) {
    const bool has_uv2 = pack != nullptr && pack->has_lightmap && rules.atlas_w > 0 && rules.atlas_h > 0;
    // A face without a lightmap of its own that shares a lit page is pointed at the middle of
    // the page's dark square, where every layer is black, rather than at the page's corner,
    // which is some lit face's luxel. Keeping it in the surface of its texture and page, not
    // in a surface of its own, leaves the meshes and materials of the map as they are.
    const bool dark_uv2 = !has_uv2 && rules.atlas_w > 0 && rules.atlas_h > 0 && rules.dark_x >= 0 && rules.dark_y >= 0;
    for (size_t i = 2; i < piece.size(); ++i) {
        const ParsedVertex *corners[3] = {&piece[0], &piece[i - 1], &piece[i]};
        for (const ParsedVertex *v : corners) {
            SurfaceCorner c;
            for (int k = 0; k < 3; ++k) {
                c.pos[k] = v->pos[k];
                c.normal[k] = v->normal[k];
            }
            c.uv[0] = v->uv[0];
            c.uv[1] = v->uv[1];
            if (has_uv2) {
                c.uv2[0] =
                    (static_cast<float>(face.lightmap_width) * v->lightmap_uv[0] + static_cast<float>(pack->atlas_x)) /
                    static_cast<float>(rules.atlas_w);
                c.uv2[1] =
                    (static_cast<float>(face.lightmap_height) * v->lightmap_uv[1] + static_cast<float>(pack->atlas_y)) /
                    static_cast<float>(rules.atlas_h);
            } else if (dark_uv2) {
                c.uv2[0] = static_cast<float>(rules.dark_x + DARK_BLOCK / 2) / static_cast<float>(rules.atlas_w);
                c.uv2[1] = static_cast<float>(rules.dark_y + DARK_BLOCK / 2) / static_cast<float>(rules.atlas_h);
            } else {
                c.uv2[0] = 0.0f;
                c.uv2[1] = 0.0f;
            }
            for (int k = 0; k < 4; ++k) {
                c.colour[k] = colour[k];
            }
            out.push_back(c);
        }
    }
}

} // namespace

// The half step aims at the middle of one of 64 cells, so style 0 gives 0.0078125 and stays
// distinct from the 0 of a slot without a style, such as 255.
void style_colour(const uint8_t styles[4], float out[4]) {
    for (int k = 0; k < 4; ++k) {
        out[k] = styles[k] <= 63 ? (static_cast<float>(styles[k]) + 0.5f) / 64.0f : 0.0f;
    }
}

std::vector<SurfaceCorner> surface_corners(const std::vector<ParsedFace> &faces, const std::vector<int32_t> &face_list,
                                           const FacePackIndex &face_pack_by_index,
                                           const SurfaceRules &rules, SubdivisionBudget &budget) {
    std::vector<SurfaceCorner> out;
    std::vector<Polygon> pieces;
    for (const int32_t index : face_list) {
        // The index is not checked here: every entry of `face_list` must be a valid position in
        // `faces`.
        const ParsedFace &face = faces[static_cast<size_t>(index)];
        if (face.vertices.size() < 3 || hidden_liquid(face, index, rules)) {
            continue;
        }
        const FacePack *pack = face_pack_by_index.find(index);
        float colour[4];
        style_colour(face.styles, colour);
        if (rules.waves) {
            // The list is reused between faces, and subdividing only appends, so without this the
            // previous face's pieces would be drawn again.
            pieces.clear();
            subdivide_water_polygon(face.vertices, WATER_SUBDIVIDE, pieces, 0, budget);
            for (const Polygon &piece : pieces) {
                append_fan(VertexRange(piece.data(), piece.size()), face, pack, rules, colour, out);
            }
        } else {
            append_fan(face.vertices, face, pack, rules, colour, out);
        }
    }
    return out;
}

} // namespace tessark
