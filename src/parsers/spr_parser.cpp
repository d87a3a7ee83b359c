/*
 * Turns a sprite held in memory into RGBA8 frames. SPRParser::parse reads the header and the
 * palette, then passes a single SPRReader to read_frame_body for each frame, single or grouped.
 * The reader's offset is the only record of position, so the reads must keep to file order. Frames
 * are appended to the parser's own list as they are decoded, so a parse that returns false can
 * leave earlier frames there.
 */
#include "parsers/spr_parser.h"

#include "parsers/parse_utils.h"

namespace tessark {

namespace {

constexpr size_t PALETTE_COLOURS = 256;
constexpr size_t PALETTE_BYTES = PALETTE_COLOURS * 3;

void decode_spr_pixels(std::vector<uint8_t> &dest, const uint8_t *src, size_t pixel_count, const uint8_t *palette,
                       SPRTextureFormat format) {
    dest.resize(pixel_count * 4);
    uint8_t *out = dest.data();
    for (size_t i = 0; i < pixel_count; ++i) {
        const uint8_t index = src[i];
        if (format == SPR_ALPHATEST && index == 255) {
            // Cut out, and without its key colour (usually pure magenta or blue): linear
            // filtering at the cut-out edge would blend that colour into the visible
            // texels as a fringe. Map and archive cut-outs decode the same way.
            out[i * 4 + 0] = 0;
            out[i * 4 + 1] = 0;
            out[i * 4 + 2] = 0;
            out[i * 4 + 3] = 0;
            continue;
        }
        // Index 255 reaches bytes 765 to 767, the last three of the palette, so no index value can
        // read past it.
        const uint8_t *colour = palette + static_cast<size_t>(index) * 3;
        out[i * 4 + 0] = colour[0];
        out[i * 4 + 1] = colour[1];
        out[i * 4 + 2] = colour[2];
        // With SPR_INDEXALPHA the index doubles as opacity: index 64 takes the colour of entry 64
        // and alpha 64. Unknown formats come out opaque.
        out[i * 4 + 3] = format == SPR_INDEXALPHA ? index : 255;
    }
}

// Walks the input front to back; every read is preceded by its length test, so a refusal
// can never follow a read outside the input.
class SPRReader {
public:
    SPRReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    // Tests without moving the offset; a count that ends exactly at the end of the input passes.
    bool has(uint64_t count) const { return range_inside(static_cast<int64_t>(offset_), static_cast<int64_t>(count), size_); }

    template <typename T>
    T take() {
        T value = read_from<T>(data_ + offset_);
        offset_ += sizeof(T);
        return value;
    }

    std::vector<uint8_t> take_block(size_t count) {
        std::vector<uint8_t> block = read_arr<uint8_t>(data_, offset_, count);
        offset_ += count;
        return block;
    }

    const uint8_t *here() const { return data_ + offset_; }
    void skip(size_t count) { offset_ += count; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t offset_ = 0;
};

bool read_frame_body(SPRReader &reader, const uint8_t *palette, SPRTextureFormat format,
                     std::vector<SPRFrame> &frames) {
    if (!reader.has(16)) {
        return false;
    }
    const int32_t origin_x = reader.take<int32_t>();
    const int32_t origin_y = reader.take<int32_t>();
    const int32_t width = reader.take<int32_t>();
    const int32_t height = reader.take<int32_t>();
    // Tested while still signed, since a width of -1 would turn into 4294967295 once cast. The
    // upper limit also caps one frame at 4096 x 4096 indices, which is 64 MiB of RGBA8.
    if (width < 1 || width > SPR_MAX_FRAME_SIDE || height < 1 || height > SPR_MAX_FRAME_SIDE) {
        return false;
    }
    const uint64_t pixel_count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (!reader.has(pixel_count)) {
        return false;
    }
    SPRFrame frame;
    frame.origin_x = origin_x;
    frame.origin_y = origin_y;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    // Decodes straight from the input, so the skip has to come afterwards: here() moves with the
    // offset.
    decode_spr_pixels(frame.data, reader.here(), static_cast<size_t>(pixel_count), palette, format);
    reader.skip(static_cast<size_t>(pixel_count));
    frames.push_back(std::move(frame));
    return true;
}

} // namespace

bool SPRParser::parse(const uint8_t *data, size_t size) {
    // This size test stands in for has() on the header, which is taken without a further check.
    if (data == nullptr || size < sizeof(SPRHeader)) {
        return false;
    }
    SPRReader reader(data, size);
    const SPRHeader header = reader.take<SPRHeader>();
    if (header.magic != SPR_MAGIC || header.version != SPR_VERSION) {
        return false;
    }
    // Stored as they are, also outside the known values; the sprite resource decides what
    // an unknown type or format means.
    spr_data.type = static_cast<SPRType>(header.type);
    spr_data.texture_format = static_cast<SPRTextureFormat>(header.texture_format);
    spr_data.bounding_radius = header.bounding_radius;

    if (!reader.has(sizeof(uint16_t))) {
        return false;
    }
    const uint16_t colours = reader.take<uint16_t>();
    if (colours != PALETTE_COLOURS || !reader.has(PALETTE_BYTES)) {
        return false;
    }
    const std::vector<uint8_t> palette = reader.take_block(PALETTE_BYTES);

    for (int32_t entry = 0; entry < header.num_frames; ++entry) {
        if (!reader.has(4)) {
            return false;
        }
        const int32_t frame_type = reader.take<int32_t>();
        // Zero marks a single frame; any other value is read as a group.
        if (frame_type == 0) {
            if (!read_frame_body(reader, palette.data(), spr_data.texture_format, spr_data.frames)) {
                return false;
            }
            continue;
        }
        if (!reader.has(4)) {
            return false;
        }
        const int32_t count = reader.take<int32_t>();
        // An empty group takes up just its type and count, so the next entry follows directly.
        if (count <= 0) {
            continue;
        }
        // Widened before multiplying: a count of 1073741824 gives 4294967296, which 32 bits cannot
        // hold.
        const uint64_t interval_bytes = static_cast<uint64_t>(count) * 4;
        if (!reader.has(interval_bytes)) {
            return false;
        }
        reader.skip(static_cast<size_t>(interval_bytes)); // group timing is not kept
        for (int32_t i = 0; i < count; ++i) {
            if (!read_frame_body(reader, palette.data(), spr_data.texture_format, spr_data.frames)) {
                return false;
            }
        }
    }
    // Also refuses a zero or negative num_frames, for which the loop never runs, and a file
    // holding only empty groups.
    return !spr_data.frames.empty();
}

} // namespace tessark
