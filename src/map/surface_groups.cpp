/*
 * Sorts the faces of a group into buckets by texture and lightmap page, and expands an animated
 * texture's name into its ten frame names. The grouping takes two passes over the same face
 * indices, which must be valid for `faces`: the first learns a page for each texture, the second
 * assigns the buckets.
 */
#include "map/surface_groups.h"

namespace tessark {

std::map<TexturePageKey, std::vector<int32_t>>
group_by_texture_and_page(const std::vector<ParsedFace> &faces, const std::vector<int32_t> &group_faces,
                          const FacePackIndex &face_pack_by_index) {
    std::map<std::string, int32_t> tex_page;
    for (const int32_t index : group_faces) {
        const FacePack *pack = face_pack_by_index.find(index);
        if (pack != nullptr && pack->has_lightmap) {
            // The first lit face of a texture wins.
            tex_page.emplace(faces[static_cast<size_t>(index)].texture_name, pack->page);
        }
    }
    // This pass must wait for the first, since an unlit face may come before the lit one whose
    // page it borrows. A lit face keeps its own page: with lit faces on pages 2 and 3, in that
    // order, unlit ones join page 2.
    std::map<TexturePageKey, std::vector<int32_t>> tex_groups;
    for (const int32_t index : group_faces) {
        const std::string &name = faces[static_cast<size_t>(index)].texture_name;
        const FacePack *pack = face_pack_by_index.find(index);
        int32_t page = -1;
        if (pack != nullptr && pack->has_lightmap) {
            page = pack->page;
        } else {
            const auto it = tex_page.find(name);
            if (it != tex_page.end()) {
                page = it->second;
            }
        }
        // Faces are appended in input order, so each bucket keeps the order of `group_faces`.
        tex_groups[TexturePageKey(name, page)].push_back(index);
    }
    return tex_groups;
}

std::vector<std::string> animation_frame_names(const std::string &name) {
    if (name.size() <= 2 || name[0] != '+') {
        return {}; // also an empty base
    }
    const char second = name[1];
    const std::string base = name.substr(2);
    char first = 0;
    if (second >= '0' && second <= '9') {
        first = '0';
    } else if ((second >= 'a' && second <= 'j') || (second >= 'A' && second <= 'J')) {
        // Upper case is accepted but the names come out in lower case: "+Cwall" gives "+awall" to
        // "+jwall", while "+3wall" gives "+0wall" to "+9wall".
        first = 'a';
    } else {
        return {};
    }
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back(std::string("+") + static_cast<char>(first + i) + base);
    }
    return names;
}

} // namespace tessark
