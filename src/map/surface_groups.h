#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "map/lightmap_atlas.h"
#include "parsers/bsp_data.h"

namespace tessark {

// (texture name, page index), ordered by name bytewise, then page.
using TexturePageKey = std::pair<std::string, int32_t>;

// The faces of one spatial group by texture and lightmap page. A face without a place on a
// page joins the page of the first lit face of its texture in the group, else page -1.
std::map<TexturePageKey, std::vector<int32_t>>
group_by_texture_and_page(const std::vector<ParsedFace> &faces, const std::vector<int32_t> &group_faces,
                          const FacePackIndex &face_pack_by_index);

// The frame names of an animated texture ("+0name" to "+9name", or "+aname" to "+jname"),
// always from the first frame; empty for a name that is no frame of a series.
std::vector<std::string> animation_frame_names(const std::string &name);

} // namespace tessark
