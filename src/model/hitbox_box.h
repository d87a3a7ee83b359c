#pragma once

#include <string>

#include "model/model_math.h"
#include "parsers/mdl_data.h"

namespace tessark {

// A hitbox as an engine-space box in its bone's frame.
struct HitboxBox {
    Vec3f centre;
    Vec3f size; // never negative
};

// The box of `bbmin` to `bbmax` in engine axes, scaled. A stored corner pair that is the
// wrong way round on some axis (or a negative scale) still describes the same box, so the
// size is taken whatever the order of the corners: the engine refuses a negative size and
// would otherwise keep its default unit box. A corner value that is not finite reads as
// 0, and a centre or size that overflows is 0.
HitboxBox hitbox_box(const ParsedHitbox &hitbox, float scale);

// The hitbox's group: as stored, except that group 0 on a bone whose file name holds
// "head" (in any ASCII case) is group 1.
int hitbox_group(const ParsedHitbox &hitbox, const std::string &bone_file_name);

} // namespace tessark
