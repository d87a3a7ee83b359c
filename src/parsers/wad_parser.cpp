/*
 * Reads a WAD2 or WAD3 archive from memory and decodes its mip textures to RGBA8 in one pass. The
 * header and directory bounds are checked first and can refuse the archive; after that a bad entry
 * is skipped and the rest still load. Each accepted entry has its palette located, its pixels
 * charged to a budget that lasts for one parse call, and its result stored under a lower-cased
 * name. Lookups lower the asked name the same way, so both sides meet on the same key.
 */
#include "parsers/wad_parser.h"

#include <cstring>
#include <utility>

#include "parsers/parse_utils.h"
#include "parsers/texture_decode.h"

namespace tessark {

namespace {

// Behind the four mip levels: a 16-bit colour count (never checked) and 256 colours.
constexpr uint64_t PALETTE_COUNT_BYTES = 2;
constexpr uint64_t PALETTE_BYTES = 768;

// Each level has a quarter of the pixels of the one before: 64 x 64 gives 4096 + 1024 + 256 + 64 =
// 5440 bytes.
uint64_t mip_levels_size(uint64_t pixels) { return pixels + pixels / 4 + pixels / 16 + pixels / 64; }

bool is_mip_texture_type(uint8_t type) { return type == WAD_TYPE_MIPTEX_HALFLIFE || type == WAD_TYPE_MIPTEX_QUAKE; }

} // namespace

std::string WADParser::to_lower(const std::string &str) {
    std::string out = str;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool WADParser::parse(const uint8_t *data, size_t size) {
    if (size < sizeof(WADHeader)) {
        return false;
    }
    const WADHeader header = read_from<WADHeader>(data);
    const bool is_wad2 = std::memcmp(header.identification, "WAD2", 4) == 0;
    if (!is_wad2 && std::memcmp(header.identification, "WAD3", 4) != 0) {
        return false;
    }
    // An archive with an empty directory is refused as well, not just a negative count.
    if (header.numlumps <= 0 || header.infotableofs < 0) {
        return false;
    }
    // The product and the sum are taken in 64 bits, so a huge entry count fails the bounds check
    // instead of wrapping to a small number.
    const uint64_t directory_bytes = static_cast<uint64_t>(header.numlumps) * sizeof(WADLumpInfo);
    if (static_cast<uint64_t>(header.infotableofs) + directory_bytes > size) {
        return false;
    }
    const std::vector<WADLumpInfo> directory =
        read_arr<WADLumpInfo>(data, static_cast<size_t>(header.infotableofs), static_cast<size_t>(header.numlumps));

    // Quake's archives carry no palettes: their textures use the game's fixed one.
    const uint8_t *fallback_palette = is_wad2 ? QUAKE_PALETTE : nullptr;
    // An honest archive holds one index byte per decoded pixel, so entries that share one
    // large texture cannot make a small file decode gigabytes.
    uint64_t pixel_budget = size;
    for (const WADLumpInfo &entry : directory) {
        // The sign tests come before the casts, and the last test keeps the mip header read below
        // inside the entry.
        if (entry.filepos < 0 || entry.disksize <= 0 || !range_inside(entry.filepos, entry.disksize, size) ||
            !is_mip_texture_type(entry.type) || static_cast<size_t>(entry.disksize) < sizeof(WADMipTex)) {
            continue;
        }
        const uint8_t *base = data + entry.filepos;
        const WADMipTex miptex = read_from<WADMipTex>(base);
        if (miptex.width == 0 || miptex.height == 0 || miptex.offsets[0] == 0) {
            continue;
        }
        decode_texture(&miptex, base, static_cast<size_t>(entry.disksize), fallback_palette, pixel_budget);
    }
    return true;
}

void WADParser::decode_texture(const WADMipTex *miptex, const uint8_t *base, size_t lump_size,
                               const uint8_t *fallback_palette, uint64_t &pixel_budget) {
    if (miptex->width == 0 || miptex->height == 0 || miptex->width > WAD_MAX_TEXTURE_SIDE ||
        miptex->height > WAD_MAX_TEXTURE_SIDE || miptex->offsets[0] == 0) {
        return;
    }
    // Both sides are at most 4096 here, so there are at most 16777216 pixels and no sum below can
    // wrap in 64 bits.
    const uint64_t pixels = static_cast<uint64_t>(miptex->width) * miptex->height;
    const uint64_t levels_end = static_cast<uint64_t>(miptex->offsets[0]) + mip_levels_size(pixels);
    const uint8_t *palette = nullptr;
    // A palette inside the entry wins over the fallback, in WAD2 too. A 16 x 16 texture at offset
    // 40 ends its levels at 40 + 340 = 380, so its palette starts at 382 and the entry must hold
    // 1150 bytes.
    if (levels_end + PALETTE_COUNT_BYTES + PALETTE_BYTES <= lump_size) {
        palette = base + levels_end + PALETTE_COUNT_BYTES;
    } else if (fallback_palette != nullptr && levels_end <= lump_size) {
        palette = fallback_palette;
    } else {
        return;
    }
    // A texture over the budget is skipped without being charged, so a smaller one later in the
    // directory can still decode.
    if (pixels > pixel_budget) {
        return;
    }
    pixel_budget -= pixels;

    WADTexture texture;
    // A name that fills all 16 bytes has no terminator, hence the bounded length.
    texture.name.assign(miptex->name, strnlen(miptex->name, sizeof(miptex->name)));
    texture.width = miptex->width;
    texture.height = miptex->height;
    texture.has_transparency = miptex->name[0] == '{';
    decode_palette_pixels(base + miptex->offsets[0], palette, static_cast<size_t>(pixels), texture.has_transparency,
                          texture.data);

    texture_names.push_back(texture.name);
    // The key must be made before the move below empties the texture. When two names differ just
    // in case, the later texture replaces the earlier one in the map, while the name list keeps
    // both.
    const std::string key = to_lower(texture.name);
    textures[key] = std::move(texture);
}

bool WADParser::has_texture(const std::string &name) const { return textures.count(to_lower(name)) > 0; }

const WADTexture *WADParser::get_texture(const std::string &name) const {
    const auto it = textures.find(to_lower(name));
    return it == textures.end() ? nullptr : &it->second;
}

int WADParser::get_texture_count() const { return static_cast<int>(textures.size()); }

const std::vector<std::string> &WADParser::get_texture_names() const { return texture_names; }

} // namespace tessark
