#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessark {

// Sprite file ("IDSP", version 2): a 40-byte header, a 256-colour palette, then single
// and grouped frames of palette indices.

enum SPRType : int32_t {
    SPR_VP_PARALLEL_UPRIGHT = 0,
    SPR_FACING_UPRIGHT = 1,
    SPR_VP_PARALLEL = 2,
    SPR_ORIENTED = 3,
    SPR_VP_PARALLEL_ORIENTED = 4,
};

enum SPRTextureFormat : int32_t {
    SPR_NORMAL = 0,
    SPR_ADDITIVE = 1,
    SPR_INDEXALPHA = 2,
    SPR_ALPHATEST = 3,
};

constexpr int32_t SPR_MAGIC = 0x50534449; // "IDSP" read little-endian
constexpr int32_t SPR_VERSION = 2;
constexpr int32_t SPR_MAX_FRAME_SIDE = 4096;

struct SPRHeader {
    int32_t magic;
    int32_t version;
    int32_t type;
    int32_t texture_format;
    float bounding_radius;
    int32_t max_width;
    int32_t max_height;
    int32_t num_frames;
    float beam_length;
    int32_t synch_type;
};
static_assert(sizeof(SPRHeader) == 40, "the header is copied as it lies in the file");

struct SPRFrame {
    int32_t origin_x;
    int32_t origin_y;
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> data; // RGBA8, row by row
};

struct SPRData {
    SPRType type;
    SPRTextureFormat texture_format;
    float bounding_radius;
    std::vector<SPRFrame> frames; // group frames flattened in file order
};

class SPRParser {
public:
    SPRParser() = default;

    // Accepts only a whole sprite: any truncation, a frame side outside 1..4096 or a
    // sprite without frames refuses it. Bytes after the last frame entry are ignored.
    bool parse(const uint8_t *data, size_t size);
    const SPRData &get_data() const { return spr_data; }

private:
    SPRData spr_data{};
};

} // namespace tessark
