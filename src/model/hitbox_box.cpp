#include "model/hitbox_box.h"

#include <cmath>

#include "model/skeleton_names.h"

namespace tessark {

namespace {

// Centre and extent of one range, scaled.
void axis(float lower, float upper, float scale, float &centre, float &size) {
    lower = finite_or_zero(lower);
    upper = finite_or_zero(upper);
    centre = finite_or_zero(scale * (lower + upper) * 0.5f);
    size = finite_or_zero(std::fabs(scale * (upper - lower)));
}

} // namespace

HitboxBox hitbox_box(const ParsedHitbox &hitbox, float scale) {
    HitboxBox box;
    // Engine x from model x, engine y from model z, engine z from minus model y.
    axis(hitbox.bbmin[0], hitbox.bbmax[0], scale, box.centre.x, box.size.x);
    axis(hitbox.bbmin[2], hitbox.bbmax[2], scale, box.centre.y, box.size.y);
    axis(-hitbox.bbmax[1], -hitbox.bbmin[1], scale, box.centre.z, box.size.z);
    return box;
}

int hitbox_group(const ParsedHitbox &hitbox, const std::string &bone_file_name) {
    if (hitbox.group == 0 && names_head(bone_file_name)) {
        return 1;
    }
    return hitbox.group;
}

} // namespace tessark
