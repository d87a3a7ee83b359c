/*
 * Packs selected lumps of a parsed map behind a BSPHeader in one flat buffer. Both functions must
 * cover the same lumps, since a lump added to the writer alone would run past a buffer sized by
 * reduced_blob_size.
 */
#include "map/map_blob.h"

#include <cstring>

namespace tessark {

namespace {

constexpr int32_t BLOB_VERSION = 30;

// Records are copied byte for byte, so T has to be laid out exactly as the map file stores it.
template <typename T>
size_t byte_length(const std::vector<T> &records) {
    return records.size() * sizeof(T);
}

} // namespace

size_t reduced_blob_size(const BSPData &data) {
    if (data.nodes.empty() || data.leafs.empty()) {
        return 0;
    }
    return sizeof(BSPHeader) + byte_length(data.planes) + data.visibility.size() + byte_length(data.nodes) +
           byte_length(data.clipnodes) + byte_length(data.leafs) + byte_length(data.models);
}

void write_reduced_blob(const BSPData &data, uint8_t *out) {
    BSPHeader header{};
    header.version = BLOB_VERSION;
    size_t offset = sizeof(BSPHeader);

    // Lumps go back to back without padding; an empty one keeps offset and length 0.
    auto write_lump = [&](BSPLumpType lump, const void *src, size_t len) {
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // length 0.
        if (len == 0) {
            return;
        }
        header.lumps[lump].fileofs = static_cast<int32_t>(offset);
        header.lumps[lump].filelen = static_cast<int32_t>(len);
        std::memcpy(out + offset, src, len);
        offset += len;
    };
    write_lump(LUMP_PLANES, data.planes.data(), byte_length(data.planes));
    write_lump(LUMP_VISIBILITY, data.visibility.data(), data.visibility.size());
    write_lump(LUMP_NODES, data.nodes.data(), byte_length(data.nodes));
    write_lump(LUMP_CLIPNODES, data.clipnodes.data(), byte_length(data.clipnodes));
    write_lump(LUMP_LEAFS, data.leafs.data(), byte_length(data.leafs));
    write_lump(LUMP_MODELS, data.models.data(), byte_length(data.models));
    // The header goes in last because the lump offsets are known only now.
    std::memcpy(out, &header, sizeof(header));
}

} // namespace tessark
