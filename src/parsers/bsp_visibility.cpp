/*
 * Expands one leaf's visibility row into a flag per leaf; an index of zero or out of range leaves
 * every flag false.
 */
#include "parsers/bsp_data.h"
#include "parsers/bsp_pvs.h"

namespace tessark {

std::vector<bool> BSPData::decompress_pvs(int leaf_index) const {
    std::vector<bool> flags(leafs.size(), false);
    for_each_visible_leaf(*this, leaf_index, [&flags](int leaf) { flags[static_cast<size_t>(leaf)] = true; });
    return flags;
}

} // namespace tessark
