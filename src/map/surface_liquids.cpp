/*
 * Finds liquid surfaces that are stored twice on one plane, once per orientation, so that one copy
 * can be skipped. find_liquid_twins first sums area and bounds per plane and side, then goes over
 * the faces again and returns those on the negative side of planes whose two sides match. It
 * relies on plane_key giving opposite faces the same key and on face_side telling them apart.
 */
#include "map/surface_liquids.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "map/surface_planes.h"

namespace tessark {

namespace {

// Totals for one plane key, indexed by the result of face_side. A box holds real bounds only once
// `seen` is set for its side.
struct LiquidPlane {
    double area[2] = {0.0, 0.0};
    FaceAABB box[2] = {};
    bool seen[2] = {false, false};
};

void widen(FaceAABB &box, const FaceAABB &more) {
    for (int k = 0; k < 3; ++k) {
        box.mn[k] = std::fmin(box.mn[k], more.mn[k]);
        box.mx[k] = std::fmax(box.mx[k], more.mx[k]);
    }
}

bool is_doubled(const LiquidPlane &plane) {
    if (!plane.seen[0] || !plane.seen[1] || !boxes_overlap(plane.box[0], plane.box[1], 0.5f)) {
        return false;
    }
    const double larger = std::max(plane.area[0], plane.area[1]);
    // The sides may differ by one percent of the larger: 1000 and 995 match, since 5 <= 10, while
    // 1000 and 980 do not. Sums are compared, so the two sides may be cut into different polygons.
    return std::fabs(plane.area[0] - plane.area[1]) <= 0.01 * larger;
}

} // namespace

bool is_liquid_face(const ParsedFace &face, bool ent_is_liquid) {
    return face.vertices.size() > 2 && (ent_is_liquid || is_liquid_texture(face.texture_name));
}

int face_side(const ParsedFace &face) {
    for (int k = 0; k < 3; ++k) {
        // Threshold and axis order must stay the same as in plane_key, or a face's side would no
        // longer agree with the sign its key was flipped by.
        if (std::fabs(face.normal[k]) > 1e-4f) {
            return face.normal[k] < 0.0f ? 1 : 0;
        }
    }
    return 0;
}

double poly_area(const ParsedFace &face) {
    double area = 0.0;
    const VertexRange &v = face.vertices;
    // Each triangle of the fan from vertex 0 adds half its cross product's length. A 64 by 64
    // square gives 2048 + 2048 = 4096. The lengths carry no sign, so the sum is the true area only
    // for a convex polygon.
    for (size_t i = 2; i < v.size(); ++i) {
        float a[3];
        float b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = v[i - 1].pos[k] - v[0].pos[k];
            b[k] = v[i].pos[k] - v[0].pos[k];
        }
        const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const float squared = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        area += 0.5 * std::sqrt(static_cast<double>(squared));
    }
    return area;
}

std::set<int32_t> find_liquid_twins(const std::vector<ParsedFace> &faces, const std::vector<int32_t> &model_faces,
                                    bool ent_is_liquid) {
    std::map<PlaneKey, LiquidPlane> liquid_planes;
    for (const int32_t index : model_faces) {
        const ParsedFace &face = faces[static_cast<size_t>(index)];
        if (!is_liquid_face(face, ent_is_liquid)) {
            continue;
        }
        LiquidPlane &plane = liquid_planes[plane_key(face)];
        const int side = face_side(face);
        plane.area[side] += poly_area(face);
        // The first box is copied rather than widened, because the initial one bounds no face.
        if (!plane.seen[side]) {
            plane.box[side] = face_aabb(face);
            plane.seen[side] = true;
        } else {
            widen(plane.box[side], face_aabb(face));
        }
    }
    // A second pass is needed because a plane can be judged only when all its faces have been
    // summed.
    std::set<int32_t> skip;
    for (const int32_t index : model_faces) {
        const ParsedFace &face = faces[static_cast<size_t>(index)];
        if (!is_liquid_face(face, ent_is_liquid) || face_side(face) != 1) {
            continue;
        }
        const auto it = liquid_planes.find(plane_key(face));
        if (it != liquid_planes.end() && is_doubled(it->second)) {
            skip.insert(index);
        }
    }
    return skip;
}

} // namespace tessark
