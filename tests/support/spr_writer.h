#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tessark_test {

// Builds sprite files ("IDSP") for tests. Every field is written as given, so a test can
// produce wrong magic, sizes and counts as easily as a good sprite.

struct SPRTestFrame {
    int32_t origin_x = 0;
    int32_t origin_y = 0;
    int32_t width = 1;
    int32_t height = 1;
    std::vector<uint8_t> indices; // written as is, whatever width x height says
};

struct SPRTestEntry {
    int32_t frame_type = 0;            // 0: a single frame; anything else: a group
    std::optional<int32_t> group_count; // default: the number of frames of the group
    std::vector<SPRTestFrame> frames;  // one for a single frame
};

// A frame whose indices run first, first + 1, ... (mod 256), row by row.
SPRTestFrame make_spr_frame(int32_t width, int32_t height, uint8_t first = 0, int32_t origin_x = 0,
                            int32_t origin_y = 0);

// A palette whose colour i is (i, 255 - i, i XOR 0x5A), so every index has its own colour.
std::vector<uint8_t> spr_test_palette();

class SPRWriter {
public:
    int32_t magic = 0x50534449;
    int32_t version = 2;
    int32_t type = 0;
    int32_t texture_format = 0;
    float bounding_radius = 16.0f;
    int32_t max_width = 0;
    int32_t max_height = 0;
    std::optional<int32_t> num_frames; // default: the number of entries
    float beam_length = 0.0f;
    int32_t synch_type = 0;
    uint16_t colour_count = 256;
    std::vector<uint8_t> palette = spr_test_palette(); // written as is
    std::vector<SPRTestEntry> entries;

    SPRWriter &add_frame(SPRTestFrame frame);
    SPRWriter &add_group(std::vector<SPRTestFrame> frames, int32_t frame_type = 1);
    // A group entry that declares `count` frames but carries none (for empty and negative counts).
    SPRWriter &add_group_count(int32_t count, int32_t frame_type = 1);

    std::vector<uint8_t> build() const;
};

} // namespace tessark_test
