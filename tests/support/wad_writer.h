#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"

namespace testsupport {

// Builds texture archives ("WAD2" / "WAD3") for tests. Entry data lies back to back after
// the 12-byte header and the directory follows it, as real tools write them; every header
// and directory field can be forced to craft broken archives.

// One mip texture as it lies in an archive (and, the same record, in a map's textures lump).
struct MipTextureSpec {
    std::string name;   // written into the 16-byte name field; 16 characters leave no zero byte
    uint32_t width = 1;
    uint32_t height = 1;
    Bytes indices;      // level 0, written as is; the three smaller levels are zero-filled
    Bytes palette;      // written behind the 16-bit colour count; empty: the entry ends after the levels
    uint32_t first_level_offset = 40; // offsets[0]; 0 marks a name-only map entry
};

// A texture whose every pixel is `fill`, with the test palette.
MipTextureSpec solid_texture(const std::string &name, uint32_t width, uint32_t height, uint8_t fill);

// Colour i is (i, 255 - i, i XOR 0x5A): every index has its own colour.
Bytes wad_test_palette();

// The bytes of one mip texture: header, four levels, then colour count and palette when
// the texture has one. A first_level_offset of 0 writes the header only.
Bytes mip_texture_bytes(const MipTextureSpec &texture);

// A version-30 map textures lump holding these textures.
Bytes map_texture_lump(const std::vector<MipTextureSpec> &textures);

struct WADEntrySpec {
    Bytes data;
    uint8_t type = 0x43;
    std::string directory_name;
    std::optional<int32_t> filepos;  // default: where the data was laid out
    std::optional<int32_t> disksize; // default: the data's size
};

class WADWriter {
public:
    explicit WADWriter(std::string magic = "WAD3") : magic(std::move(magic)) {}

    std::string magic;                    // the first four bytes, written as given
    std::optional<int32_t> numlumps;      // default: the number of entries
    std::optional<int32_t> infotableofs;  // default: where the directory was laid out
    std::vector<WADEntrySpec> entries;

    WADWriter &add_texture(const MipTextureSpec &texture, uint8_t type = 0x43);
    WADWriter &add_entry(WADEntrySpec entry);

    // File offset at which the data of entry i is laid out.
    int32_t data_offset(size_t index) const;
    Bytes build() const;
};

} // namespace testsupport
