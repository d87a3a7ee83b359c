// The sprite reader on any bytes: a whole sprite or a refusal, never a read outside the
// input, and every frame it keeps decoded to its full size.

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "parsers/spr_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tessark::SPRParser parser;
    if (!parser.parse(data, size)) {
        return 0;
    }
    const tessark::SPRData &sprite = parser.get_data();
    FUZZ_CHECK(!sprite.frames.empty());
    for (const tessark::SPRFrame &frame : sprite.frames) {
        FUZZ_CHECK(frame.width >= 1 && frame.width <= static_cast<uint32_t>(tessark::SPR_MAX_FRAME_SIDE));
        FUZZ_CHECK(frame.height >= 1 && frame.height <= static_cast<uint32_t>(tessark::SPR_MAX_FRAME_SIDE));
        FUZZ_CHECK(frame.data.size() == static_cast<size_t>(frame.width) * frame.height * 4);
    }
    return 0;
}
