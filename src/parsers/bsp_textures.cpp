#include <cstring>

#include "parsers/bsp_parser.h"
#include "parsers/parse_utils.h"
#include "parsers/texture_decode.h"

namespace tessark {

namespace {

constexpr uint32_t MAX_TEXTURE_SIDE = 4096;
// A version-30 mip texture follows its four levels with a 16-bit colour count and a
// 256-colour palette.
constexpr uint64_t PALETTE_COUNT_BYTES = 2;
constexpr uint64_t PALETTE_BYTES = 768;

uint64_t mip_levels_size(uint64_t pixels) { return pixels + pixels / 4 + pixels / 16 + pixels / 64; }

// Decodes one directory entry whose 40-byte header lies at `ofs` inside the lump.
// `pixel_budget` is how many more pixels this map may decode: an honest lump holds one
// index byte per pixel of each distinct texture, so many entries pointing at the same
// large texture cannot make a small file decode gigabytes.
void read_mip_texture(const uint8_t *lump, uint64_t lump_size, uint64_t ofs, bool is_quake, uint64_t &pixel_budget,
                      BSPTextureData &out) {
    const BSPMipTex mip = read_from<BSPMipTex>(lump + ofs);
    out.name.assign(mip.name, strnlen(mip.name, sizeof(mip.name)));
    out.width = mip.width;
    out.height = mip.height;
    out.has_data = false;

    if (mip.offsets[0] == 0 || mip.width == 0 || mip.height == 0 || mip.width > MAX_TEXTURE_SIDE ||
        mip.height > MAX_TEXTURE_SIDE) {
        return; // only the name: the pixels live in a texture archive, or the size is unusable
    }
    const uint64_t pixels = static_cast<uint64_t>(mip.width) * mip.height;
    const uint64_t first_index = ofs + mip.offsets[0];
    const uint64_t levels_end = first_index + mip_levels_size(pixels);
    const uint8_t *palette = QUAKE_PALETTE;
    if (is_quake) {
        if (levels_end > lump_size) {
            return;
        }
    } else {
        if (levels_end + PALETTE_COUNT_BYTES + PALETTE_BYTES > lump_size) {
            return;
        }
        palette = lump + levels_end + PALETTE_COUNT_BYTES;
    }
    if (pixels > pixel_budget) {
        return;
    }
    pixel_budget -= pixels;
    const bool has_transparency = mip.name[0] == '{';
    decode_palette_pixels(lump + first_index, palette, static_cast<size_t>(pixels), has_transparency, out.data);
    out.has_data = true;
}

} // namespace

void BSPParser::parse_textures(const uint8_t *data, size_t size) {
    const BSPLump &lump = header.lumps[LUMP_TEXTURES];
    if (lump.fileofs < 0 || lump.filelen < 1 || !range_inside(lump.fileofs, lump.filelen, size)) {
        return;
    }
    const uint8_t *tex_lump = data + lump.fileofs;
    const uint64_t lump_size = static_cast<uint64_t>(lump.filelen);
    if (lump_size < 4) {
        return;
    }
    const int32_t count = read_from<int32_t>(tex_lump);
    if (count < 1 || (static_cast<uint64_t>(count) + 1) * 4 > lump_size) {
        return;
    }

    std::vector<BSPTextureData> &textures = bsp_data.textures;
    textures.resize(static_cast<size_t>(count));
    uint64_t pixel_budget = lump_size;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t ofs = read_from<int32_t>(tex_lump + 4 + 4 * static_cast<size_t>(i));
        if (ofs < 0 || static_cast<uint64_t>(ofs) + sizeof(BSPMipTex) > lump_size) {
            continue; // no texture: the entry keeps its starting state
        }
        read_mip_texture(tex_lump, lump_size, static_cast<uint64_t>(ofs), is_quake, pixel_budget,
                         textures[static_cast<size_t>(i)]);
    }
}

} // namespace tessark
