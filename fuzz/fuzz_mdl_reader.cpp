// The studio-model reader on any bytes: it refuses only a bad header, skips every damaged
// record, and never reads outside the input or builds more than its output budget allows.

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "parsers/mdl_parser.h"

namespace {

// Checks the sizes that code indexing the parsed model depends on; empty textures, skin tables and
// frame lists pass as absent data.
void check_parsed(const tessark::MDLData &model) {
    for (const tessark::ParsedMDLTexture &texture : model.textures) {
        if (!texture.data.empty()) {
            FUZZ_CHECK(texture.width > 0 && texture.height > 0);
            // Four bytes per pixel, so a 16 by 8 texture holds 512. Each side is widened before
            // multiplying, or the product could overflow int.
            FUZZ_CHECK(texture.data.size() == static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height) * 4);
        }
    }
    if (!model.skin_table.empty()) {
        FUZZ_CHECK(model.skin_table.size() ==
                   static_cast<size_t>(model.num_skin_ref) * static_cast<size_t>(model.num_skin_families));
    }
    for (const tessark::ParsedBodyPart &part : model.bodyparts) {
        for (const tessark::ParsedBodyPart::SubModel &sub : part.models) {
            // Flat arrays of triples: a length off by one or two would leave a partial vertex or
            // normal at the end.
            FUZZ_CHECK(sub.vertices.size() % 3 == 0 && sub.normals.size() % 3 == 0);
            for (const tessark::ParsedMDLMesh &mesh : sub.meshes) {
                FUZZ_CHECK(mesh.triangle_verts.size() % 3 == 0);
            }
        }
    }
    for (const tessark::ParsedSequence &sequence : model.sequences) {
        // A sequence may state num_frames and keep no frames, but a partly filled list is refused.
        FUZZ_CHECK(sequence.frames.empty() || sequence.frames.size() == static_cast<size_t>(sequence.num_frames));
        for (const tessark::ParsedAnimFrame &frame : sequence.frames) {
            // Three values per bone in every frame: with 2 bones both arrays hold 6, and with none
            // both are empty.
            FUZZ_CHECK(frame.bone_pos.size() == 3 * model.bones.size());
            FUZZ_CHECK(frame.bone_rot.size() == 3 * model.bones.size());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tessark::MDLParser parser;
    if (parser.parse(data, size)) {
        check_parsed(parser.get_data());
    }
    return 0;
}
