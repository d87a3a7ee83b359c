// The texture-archive reader on any bytes: it refuses only an unusable archive, never
// reads outside the input, and every texture it hands out is whole and found again by
// its name in any case.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "parsers/wad_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tessark::WADParser parser;
    if (!parser.parse(data, size)) {
        return 0;
    }
    FUZZ_CHECK(parser.get_texture_count() >= 0);
    for (const std::string &name : parser.get_texture_names()) {
        const tessark::WADTexture *texture = parser.get_texture(name);
        FUZZ_CHECK(texture != nullptr && parser.has_texture(name));
        FUZZ_CHECK(texture->width >= 1 && texture->width <= tessark::WAD_MAX_TEXTURE_SIDE);
        FUZZ_CHECK(texture->height >= 1 && texture->height <= tessark::WAD_MAX_TEXTURE_SIDE);
        FUZZ_CHECK(texture->data.size() == static_cast<size_t>(texture->width) * texture->height * 4);
        FUZZ_CHECK(parser.get_texture(tessark::WADParser::to_lower(name)) == texture);
    }
    parser.has_texture("");
    parser.get_texture(std::string(40, 'a'));
    return 0;
}
