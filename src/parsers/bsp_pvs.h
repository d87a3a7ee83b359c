#pragma once

#include <cstddef>
#include <cstdint>

#include "parsers/bsp_data.h"

namespace tessark {

// Calls emit(leaf) once for every leaf visible from leaf_index, in ascending order: the
// leaves whose flags decompress_pvs sets. Rows are run-length coded (a zero byte is
// followed by a count of zero bytes to skip), and bit k of a row stands for leaf k + 1
// because leaf 0, the outside, has no bit. Decoding never reads outside the
// visibility bytes and allocates nothing, so hot queries can use it directly.
template <typename Emit>
void for_each_visible_leaf(const BSPData &data, int leaf_index, Emit &&emit) {
    const size_t n = data.leafs.size();
    if (leaf_index <= 0 || static_cast<size_t>(leaf_index) >= n) {
        return;
    }
    const int32_t visofs = data.leafs[static_cast<size_t>(leaf_index)].visofs;
    if (visofs < 0) {
        // No row: visibility was not computed for this leaf, so it sees everything.
        for (size_t i = 0; i < n; ++i) {
            emit(static_cast<int>(i));
        }
        return;
    }
    const std::vector<uint8_t> &vis = data.visibility;
    const size_t vis_size = vis.size();
    if (static_cast<size_t>(visofs) >= vis_size) {
        return;
    }

    const size_t own = static_cast<size_t>(leaf_index);
    bool own_emitted = false;
    const size_t num_vis_leafs = n - 1;
    const size_t num_bytes = (num_vis_leafs + 7) / 8;
    size_t read = static_cast<size_t>(visofs);
    size_t byte_idx = 0;
    while (byte_idx < num_bytes && read < vis_size) {
        const uint8_t b = vis[read];
        if (b == 0) {
            ++read;
            if (read >= vis_size) {
                break;
            }
            byte_idx += vis[read];
            ++read;
            continue;
        }
        const size_t base = 8 * byte_idx;
        for (size_t bit = 0; bit < 8 && base + bit < num_vis_leafs; ++bit) {
            if (b & (1u << bit)) {
                const size_t leaf = base + bit + 1;
                if (!own_emitted && leaf >= own) {
                    emit(leaf_index);
                    own_emitted = true;
                    if (leaf == own) {
                        continue;
                    }
                }
                emit(static_cast<int>(leaf));
            }
        }
        ++byte_idx;
        ++read;
    }
    if (!own_emitted) {
        emit(leaf_index);
    }
}

} // namespace tessark
