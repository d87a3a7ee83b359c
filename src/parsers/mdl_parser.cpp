/*
 * Reads the studio model header and turns its bone, hitbox, texture and skin lists into MDLData.
 * parse copies and checks the header first, because the list readers take their counts and offsets
 * from header_data. Each of these readers tests its whole list against the input before copying
 * it, and a list that fails stays empty while the others still load. Decoded texture pixels are
 * also charged to an output budget that parse derives from the input size.
 */
#include "parsers/mdl_parser.h"

#include <limits>

#include "parsers/mdl_bounds.h"
#include "parsers/parse_utils.h"
#include "parsers/texture_decode.h"

namespace tessark {

using mdl_detail::check_range;
using mdl_detail::fixed_string;
using mdl_detail::widen;

namespace {

constexpr size_t PALETTE_BYTES = 256 * 3;

} // namespace

uint64_t mdl_frame_cost(uint64_t bone_count) {
    // Two vectors of 3 floats per bone, each its own heap block with the allocator's
    // bookkeeping, inside the frame record itself.
    constexpr uint64_t HEAP_BLOCK_OVERHEAD = 16;
    // With 10 bones this is 2 * (120 + 16) = 272 bytes on top of the frame record.
    return sizeof(ParsedAnimFrame) + 2 * (bone_count * 3 * sizeof(float) + HEAP_BLOCK_OVERHEAD);
}

bool MDLParser::parse(const uint8_t *data, size_t size) {
    if (size < sizeof(MDLHeader)) {
        return false;
    }
    header_data = read_from<MDLHeader>(data);
    if (header_data.id != MDL_MAGIC || header_data.version != MDL_VERSION) {
        return false;
    }
    // The budget saturates instead of wrapping, since a wrapped product could leave a large input
    // with almost nothing. An input of 1000 bytes may produce 16000 bytes.
    const uint64_t input = size;
    output_left = input > std::numeric_limits<uint64_t>::max() / MDL_OUTPUT_BYTES_PER_INPUT_BYTE
                      ? std::numeric_limits<uint64_t>::max()
                      : input * MDL_OUTPUT_BYTES_PER_INPUT_BYTE;
    output_exhausted = false;
    frame_bytes_left = MDL_MAX_FRAME_BYTES;

    // Bones come before sequences because decode_animation takes rest values and scales from
    // raw_bones and gives no frames while that list is empty.
    parse_bones(data, size);
    parse_hitboxes(data, size);
    parse_textures(data, size);
    parse_skins(data, size);
    parse_bodyparts(data, size);
    parse_sequences(data, size);
    return true;
}

bool MDLParser::take_output(uint64_t bytes) {
    // Comparing with what is left avoids a sum that could wrap. After a refusal even a request
    // that would fit fails, although output_left still holds its old value.
    if (output_exhausted || bytes > output_left) {
        output_exhausted = true;
        return false;
    }
    output_left -= bytes;
    return true;
}

void MDLParser::parse_bones(const uint8_t *data, size_t size) {
    const int32_t count = header_data.numbones;
    // Zero needs its own test, as check_range accepts an empty list at a valid offset. On refusal
    // raw_bones stays empty, which also stops animation decoding.
    if (count <= 0 || !check_range(widen(header_data.boneindex), widen(count), sizeof(MDLBone), size)) {
        return;
    }
    raw_bones = read_arr<MDLBone>(data, widen(header_data.boneindex), widen(count));
    mdl_data.bones.resize(raw_bones.size());
    for (size_t i = 0; i < raw_bones.size(); ++i) {
        const MDLBone &record = raw_bones[i];
        ParsedBone &bone = mdl_data.bones[i];
        bone.name = fixed_string(record.name, sizeof(record.name));
        bone.parent = record.parent;
        for (int k = 0; k < 3; ++k) {
            bone.pos[k] = record.value[k];
            bone.rot[k] = record.value[3 + k];
        }
    }
}

void MDLParser::parse_hitboxes(const uint8_t *data, size_t size) {
    const int32_t count = header_data.numhitboxes;
    if (count <= 0 || !check_range(widen(header_data.hitboxindex), widen(count), sizeof(MDLHitbox), size)) {
        return;
    }
    const std::vector<MDLHitbox> records = read_arr<MDLHitbox>(data, widen(header_data.hitboxindex), widen(count));
    mdl_data.hitboxes.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        ParsedHitbox &hitbox = mdl_data.hitboxes[i];
        hitbox.bone = records[i].bone;
        hitbox.group = records[i].group;
        for (int k = 0; k < 3; ++k) {
            hitbox.bbmin[k] = records[i].bbmin[k];
            hitbox.bbmax[k] = records[i].bbmax[k];
        }
    }
}

void MDLParser::parse_textures(const uint8_t *data, size_t size) {
    const int32_t count = header_data.numtextures;
    if (count <= 0 || !check_range(widen(header_data.textureindex), widen(count), sizeof(MDLTexture), size)) {
        return;
    }
    const std::vector<MDLTexture> records =
        read_arr<MDLTexture>(data, widen(header_data.textureindex), widen(count));
    // Each record gets an entry, even if its pixels are skipped below, so positions in this list
    // match those in the file.
    mdl_data.textures.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const MDLTexture &record = records[i];
        ParsedMDLTexture &texture = mdl_data.textures[i];
        texture.name = fixed_string(record.name, sizeof(record.name));
        texture.width = record.width;
        texture.height = record.height;
        texture.flags = record.flags;

        // These limits must hold before the casts: a negative side or index would turn into a huge
        // unsigned value. They also cap a texture at 4096 * 4096 = 16777216 pixels, so the sums
        // below cannot wrap in 64 bits.
        if (record.width <= 0 || record.width > MDL_MAX_TEXTURE_SIDE || record.height <= 0 ||
            record.height > MDL_MAX_TEXTURE_SIDE || record.index < 0) {
            continue;
        }
        const uint64_t pixels = static_cast<uint64_t>(record.width) * static_cast<uint64_t>(record.height);
        const uint64_t start = static_cast<uint64_t>(record.index);
        // Indices and palette form one run. A 64 x 32 texture at offset 1000 needs 1000 + 2048 +
        // 768 = 3816 bytes of input.
        if (start + pixels + PALETTE_BYTES > size) {
            continue;
        }
        // Several records may point at the same pixels; each decoded copy counts.
        if (!take_output(pixels * 4)) {
            continue;
        }
        const uint8_t *indices = data + start;
        const uint8_t *palette = indices + pixels;
        // Studio textures are opaque at every index, whatever their flags say.
        decode_palette_pixels(indices, palette, static_cast<size_t>(pixels), false, texture.data);
    }
}

void MDLParser::parse_skins(const uint8_t *data, size_t size) {
    // The counts are kept even when the table is refused, so they can be non-zero, or negative,
    // beside an empty skin_table.
    mdl_data.num_skin_ref = header_data.numskinref;
    mdl_data.num_skin_families = header_data.numskinfamilies;
    if (header_data.numskinref < 1 || header_data.numskinfamilies < 1) {
        return;
    }
    // The product needs 64 bits: 65536 * 65536 would wrap to 0 in 32 bits and slip under the entry
    // limit.
    const int64_t entries = static_cast<int64_t>(header_data.numskinref) * header_data.numskinfamilies;
    if (entries > MDL_MAX_SKIN_ENTRIES ||
        !check_range(widen(header_data.skinindex), static_cast<size_t>(entries), sizeof(int16_t), size)) {
        return;
    }
    mdl_data.skin_table = read_arr<int16_t>(data, widen(header_data.skinindex), static_cast<size_t>(entries));
}

} // namespace tessark
