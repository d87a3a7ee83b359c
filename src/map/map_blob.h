#pragma once

#include <cstddef>
#include <cstdint>

#include "parsers/bsp_data.h"

namespace tessark {

// The reduced map blob: a version-30 map file holding only the planes, visibility,
// nodes, clip nodes, leaves and models of a parsed map, enough for the point, leaf,
// box and visibility queries and the clip hulls. Size 0 means there is no blob (no
// nodes or no leaves).
size_t reduced_blob_size(const BSPData &data);

// Writes the blob into `out`, which holds reduced_blob_size(data) zeroed bytes.
void write_reduced_blob(const BSPData &data, uint8_t *out);

} // namespace tessark
