#pragma once

#include <cstddef>
#include <vector>

#include "model/model_math.h"
#include "parsers/mdl_data.h"

namespace tessark {

// Model files are z-up in model units, the engine y-up: a point (x, y, z) becomes
// (x s, z s, -y s), a direction (x, z, -y) and a rotation quaternion (x, z, -y, w).
Vec3f model_point(float x, float y, float z, float scale);
Vec3f model_direction(float x, float y, float z);
Quatf model_rotation(const Quatf &q);

// The rotation Rz(z) Ry(y) Rx(x) about the fixed model axes, as a quaternion in model axes.
Quatf euler_to_quat(float x, float y, float z);

// The parent a bone is built under: its stored parent when that names an earlier bone,
// otherwise -1 (a root). Parents always come before their children in a well-formed model;
// a parent that is missing, the bone itself or a later bone would leave the world
// transforms depending on bones not yet computed and could close a cycle, so such a bone
// is a root both in the skeleton and for every world transform.
int effective_parent(const std::vector<ParsedBone> &bones, size_t bone);

// A frame holding every bone's rest position and rotation.
ParsedAnimFrame rest_frame(const std::vector<ParsedBone> &bones);

// The bone's transform relative to its parent in engine space. A frame too short for the
// bone (the reader never makes one) reads zeros for what it lacks. A value of the frame
// that is not finite reads as 0 too, and so does an origin component that the scale makes
// non-finite: the basis is always a rotation and the origin always finite.
Xform3f bone_local_transform(const ParsedAnimFrame &frame, size_t bone, float scale);

// Every bone's transform in model space, in bone order; an origin component that
// overflows along the chain of parents is 0.
std::vector<Xform3f> bone_world_transforms(const std::vector<ParsedBone> &bones, const ParsedAnimFrame &frame,
                                           float scale);

} // namespace tessark
