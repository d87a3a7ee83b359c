// The map reader on any bytes: it must refuse or parse without reading outside the input,
// and what it keeps must stay inside the limits its consumers rely on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "parsers/bsp_parser.h"
#include "parsers/bsp_pvs.h"

namespace {

void check_parsed(const tessark::BSPData &data) {
    FUZZ_CHECK(data.raw_to_parsed.size() >= data.faces.size() || data.faces.empty());
    for (const int32_t parsed : data.raw_to_parsed) {
        FUZZ_CHECK(parsed >= -1 && parsed < static_cast<int64_t>(data.faces.size()));
    }
    for (const tessark::BSPTextureData &texture : data.textures) {
        if (texture.has_data) {
            FUZZ_CHECK(texture.data.size() == static_cast<size_t>(texture.width) * texture.height * 4);
        }
    }
    for (const tessark::ParsedFace &face : data.faces) {
        FUZZ_CHECK(face.texture_width > 0 && face.texture_height > 0);
        FUZZ_CHECK(face.lightmap_width > 0 && face.lightmap_height > 0);
        FUZZ_CHECK(face.model_index >= -1); // -1: a face that no model lists
    }

    // Visibility rows of a few leaves, as the map node and the visibility manager read them.
    const int leaf_count = static_cast<int>(data.leafs.size());
    const int probes[] = {-1, 0, 1, 2, leaf_count / 2, leaf_count - 1, leaf_count};
    for (const int leaf : probes) {
        const std::vector<bool> row = data.decompress_pvs(leaf);
        FUZZ_CHECK(row.size() == data.leafs.size());
        int previous = -1;
        tessark::for_each_visible_leaf(data, leaf, [&](int visible) {
            FUZZ_CHECK(visible > previous && visible < leaf_count);
            FUZZ_CHECK(row[static_cast<size_t>(visible)]);
            previous = visible;
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tessark::BSPParser parser;
    if (parser.parse(data, size)) {
        check_parsed(parser.get_data());
    }
    return 0;
}
