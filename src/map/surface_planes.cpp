/*
 * Gives faces a rounded plane key and a bounding box, and uses both to tell whether a face lies on
 * a world surface. WorldPlaneBoxes::build must run first: it stores key and box pairs sorted by
 * key, and covers then searches that order and compares boxes only within the matching run. The
 * box tests draw on a budget that is shared by the calls to covers until the next build.
 */
#include "map/surface_planes.h"

#include <algorithm>
#include <cmath>

#include "parsers/bsp_parser.h"

namespace tessark {

namespace {

// lroundf is only defined for values that fit; a crafted face may hold anything.
int32_t rounded_key(float value) {
    if (!(value == value)) {
        return 0;
    }
    // Just under the int32_t maximum of 2147483647, so the rounded value fits; infinities are
    // clamped here as well.
    const float limit = 2.0e9f;
    if (value > limit) {
        value = limit;
    } else if (value < -limit) {
        value = -limit;
    }
    return static_cast<int32_t>(std::lroundf(value));
}

} // namespace

bool is_liquid_texture(const std::string &name) { return !name.empty() && (name[0] == '!' || name[0] == '*'); }

FaceAABB face_aabb(const ParsedFace &face) {
    // Starts inverted so that the first vertex sets both ends. A face without vertices keeps the
    // inverted box, which overlaps no ordinary box.
    FaceAABB box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (const ParsedVertex &v : face.vertices) {
        for (int k = 0; k < 3; ++k) {
            box.mn[k] = std::fmin(box.mn[k], v.pos[k]);
            box.mx[k] = std::fmax(box.mx[k], v.pos[k]);
        }
    }
    return box;
}

bool boxes_overlap(const FaceAABB &a, const FaceAABB &b, float tolerance) {
    for (int k = 0; k < 3; ++k) {
        // The negated form makes a NaN bound count as no overlap.
        if (!(a.mn[k] <= b.mx[k] + tolerance && a.mx[k] >= b.mn[k] - tolerance)) {
            return false;
        }
    }
    return true;
}

bool boxes_share_area(const FaceAABB &a, const FaceAABB &b, float tolerance) {
    int wide = 0;
    for (int k = 0; k < 3; ++k) {
        // Counts the axes on which the common stretch is longer than the tolerance. Floor tiles
        // spanning x 0 to 64 and 64 to 128 share only their y extent, so they count one axis and
        // merely touch.
        wide += std::fmin(a.mx[k], b.mx[k]) - std::fmax(a.mn[k], b.mn[k]) > tolerance ? 1 : 0;
    }
    return wide >= 2;
}

PlaneKey plane_key(const ParsedFace &face) {
    const float *n = face.normal;
    float d = 0.0f;
    if (!face.vertices.empty()) {
        const float *p = face.vertices[0].pos;
        d = n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
    }
    // Flipping by the first clearly non-zero component gives both orientations one key. At z = 64,
    // normal (0, 0, -1) has d = -64 and s = -1, which yields (0, 0, 100, 128), the same as for (0,
    // 0, 1).
    float s = 1.0f;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(n[k]) > 1e-4f) {
            s = n[k] < 0.0f ? -1.0f : 1.0f;
            break;
        }
    }
    // Normals are keyed in hundredths and distances in half units, so small numeric differences
    // usually fall on the same key.
    return PlaneKey{rounded_key(n[0] * s * 100.0f), rounded_key(n[1] * s * 100.0f), rounded_key(n[2] * s * 100.0f),
                    rounded_key(d * s * 2.0f)};
}

void WorldPlaneBoxes::build(const std::vector<ParsedFace> &faces) {
    boxes_.clear();
    tests_left_ = BOX_TEST_BUDGET;
    for (const ParsedFace &face : faces) {
        // Liquid and sky faces are left out, so lying on one of them does not make a face covered.
        if (face.model_index != 0 || face.vertices.empty() || is_liquid_texture(face.texture_name) ||
            is_sky_texture(face.texture_name)) {
            continue;
        }
        boxes_.emplace_back(plane_key(face), face_aabb(face));
    }
    // The binary search in covers needs this order; the stable sort keeps faces with equal keys in
    // stored order.
    std::stable_sort(boxes_.begin(), boxes_.end(),
                     [](const std::pair<PlaneKey, FaceAABB> &a, const std::pair<PlaneKey, FaceAABB> &b) {
                         return a.first < b.first;
                     });
}

bool WorldPlaneBoxes::covers(const ParsedFace &face) {
    const PlaneKey key = plane_key(face);
    auto it = std::lower_bound(boxes_.begin(), boxes_.end(), key,
                               [](const std::pair<PlaneKey, FaceAABB> &entry, const PlaneKey &k) { return entry.first < k; });
    if (it == boxes_.end() || it->first != key) {
        return false;
    }
    const FaceAABB box = face_aabb(face);
    for (; it != boxes_.end() && it->first == key; ++it) {
        // An exhausted budget answers "not covered", so the result for a face can depend on how
        // many tests earlier calls used.
        if (tests_left_ == 0) {
            return false;
        }
        --tests_left_;
        if (boxes_overlap(box, it->second, 0.5f) && boxes_share_area(box, it->second, 0.5f)) {
            return true;
        }
    }
    return false;
}

} // namespace tessark
