#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessark {

// Texture archive ("WAD2" or "WAD3"): a 12-byte header, entry data, and a directory of
// 32-byte entries. All fields little-endian; records are copied as they lie in the file.

struct WADHeader {
    char identification[4]; // "WAD2" or "WAD3", no terminator
    int32_t numlumps;
    int32_t infotableofs;
};

struct WADLumpInfo {
    int32_t filepos;
    int32_t disksize;
    int32_t size;
    uint8_t type;
    uint8_t compression;
    uint8_t pad1;
    uint8_t pad2;
    char name[16];
};

struct WADMipTex {
    char name[16];
    uint32_t width;
    uint32_t height;
    uint32_t offsets[4];
};

static_assert(sizeof(WADHeader) == 12, "header layout");
static_assert(sizeof(WADLumpInfo) == 32, "directory entry layout");
static_assert(sizeof(WADMipTex) == 40, "mip texture header layout");

constexpr uint8_t WAD_TYPE_MIPTEX_HALFLIFE = 0x43; // 'C'
constexpr uint8_t WAD_TYPE_MIPTEX_QUAKE = 0x44;    // 'D'
constexpr uint32_t WAD_MAX_TEXTURE_SIDE = 4096;

// One decoded texture: mip level 0 as RGBA8, row by row.
struct WADTexture {
    std::string name; // as stored in the mip header, case kept
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> data;
    bool has_transparency; // the name begins with "{": index 255 is see-through
};

// Decodes every mip texture of an archive at once and finds them by name without regard
// to ASCII case.
class WADParser {
public:
    WADParser() = default;

    // False only when the archive as a whole is unusable. Adds to what the reader holds.
    bool parse(const uint8_t *data, size_t size);
    bool has_texture(const std::string &name) const;
    // Valid while the reader lives and is not parsed into again; null when absent.
    const WADTexture *get_texture(const std::string &name) const;
    // Distinct names after lower-casing.
    int get_texture_count() const;
    // Every decoded name in directory order, case as stored, repeats kept.
    const std::vector<std::string> &get_texture_names() const;

    // Lowers the ASCII capitals A to Z only. Names are raw bytes and the host process may
    // run under any locale, so no other byte ever changes.
    static std::string to_lower(const std::string &str);

private:
    void decode_texture(const WADMipTex *miptex, const uint8_t *base, size_t lump_size,
                        const uint8_t *fallback_palette, uint64_t &pixel_budget);

    std::vector<std::string> texture_names;
    std::map<std::string, WADTexture> textures;
};

} // namespace tessark
