/*
 * Writes a sprite file front to back: header, palette, then the entries in the order they were
 * added. The add functions append entries and return the writer for chaining, while build()
 * decides from each entry's frame type whether it is a single frame or a group. No offsets are
 * stored, so the order of the writes is the file format.
 */
#include "support/spr_writer.h"

#include <cstring>

namespace tessark_test {

namespace {

template <typename T>
void put(std::vector<uint8_t> &out, T value) {
    // Uses the host's byte order, which matches the little-endian file on little-endian machines.
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// The frame type is left out because it belongs to the entry: a group writes it once for all its
// frames.
void put_frame_body(std::vector<uint8_t> &out, const SPRTestFrame &frame) {
    put<int32_t>(out, frame.origin_x);
    put<int32_t>(out, frame.origin_y);
    put<int32_t>(out, frame.width);
    put<int32_t>(out, frame.height);
    out.insert(out.end(), frame.indices.begin(), frame.indices.end());
}

} // namespace

SPRTestFrame make_spr_frame(int32_t width, int32_t height, uint8_t first, int32_t origin_x, int32_t origin_y) {
    SPRTestFrame frame;
    frame.origin_x = origin_x;
    frame.origin_y = origin_y;
    frame.width = width;
    frame.height = height;
    // Widened before multiplying, so large sizes do not overflow 32 bits. A zero width or height
    // gives no indices.
    const int64_t count = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < count; ++i) {
        frame.indices.push_back(static_cast<uint8_t>(first + i));
    }
    return frame;
}

std::vector<uint8_t> spr_test_palette() {
    std::vector<uint8_t> palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(static_cast<uint8_t>(i));
        palette.push_back(static_cast<uint8_t>(255 - i));
        palette.push_back(static_cast<uint8_t>(i ^ 0x5A));
    }
    return palette;
}

SPRWriter &SPRWriter::add_frame(SPRTestFrame frame) {
    SPRTestEntry entry;
    entry.frames.push_back(std::move(frame));
    entries.push_back(std::move(entry));
    return *this;
}

// A frame_type of 0 would make build() write these frames without a count or intervals.
SPRWriter &SPRWriter::add_group(std::vector<SPRTestFrame> frames, int32_t frame_type) {
    SPRTestEntry entry;
    entry.frame_type = frame_type;
    entry.frames = std::move(frames);
    entries.push_back(std::move(entry));
    return *this;
}

SPRWriter &SPRWriter::add_group_count(int32_t count, int32_t frame_type) {
    SPRTestEntry entry;
    entry.frame_type = frame_type;
    entry.group_count = count;
    entries.push_back(std::move(entry));
    return *this;
}

std::vector<uint8_t> SPRWriter::build() const {
    std::vector<uint8_t> out;
    put<int32_t>(out, magic);
    put<int32_t>(out, version);
    put<int32_t>(out, type);
    put<int32_t>(out, texture_format);
    put<float>(out, bounding_radius);
    // Not derived from the frames; a test that needs matching limits has to set them.
    put<int32_t>(out, max_width);
    put<int32_t>(out, max_height);
    put<int32_t>(out, num_frames.value_or(static_cast<int32_t>(entries.size())));
    put<float>(out, beam_length);
    put<int32_t>(out, synch_type);
    // Independent of the palette's real length, which is written in full whatever this says.
    put<uint16_t>(out, colour_count);
    out.insert(out.end(), palette.begin(), palette.end());
    for (const SPRTestEntry &entry : entries) {
        put<int32_t>(out, entry.frame_type);
        if (entry.frame_type == 0) {
            for (const SPRTestFrame &frame : entry.frames) {
                put_frame_body(out, frame);
            }
            continue;
        }
        const int32_t count = entry.group_count.value_or(static_cast<int32_t>(entry.frames.size()));
        put<int32_t>(out, count);
        // Intervals are rising end times: 0.1, 0.2, 0.3 for three frames. They follow the declared
        // count, not the frames present, so a forced count of 3 without frames still writes three,
        // and a negative one writes none.
        for (int32_t i = 0; i < count; ++i) {
            put<float>(out, 0.1f * static_cast<float>(i + 1));
        }
        for (const SPRTestFrame &frame : entry.frames) {
            put_frame_body(out, frame);
        }
    }
    return out;
}

} // namespace tessark_test
