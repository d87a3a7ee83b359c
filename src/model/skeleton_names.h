#pragma once

#include <string>
#include <vector>

#include "parsers/mdl_data.h"

namespace tessark {

// The name each bone takes in the skeleton, in bone order. A name the skeleton refuses
// (empty, or holding ":" or "/") becomes "bone_" and the bone index. The skeleton also
// refuses a name it already holds, which would shift every later bone to another index,
// so a repeated name becomes "bone_" and the index too, with "_2", "_3", ... appended in
// the rare case that this is taken as well. The result holds no name twice.
std::vector<std::string> skeleton_bone_names(const std::vector<ParsedBone> &bones);

// True when the name holds "head" in any ASCII letter case.
bool names_head(const std::string &name);

} // namespace tessark
