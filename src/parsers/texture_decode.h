#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessark {

// The standard 256-colour palette that version-29 maps assume for their embedded
// textures (256 entries of R, G, B). Every other indexed texture carries its own.
extern const uint8_t QUAKE_PALETTE[768];

// Turns pixel_count palette indices into RGBA8 (out_rgba is resized to 4 x pixel_count).
// With has_transparency, index 255 becomes (0, 0, 0, 0); every other index is opaque.
void decode_palette_pixels(const uint8_t *pixel_data, const uint8_t *palette, size_t pixel_count,
                           bool has_transparency, std::vector<uint8_t> &out_rgba);

} // namespace tessark
