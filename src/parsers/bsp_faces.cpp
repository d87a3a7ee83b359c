#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "parsers/bsp_lightmap_extents.h"
#include "parsers/bsp_liquids.h"
#include "parsers/bsp_parser.h"
#include "parsers/bsp_tree_walk.h"

namespace tessark {

namespace {

// Node-walk work allowed for the liquid probes of one map: a fixed floor plus an amount
// per face far above what real maps need (a probe of a real tree takes a few dozen
// steps, and a world face makes six), so that a crafted map with many liquid models, or
// trees built as long chains, cannot make the parse run for minutes.
constexpr uint64_t PROBE_WORK_FLOOR = uint64_t(1) << 22;
constexpr uint64_t PROBE_WORK_PER_FACE = 768;

// How far off a face its liquid probes look, in source units.
constexpr float PROBE_DISTANCE = 2.0f;

// How far off a face open space is followed to a liquid. Maps lay thin non-solid sheets
// (animated water, foam) a few units above a liquid's top: the probes find open air on
// both sides of such a sheet, yet a player who steps on it is in the liquid a moment
// later. Farther than this a face is a floor over the liquid.
constexpr float SURFACE_REACH = 8.0f;
// Liquid walks look for a liquid at these steps out to the reach, so any liquid layer at
// least that thick is found; the few faces found are then walked in full at finer steps.
constexpr float SEARCH_STEP = 3.0f;
constexpr float WALK_STEP = 1.0f;
constexpr int SEARCH_PROBES = static_cast<int>((SURFACE_REACH - PROBE_DISTANCE) / SEARCH_STEP) + 1;
constexpr int WALK_SAMPLES = static_cast<int>((SURFACE_REACH - PROBE_DISTANCE) / WALK_STEP) + 1;
// Probe points of one world face: SEARCH_PROBES in front, nearest first, then as many behind.
constexpr size_t WORLD_PROBES = 2 * SEARCH_PROBES;

float dot3(const float a[3], const float b[3]) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

// What the first pass learnt about a raw face.
enum class FaceState : uint8_t {
    Dropped,       // a bad index or a tool face of the world: not kept, not counted
    Kept,          // every vertex resolved
    BrokenWalk,    // a later vertex did not resolve: dropped unless culled first
    Culled,        // an internal liquid face
};

// Appends the indices of a face's vertices in surfedge order, up to the first one that
// does not resolve. Returns true when all of them resolved.
bool walk_face_vertices(const BSPFace &face, const std::vector<int32_t> &surfedges,
                        const std::vector<BSPEdge> &edges, size_t vertex_count, std::vector<uint32_t> &out) {
    for (int32_t e = 0; e < face.numedges; ++e) {
        const int64_t position = static_cast<int64_t>(face.firstedge) + e;
        if (position < 0 || static_cast<uint64_t>(position) >= surfedges.size()) {
            return false;
        }
        const int32_t se = surfedges[static_cast<size_t>(position)];
        const int64_t edge_index = se < 0 ? -static_cast<int64_t>(se) : se;
        if (static_cast<uint64_t>(edge_index) >= edges.size()) {
            return false;
        }
        const BSPEdge &edge = edges[static_cast<size_t>(edge_index)];
        const uint16_t vertex = se < 0 ? edge.v[1] : edge.v[0];
        if (vertex >= vertex_count) {
            return false;
        }
        out.push_back(vertex);
    }
    return true;
}

void face_normal(const BSPFace &face, const BSPPlane &plane, float normal[3]) {
    for (int k = 0; k < 3; ++k) {
        normal[k] = face.side != 0 ? -plane.normal[k] : plane.normal[k];
    }
}

// The point `distance` off a face along its normal (sign +1) or against it (-1).
void probe_point(const float centre[3], const float normal[3], float sign, float out[3],
                 float distance = PROBE_DISTANCE) {
    const float off = distance * sign;
    for (int k = 0; k < 3; ++k) {
        out[k] = centre[k] + off * normal[k];
    }
}

// A face of a liquid brush model waiting for its culling test.
struct LiquidBrushProbe {
    size_t face;
    float centre[3];
    float normal[3];
};

} // namespace

// The faces step runs in passes: the first checks every face and gathers the probe
// points of world faces, the second walks all those probes side by side, the third tests
// the faces of liquid brush models, and the last builds the kept faces in file order.
void BSPParser::parse_faces(const uint8_t *, size_t) {
    const size_t face_count = raw_faces.size();
    const std::vector<BSPTextureData> &textures = bsp_data.textures;
    const std::vector<int32_t> face_to_model = assign_faces_to_models(raw_models, face_count);
    bsp_data.raw_to_parsed.assign(face_count, -1);

    const std::set<int32_t> water_model_set = find_liquid_models(face_to_model, raw_faces, texinfos, textures);
    const std::set<int32_t> movable_water_models = find_movable_liquid_models(bsp_data.entities, water_model_set);
    // Liquid models whose internal faces are culled, and which cull the faces of others.
    std::vector<int32_t> culling_models;
    std::vector<char> is_culling_model(raw_models.size(), 0);
    for (const int32_t m : water_model_set) {
        if (movable_water_models.count(m) == 0) {
            culling_models.push_back(m);
            is_culling_model[static_cast<size_t>(m)] = 1;
        }
    }
    std::vector<char> tool_texture(textures.size());
    for (size_t i = 0; i < textures.size(); ++i) {
        tool_texture[i] = is_tool_texture(textures[i].name);
    }

    // Pass 1. A face's vertices are its own surfedges, so all faces together never walk
    // more surfedges than the map has; a crafted map whose faces all claim the same long
    // run of surfedges would otherwise multiply into gigabytes of vertices.
    std::vector<FaceState> state(face_count, FaceState::Dropped);
    std::vector<int8_t> liquid(face_count, 0);
    // Front then back contents, and liquids, of the world faces near a liquid (see ParsedFace).
    std::vector<int32_t> sides(2 * face_count, 0);
    std::vector<int32_t> side_liquids(2 * face_count, 0);
    std::vector<size_t> world_probe_faces;
    std::vector<float> world_probe_centres; // centre, then normal, of each such face
    std::vector<float> world_probe_points;  // WORLD_PROBES points of each such face
    std::vector<LiquidBrushProbe> brush_probes;
    // Pass 1's vertex walks, kept for pass 4: the indices of all faces back to back. The
    // surfedge budget below bounds them, so the vector never grows past this.
    std::vector<uint32_t> face_vertices;
    face_vertices.reserve(surfedges.size());
    std::vector<size_t> first_vertex(face_count + 1, 0);
    uint64_t surfedge_budget = surfedges.size();
    for (size_t f = 0; f < face_count; ++f) {
        const BSPFace &raw = raw_faces[f];
        if (raw.texinfo < 0 || static_cast<size_t>(raw.texinfo) >= texinfos.size()) {
            continue;
        }
        const int32_t miptex = texinfos[static_cast<size_t>(raw.texinfo)].miptex;
        if (miptex < 0 || static_cast<size_t>(miptex) >= textures.size()) {
            continue;
        }
        const int32_t model = face_to_model[f];
        if (model == 0 && tool_texture[static_cast<size_t>(miptex)] != 0) {
            continue;
        }
        // A face without a plane is dropped without probing, so it is never counted.
        if (raw.planenum < 0 || static_cast<size_t>(raw.planenum) >= planes.size()) {
            continue;
        }
        const uint64_t claimed = raw.numedges > 0 ? static_cast<uint64_t>(raw.numedges) : 0;
        if (claimed > surfedge_budget) {
            continue;
        }
        const size_t first = face_vertices.size();
        const bool all_vertices = walk_face_vertices(raw, surfedges, edges, vertexes.size(), face_vertices);
        const size_t walked = face_vertices.size() - first;
        surfedge_budget -= walked + (all_vertices ? 0 : 1); // the positions looked at
        state[f] = all_vertices ? FaceState::Kept : FaceState::BrokenWalk;

        // A broken walk still probes from the vertices it reached.
        const bool world_face = model == 0;
        const bool liquid_brush_face = model > 0 && is_culling_model[static_cast<size_t>(model)] != 0;
        const bool probed = (world_face || liquid_brush_face) && walked > 0;
        float centre[3] = {0.0f, 0.0f, 0.0f};
        if (probed) {
            for (size_t k = first; k < face_vertices.size(); ++k) {
                const float *point = vertexes[face_vertices[k]].point;
                centre[0] += point[0];
                centre[1] += point[1];
                centre[2] += point[2];
            }
            const float n = static_cast<float>(walked);
            for (float &c : centre) {
                c /= n;
            }
        }
        if (all_vertices) {
            first_vertex[f] = first;
            first_vertex[f + 1] = face_vertices.size();
        } else {
            face_vertices.resize(first);
        }
        if (!probed) {
            continue;
        }
        float normal[3];
        face_normal(raw, planes[static_cast<size_t>(raw.planenum)], normal);
        if (world_face) {
            float points[3 * WORLD_PROBES];
            for (int side = 0; side < 2; ++side) {
                for (int k = 0; k < SEARCH_PROBES; ++k) {
                    float *point = points + 3 * (side * SEARCH_PROBES + k);
                    probe_point(centre, normal, side == 0 ? 1.0f : -1.0f, point,
                                PROBE_DISTANCE + SEARCH_STEP * static_cast<float>(k));
                }
            }
            world_probe_faces.push_back(f);
            world_probe_points.insert(world_probe_points.end(), points, points + 3 * WORLD_PROBES);
            world_probe_centres.insert(world_probe_centres.end(), centre, centre + 3);
            world_probe_centres.insert(world_probe_centres.end(), normal, normal + 3);
        } else {
            brush_probes.push_back(LiquidBrushProbe{f, {centre[0], centre[1], centre[2]}, {normal[0], normal[1], normal[2]}});
        }
    }

    BSPTreeWalker walker(nodes, planes, leafs, PROBE_WORK_FLOOR + PROBE_WORK_PER_FACE * face_count);

    // Pass 2: what lies in front of and behind each world face. The liquid walk stops
    // where no liquid can be, so it is cheap for the whole world; the few faces with a
    // liquid near either side are then walked in full, side by side, so that collision
    // can tell a liquid's surface (open space on the other side) from a pool's floor or
    // wall (solid).
    if (!world_probe_faces.empty()) {
        std::vector<int32_t> contents(WORLD_PROBES * world_probe_faces.size());
        walker.liquid_at_each(raw_models[0].headnode[0], world_probe_points.data(), contents.size(),
                              contents.data());
        std::vector<size_t> walked_sides; // 2 * f + side
        std::vector<float> side_points;   // WALK_SAMPLES points of each walked side, nearest first
        for (size_t i = 0; i < world_probe_faces.size(); ++i) {
            const int32_t *probes = contents.data() + WORLD_PROBES * i;
            const size_t f = world_probe_faces[i];
            const int32_t in_front = probes[0];
            const int32_t behind = probes[SEARCH_PROBES];
            liquid[f] = static_cast<int8_t>(world_liquid_contents(in_front, behind));
            if (in_front == CONTENTS_WATER && behind == CONTENTS_WATER) {
                state[f] = FaceState::Culled;
                continue;
            }
            bool near = false;
            for (size_t k = 0; k < WORLD_PROBES; ++k) {
                near = near || is_liquid_contents(probes[k]);
            }
            if (!near) {
                continue;
            }
            const float *centre = world_probe_centres.data() + 6 * i;
            for (int side = 0; side < 2; ++side) {
                const int32_t nearest = probes[side * SEARCH_PROBES];
                if (is_liquid_contents(nearest)) {
                    sides[2 * f + static_cast<size_t>(side)] = nearest;
                    side_liquids[2 * f + static_cast<size_t>(side)] = nearest;
                    continue;
                }
                walked_sides.push_back(2 * f + static_cast<size_t>(side));
                for (int k = 0; k < WALK_SAMPLES; ++k) {
                    float p[3];
                    probe_point(centre, centre + 3, side == 0 ? 1.0f : -1.0f, p,
                                PROBE_DISTANCE + WALK_STEP * static_cast<float>(k));
                    side_points.insert(side_points.end(), p, p + 3);
                }
            }
        }
        std::vector<int32_t> walked(side_points.size() / 3);
        walker.contents_at_each(raw_models[0].headnode[0], side_points.data(), walked.size(), walked.data());
        for (size_t i = 0; i < walked_sides.size(); ++i) {
            const int32_t *samples = walked.data() + i * WALK_SAMPLES;
            sides[walked_sides[i]] = samples[0];
            // The first leaf past open space; 0 where a walk reached no leaf.
            int32_t opens_onto = CONTENTS_EMPTY;
            for (int k = 0; k < WALK_SAMPLES && opens_onto == CONTENTS_EMPTY; ++k) {
                opens_onto = samples[k];
            }
            side_liquids[walked_sides[i]] = is_liquid_contents(opens_onto) ? opens_onto : 0;
        }
    }
    std::vector<float>().swap(world_probe_centres);
    std::vector<size_t>().swap(world_probe_faces);
    std::vector<float>().swap(world_probe_points);

    // Pass 3: a liquid brush face is internal when the other side of it lies in another
    // liquid brush model. A side still inside its own brush tells nothing.
    for (const LiquidBrushProbe &probe : brush_probes) {
        const int32_t model = face_to_model[probe.face];
        const BSPModel &own = raw_models[static_cast<size_t>(model)];
        bool culled = false;
        for (const float sign : {1.0f, -1.0f}) {
            float p[3];
            probe_point(probe.centre, probe.normal, sign, p);
            if (walker.point_in_model(own, p)) {
                continue;
            }
            for (const int32_t other : culling_models) {
                if (other != model && walker.point_in_model(raw_models[static_cast<size_t>(other)], p)) {
                    culled = true;
                    break;
                }
            }
            if (culled) {
                break;
            }
        }
        if (culled) {
            state[probe.face] = FaceState::Culled;
        }
    }

    // Pass 4: the kept faces, in file order, their vertices back to back in one store.
    int32_t water_faces_culled = 0;
    size_t kept = 0;
    size_t kept_vertices = 0;
    for (size_t f = 0; f < face_count; ++f) {
        water_faces_culled += state[f] == FaceState::Culled;
        if (state[f] == FaceState::Kept) {
            ++kept;
            kept_vertices += first_vertex[f + 1] - first_vertex[f];
        }
    }
    std::vector<ParsedFace> &faces = bsp_data.faces;
    faces.reserve(kept);
    std::vector<ParsedVertex> store;
    store.reserve(kept_vertices); // never grows below, so the ranges taken stay valid
    std::vector<float> st; // s and t of the current face's vertices
    for (size_t f = 0; f < face_count; ++f) {
        if (state[f] != FaceState::Kept) {
            continue;
        }
        const BSPFace &raw = raw_faces[f];
        const BSPTexInfo &texinfo = texinfos[static_cast<size_t>(raw.texinfo)];
        const BSPTextureData &texture = textures[static_cast<size_t>(texinfo.miptex)];
        const uint32_t *indices = face_vertices.data() + first_vertex[f];
        const size_t vertex_count = first_vertex[f + 1] - first_vertex[f];

        // Built in place; every field is set below.
        bsp_data.raw_to_parsed[f] = static_cast<int32_t>(faces.size());
        faces.emplace_back();
        ParsedFace &face = faces.back();
        face.model_index = face_to_model[f];
        face.liquid_contents = liquid[f];
        for (size_t side = 0; side < 2; ++side) {
            face.side_contents[side] = sides[2 * f + side];
            face.side_liquids[side] = side_liquids[2 * f + side];
        }
        face.texture_name = texture.name;
        face.texture_width = texture.width == 0 ? 1 : static_cast<int32_t>(std::min<uint32_t>(texture.width, INT32_MAX));
        face.texture_height =
            texture.height == 0 ? 1 : static_cast<int32_t>(std::min<uint32_t>(texture.height, INT32_MAX));
        face.lightmap_offset = lightmap_offset_of(raw.lightofs, is_quake);
        for (int k = 0; k < 4; ++k) {
            face.styles[k] = raw.styles[k];
        }
        face_normal(raw, planes[static_cast<size_t>(raw.planenum)], face.normal);
        for (int k = 0; k < 3; ++k) {
            face.s_axis[k] = texinfo.vecs[0][k];
            face.t_axis[k] = texinfo.vecs[1][k];
        }
        face.s_offset = texinfo.vecs[0][3];
        face.t_offset = texinfo.vecs[1][3];

        const float tex_w = static_cast<float>(face.texture_width);
        const float tex_h = static_cast<float>(face.texture_height);
        float min_s = 1e30f, max_s = -1e30f, min_t = 1e30f, max_t = -1e30f;
        if (st.size() < 2 * vertex_count) {
            st.resize(2 * vertex_count);
        }
        const size_t first = store.size();
        for (size_t k = 0; k < vertex_count; ++k) {
            const float *point = vertexes[indices[k]].point;
            const float s = dot3(point, face.s_axis) + face.s_offset;
            const float t = dot3(point, face.t_axis) + face.t_offset;
            st[2 * k] = s;
            st[2 * k + 1] = t;
            ParsedVertex vertex;
            for (int c = 0; c < 3; ++c) {
                vertex.pos[c] = point[c];
                vertex.normal[c] = face.normal[c];
            }
            vertex.uv[0] = s / tex_w;
            vertex.uv[1] = t / tex_h;
            vertex.lightmap_uv[0] = vertex.lightmap_uv[1] = 0.5f;
            store.push_back(vertex);
            // Comparisons, so that a coordinate that is not a number never becomes an extent.
            if (s < min_s) min_s = s;
            if (s > max_s) max_s = s;
            if (t < min_t) min_t = t;
            if (t > max_t) max_t = t;
        }
        ParsedVertex *written = store.data() + first;
        face.vertices = VertexRange(written, vertex_count);

        // A face without vertices keeps the single-luxel default extents.
        if (vertex_count > 0) {
            const LightmapExtents extents = lightmap_extents(min_s, max_s, min_t, max_t);
            face.lm_mins_s = extents.mins_s;
            face.lm_mins_t = extents.mins_t;
            face.lightmap_width = extents.width;
            face.lightmap_height = extents.height;
            if (!extents.usable) {
                face.lightmap_offset = -1; // and every lightmap_uv stays at the one luxel's centre
            } else {
                const float lm_w = static_cast<float>(face.lightmap_width);
                const float lm_h = static_cast<float>(face.lightmap_height);
                const float lm_s = static_cast<float>(face.lm_mins_s);
                const float lm_t = static_cast<float>(face.lm_mins_t);
                for (size_t k = 0; k < vertex_count; ++k) {
                    written[k].lightmap_uv[0] = ((st[2 * k] / 16.0f - lm_s) + 0.5f) / lm_w;
                    written[k].lightmap_uv[1] = ((st[2 * k + 1] / 16.0f - lm_t) + 0.5f) / lm_h;
                }
            }
        } else {
            face.lm_mins_s = face.lm_mins_t = 0;
            face.lightmap_width = face.lightmap_height = 1;
        }
    }
    // Moving the vector into the shared store keeps its buffer, and with it every range.
    bsp_data.face_vertex_store = std::make_shared<const std::vector<ParsedVertex>>(std::move(store));

    if (water_faces_culled > 0) {
        std::fprintf(stderr, "[BSP] Culled %d internal water faces\n", water_faces_culled);
    }
}

} // namespace tessark
