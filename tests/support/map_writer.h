#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parsers/bsp_records.h"
#include "support/bytes.h"

namespace testsupport {

// Assembles a map file from a version and any lumps of raw records. Lumps are laid out
// back to back after the 124-byte header in lump order; absent lumps get offset and
// length 0. Directory entries can be forced to any value to craft broken files.
class MapWriter {
public:
    explicit MapWriter(int32_t version = 30) : version_(version) {}

    MapWriter &lump(int index, Bytes bytes) {
        lumps_[static_cast<size_t>(index)] = std::move(bytes);
        return *this;
    }

    template <typename T>
    MapWriter &records(int index, const std::vector<T> &recs) {
        return lump(index, bytes_of(recs));
    }

    MapWriter &entities(const std::string &text) {
        Bytes b(text.begin(), text.end());
        return lump(tessark::LUMP_ENTITIES, std::move(b));
    }

    // Overrides the directory entry of a lump after layout.
    MapWriter &entry(int index, int32_t fileofs, int32_t filelen) {
        forced_[static_cast<size_t>(index)] = std::make_pair(fileofs, filelen);
        return *this;
    }

    // Extra bytes after the last lump (e.g. to make room for forced entries).
    MapWriter &tail(Bytes bytes) {
        tail_ = std::move(bytes);
        return *this;
    }

    Bytes build() const;

    // Where a lump will start in the built file (valid for present lumps).
    int32_t offset_of(int index) const;

private:
    int32_t version_;
    std::array<Bytes, tessark::MAX_BSP_LUMPS> lumps_{};
    std::array<std::optional<std::pair<int32_t, int32_t>>, tessark::MAX_BSP_LUMPS> forced_{};
    Bytes tail_;
};

} // namespace testsupport
