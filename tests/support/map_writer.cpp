/*
 * Lays out the stored lumps behind a header to give the bytes of a map file. build and offset_of
 * both add up lump sizes in index order, so a change to one layout must be made in the other.
 */
#include "support/map_writer.h"

#include <cstring>

namespace testsupport {

int32_t MapWriter::offset_of(int index) const {
    size_t ofs = sizeof(tessark::BSPHeader);
    // With lumps of 10 and 20 bytes first, index 2 starts at 124 + 30 = 154.
    for (int i = 0; i < index; ++i) {
        ofs += lumps_[static_cast<size_t>(i)].size();
    }
    return static_cast<int32_t>(ofs);
}

Bytes MapWriter::build() const {
    tessark::BSPHeader header{};
    header.version = version_;
    size_t total = sizeof(header) + tail_.size();
    for (const Bytes &b : lumps_) {
        total += b.size();
    }
    // Sized once and filled by copies: growing the vector piecewise trips GCC 12's
    // bounds diagnostics.
    Bytes out(total, 0);
    size_t offset = sizeof(header);
    for (int i = 0; i < tessark::MAX_BSP_LUMPS; ++i) {
        const Bytes &b = lumps_[static_cast<size_t>(i)];
        if (!b.empty()) {
            header.lumps[i].fileofs = static_cast<int32_t>(offset);
            header.lumps[i].filelen = static_cast<int32_t>(b.size());
            std::memcpy(out.data() + offset, b.data(), b.size());
            offset += b.size();
        }
        // Changes only the directory entry: the lump's bytes stay put and later lumps do not move.
        if (forced_[static_cast<size_t>(i)]) {
            header.lumps[i].fileofs = forced_[static_cast<size_t>(i)]->first;
            header.lumps[i].filelen = forced_[static_cast<size_t>(i)]->second;
        }
    }
    if (!tail_.empty()) {
        std::memcpy(out.data() + offset, tail_.data(), tail_.size());
    }
    // Copied last, since the loop fills in the directory.
    std::memcpy(out.data(), &header, sizeof(header));
    return out;
}

} // namespace testsupport
