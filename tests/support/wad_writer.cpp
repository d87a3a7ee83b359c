/*
 * Builds mip textures and packs them either into a texture archive or into a map's textures lump.
 * mip_texture_bytes makes the record both share; the writer stores it as entry data, and build()
 * lays the entries out back to back with the directory behind them. Positions come from
 * data_offset(), which sums the sizes of the preceding entries, so changing an entry moves those
 * after it.
 */
#include "support/wad_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace testsupport {

namespace {

constexpr size_t WAD_HEADER_BYTES = 12;
constexpr size_t DIRECTORY_ENTRY_BYTES = 32;

} // namespace

Bytes wad_test_palette() {
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(static_cast<uint8_t>(i));
        palette.push_back(static_cast<uint8_t>(255 - i));
        palette.push_back(static_cast<uint8_t>(i ^ 0x5A));
    }
    return palette;
}

MipTextureSpec solid_texture(const std::string &name, uint32_t width, uint32_t height, uint8_t fill) {
    MipTextureSpec t;
    t.name = name;
    t.width = width;
    t.height = height;
    // Widened first, so the product is not cut to 32 bits.
    t.indices.assign(static_cast<size_t>(width) * height, fill);
    t.palette = wad_test_palette();
    return t;
}

// A 16 x 16 texture at offset 40 has p = 256, so its levels start at 40, 296, 360 and 376 and take
// 340 bytes. The colour count then lies at 380, and a 768-byte palette makes 1150 bytes in all.
Bytes mip_texture_bytes(const MipTextureSpec &t) {
    const uint64_t p = static_cast<uint64_t>(t.width) * t.height;
    const uint32_t first = t.first_level_offset;
    const uint32_t offsets[4] = {first, first == 0 ? 0 : static_cast<uint32_t>(first + p),
                                 first == 0 ? 0 : static_cast<uint32_t>(first + p + p / 4),
                                 first == 0 ? 0 : static_cast<uint32_t>(first + p + p / 4 + p / 16)};
    const size_t levels = first == 0 ? 0 : static_cast<size_t>(p + p / 4 + p / 16 + p / 64);
    const size_t palette_part = (first == 0 || t.palette.empty()) ? 0 : 2 + t.palette.size();
    // The header takes 40 bytes: name 16, width and height 8, offsets 16. A first level placed
    // inside it must not shrink the buffer below that, so such a texture ends with some unused
    // zeros.
    const size_t header_end = first == 0 ? 40 : std::max<size_t>(40, first);
    // Sized once and filled by copies: growing the vector piecewise trips GCC 12's bounds
    // diagnostics, and large textures would copy many times.
    Bytes out(header_end + levels + palette_part, 0);
    if (first != 0) {
        if (!t.indices.empty()) {
            // Too few indices leave zeros. Extra ones run on into the smaller levels and are cut
            // at the end of the last.
            std::memcpy(out.data() + first, t.indices.data(), std::min<size_t>(t.indices.size(), levels));
        }
        if (palette_part > 0) {
            const size_t at = first + levels;
            // The count is 256 whatever the palette's length, so a short palette gives a truncated
            // entry.
            put(out, at, static_cast<uint16_t>(256));
            std::copy(t.palette.begin(), t.palette.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 2));
        }
    }
    // The header goes last, so that a first level placed inside it shares its bytes.
    for (size_t i = 0; i < 16; ++i) {
        out[i] = i < t.name.size() ? static_cast<uint8_t>(t.name[i]) : 0;
    }
    put(out, 16, t.width);
    put(out, 20, t.height);
    std::memcpy(out.data() + 24, offsets, sizeof(offsets));
    return out;
}

Bytes map_texture_lump(const std::vector<MipTextureSpec> &textures) {
    Bytes out;
    append(out, static_cast<int32_t>(textures.size()));
    std::vector<Bytes> bodies;
    // Offsets count from the start of the lump, and the bodies follow the whole table: with two
    // textures the first body is at 4 + 4 * 2 = 12. Bodies are therefore collected first and
    // appended afterwards.
    size_t offset = 4 + 4 * textures.size();
    for (const MipTextureSpec &t : textures) {
        append(out, static_cast<int32_t>(offset));
        bodies.push_back(mip_texture_bytes(t));
        offset += bodies.back().size();
    }
    for (const Bytes &b : bodies) {
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

WADWriter &WADWriter::add_texture(const MipTextureSpec &texture, uint8_t type) {
    WADEntrySpec entry;
    entry.data = mip_texture_bytes(texture);
    entry.type = type;
    entry.directory_name = texture.name;
    entries.push_back(std::move(entry));
    return *this;
}

WADWriter &WADWriter::add_entry(WADEntrySpec entry) {
    entries.push_back(std::move(entry));
    return *this;
}

// index may equal the number of entries, which gives the end of the data; build() puts the
// directory there. Larger values would read past the list.
int32_t WADWriter::data_offset(size_t index) const {
    size_t offset = WAD_HEADER_BYTES;
    for (size_t i = 0; i < index; ++i) {
        offset += entries[i].data.size();
    }
    return static_cast<int32_t>(offset);
}

// Forced fields change only the numbers written. Data and directory stay where they were laid out,
// so a wrong filepos or infotableofs points away from them without moving anything.
Bytes WADWriter::build() const {
    const size_t directory_at = static_cast<size_t>(data_offset(entries.size()));
    Bytes out(directory_at + DIRECTORY_ENTRY_BYTES * entries.size(), 0);
    for (size_t i = 0; i < 4 && i < magic.size(); ++i) {
        out[i] = static_cast<uint8_t>(magic[i]);
    }
    put(out, 4, numlumps.value_or(static_cast<int32_t>(entries.size())));
    put(out, 8, infotableofs.value_or(static_cast<int32_t>(directory_at)));
    for (size_t i = 0; i < entries.size(); ++i) {
        const WADEntrySpec &e = entries[i];
        const int32_t at = data_offset(i);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!e.data.empty()) {
            std::memcpy(out.data() + at, e.data.data(), e.data.size());
        }
        const size_t d = directory_at + DIRECTORY_ENTRY_BYTES * i;
        const int32_t disksize = e.disksize.value_or(static_cast<int32_t>(e.data.size()));
        put(out, d, e.filepos.value_or(at));
        // The stored and the unpacked size are the same, and the zero left at d + 13 marks the
        // entry as uncompressed.
        put(out, d + 4, disksize);
        put(out, d + 8, disksize);
        out[d + 12] = e.type;
        // Cut at 16 characters; shorter names keep the buffer's zeros as padding.
        for (size_t k = 0; k < 16 && k < e.directory_name.size(); ++k) {
            out[d + 16 + k] = static_cast<uint8_t>(e.directory_name[k]);
        }
    }
    return out;
}

} // namespace testsupport
