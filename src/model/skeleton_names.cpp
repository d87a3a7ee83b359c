/*
 * Gives every bone a non-empty, unique name without ':' or '/', and tests names for "head". Usable
 * names are kept, in bone order, so the first bone with a given name keeps it and later ones get a
 * name made from their index.
 */
#include "model/skeleton_names.h"

#include <unordered_set>

namespace tessark {

namespace {

bool refused_by_skeleton(const std::string &name) {
    return name.empty() || name.find(':') != std::string::npos || name.find('/') != std::string::npos;
}

// Changes only A to Z, so the result does not depend on the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::vector<std::string> skeleton_bone_names(const std::vector<ParsedBone> &bones) {
    std::vector<std::string> names;
    names.reserve(bones.size());
    std::unordered_set<std::string> used;
    used.reserve(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        std::string name = bones[i].name;
        if (refused_by_skeleton(name) || used.count(name) != 0) {
            const std::string fallback = "bone_" + std::to_string(i);
            name = fallback;
            // The fallback may itself be taken: if an earlier bone is called "bone_2", a refused
            // bone 2 becomes "bone_2_2".
            for (size_t k = 2; used.count(name) != 0; ++k) {
                name = fallback + "_" + std::to_string(k);
            }
        }
        // The set has to take its copy before the string is moved into the list.
        used.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

bool names_head(const std::string &name) {
    static const char HEAD[] = "head";
    if (name.size() < 4) {
        return false;
    }
    for (size_t start = 0; start + 4 <= name.size(); ++start) {
        size_t k = 0;
        while (k < 4 && ascii_lower(name[start + k]) == HEAD[k]) {
            ++k;
        }
        if (k == 4) {
            return true;
        }
    }
    return false;
}

} // namespace tessark
