/*
 * Converts bone data from the model's axes to the engine's and chains it into one transform per
 * bone. A frame's angles become a quaternion in model axes, then an engine basis, while its
 * position is scaled and swapped into the origin. The world transforms are built in one pass in
 * bone order, which works because effective_parent accepts only earlier bones.
 */
#include "model/bone_transforms.h"

#include <cmath>

namespace tessark {

namespace {

float frame_value(const std::vector<float> &values, size_t index) {
    return index < values.size() ? finite_or_zero(values[index]) : 0.0f;
}

} // namespace

Vec3f model_point(float x, float y, float z, float scale) { return Vec3f{x * scale, z * scale, -y * scale}; }

Vec3f model_direction(float x, float y, float z) { return Vec3f{x, z, -y}; }

// The vector part is swapped like a direction and w is kept, which is valid because the axis
// change is itself a rotation and not a mirroring.
Quatf model_rotation(const Quatf &q) { return Quatf{q.x, q.z, -q.y, q.w}; }

// Angles are in radians and are halved for the quaternion: x = pi / 2 with y and z at 0 gives
// about (0.707, 0, 0, 0.707).
Quatf euler_to_quat(float x, float y, float z) {
    const float cx = std::cos(x * 0.5f), sx = std::sin(x * 0.5f);
    const float cy = std::cos(y * 0.5f), sy = std::sin(y * 0.5f);
    const float cz = std::cos(z * 0.5f), sz = std::sin(z * 0.5f);
    Quatf q;
    q.x = sx * cy * cz - cx * sy * sz;
    q.y = cx * sy * cz + sx * cy * sz;
    q.z = cx * cy * sz - sx * sy * cz;
    q.w = cx * cy * cz + sx * sy * sz;
    return q;
}

int effective_parent(const std::vector<ParsedBone> &bones, size_t bone) {
    if (bone >= bones.size()) {
        return -1;
    }
    const int parent = bones[bone].parent;
    // The sign is tested first, since a negative parent cast to size_t would become a huge number.
    // For bone 3, a parent of 1 is kept while 3 or 5 gives -1.
    if (parent < 0 || static_cast<size_t>(parent) >= bone) {
        return -1;
    }
    return parent;
}

// Lays out three floats per bone, the same layout bone_local_transform indexes with 3 * bone.
ParsedAnimFrame rest_frame(const std::vector<ParsedBone> &bones) {
    ParsedAnimFrame frame;
    frame.bone_pos.reserve(3 * bones.size());
    frame.bone_rot.reserve(3 * bones.size());
    for (const ParsedBone &bone : bones) {
        frame.bone_pos.insert(frame.bone_pos.end(), {bone.pos[0], bone.pos[1], bone.pos[2]});
        frame.bone_rot.insert(frame.bone_rot.end(), {bone.rot[0], bone.rot[1], bone.rot[2]});
    }
    return frame;
}

Xform3f bone_local_transform(const ParsedAnimFrame &frame, size_t bone, float scale) {
    const size_t at = 3 * bone;
    const float p0 = frame_value(frame.bone_pos, at), p1 = frame_value(frame.bone_pos, at + 1),
                p2 = frame_value(frame.bone_pos, at + 2);
    const float r0 = frame_value(frame.bone_rot, at), r1 = frame_value(frame.bone_rot, at + 1),
                r2 = frame_value(frame.bone_rot, at + 2);
    Xform3f local;
    // The angles must be combined in model axes before the swap, because the rotation order is
    // defined about those axes.
    local.basis = basis_from_quat(model_rotation(euler_to_quat(r0, r1, r2)));
    local.origin = finite_or_zero(model_point(p0, p1, p2, scale));
    return local;
}

std::vector<Xform3f> bone_world_transforms(const std::vector<ParsedBone> &bones, const ParsedAnimFrame &frame,
                                           float scale) {
    std::vector<Xform3f> world(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        const Xform3f local = bone_local_transform(frame, i, scale);
        const int parent = effective_parent(bones, i);
        // The parent's index is lower than i, so its entry in `world` is already complete.
        world[i] = parent < 0 ? local : compose(world[static_cast<size_t>(parent)], local);
        // Cleaned at each bone, so that an overflow is not handed on to the children.
        world[i].origin = finite_or_zero(world[i].origin);
    }
    return world;
}

} // namespace tessark
