/*
 * Turns a model's body part records into nested output: parts hold sub-models, which hold vertex
 * data and meshes, which hold flat triangle lists. Control follows the same nesting, from
 * parse_bodyparts through parse_submodel to parse_triangles. File ranges are checked against the
 * input size before they are read, and below the part list take_output is asked for the bytes
 * first; a refusal drops that piece and keeps what was already built. The header and the textures
 * must be parsed beforehand, because texture sizes scale the texture coordinates.
 */
#include <cstdlib>

#include "parsers/mdl_bounds.h"
#include "parsers/mdl_parser.h"
#include "parsers/parse_utils.h"

namespace tessark {

using mdl_detail::check_range;
using mdl_detail::fixed_string;
using mdl_detail::widen;

namespace {

constexpr size_t COMMAND_VERTEX_BYTES = 8; // vertex index, normal index, s, t

} // namespace

void MDLParser::parse_bodyparts(const uint8_t *data, size_t size) {
    const int32_t count = header_data.numbodyparts;
    if (count <= 0 || !check_range(widen(header_data.bodypartindex), widen(count), sizeof(MDLBodyPart), size)) {
        return;
    }
    const std::vector<MDLBodyPart> records =
        read_arr<MDLBodyPart>(data, widen(header_data.bodypartindex), widen(count));
    mdl_data.bodyparts.resize(records.size());
    // One scratch buffer serves all meshes, so its capacity is reused from command to command.
    std::vector<TmpVert> command;
    for (size_t i = 0; i < records.size(); ++i) {
        const MDLBodyPart &record = records[i];
        ParsedBodyPart &part = mdl_data.bodyparts[i];
        part.name = fixed_string(record.name, sizeof(record.name));
        // A part whose sub-model list is empty or out of bounds keeps its name and its slot, so
        // part indexes still match the file.
        if (record.nummodels <= 0 ||
            !check_range(widen(record.modelindex), widen(record.nummodels), sizeof(MDLModel), size)) {
            continue;
        }
        // Body parts may share one sub-model list; every copy counts against the output.
        if (!take_output(widen(record.nummodels) * sizeof(ParsedBodyPart::SubModel))) {
            continue;
        }
        const std::vector<MDLModel> models = read_arr<MDLModel>(data, widen(record.modelindex), widen(record.nummodels));
        part.models.resize(models.size());
        for (size_t m = 0; m < models.size(); ++m) {
            parse_submodel(data, size, models[m], part.models[m], command);
        }
    }
}

void MDLParser::parse_submodel(const uint8_t *data, size_t size, const MDLModel &record,
                               ParsedBodyPart::SubModel &out, std::vector<TmpVert> &command) {
    out.name = fixed_string(record.name, sizeof(record.name));

    const uint64_t verts = widen(record.numverts);
    const uint64_t norms = widen(record.numnorms);
    // Each of the four arrays loads on its own: one that fails its range check or is refused by
    // take_output stays empty while the others may fill, so their lengths can differ. The range
    // check comes first, so a bad range is never charged. The counts are 64-bit, which keeps verts
    // * 3 from wrapping.
    if (record.numverts > 0 && check_range(widen(record.vertindex), verts * 3, sizeof(float), size) &&
        take_output(verts * 3 * sizeof(float))) {
        out.vertices = read_arr<float>(data, widen(record.vertindex), verts * 3);
    }
    if (record.numnorms > 0 && check_range(widen(record.normindex), norms * 3, sizeof(float), size) &&
        take_output(norms * 3 * sizeof(float))) {
        out.normals = read_arr<float>(data, widen(record.normindex), norms * 3);
    }
    if (record.numverts > 0 && check_range(widen(record.vertinfoindex), verts, 1, size) && take_output(verts)) {
        out.vert_bone = read_arr<uint8_t>(data, widen(record.vertinfoindex), verts);
    }
    if (record.numnorms > 0 && check_range(widen(record.norminfoindex), norms, 1, size) && take_output(norms)) {
        out.norm_bone = read_arr<uint8_t>(data, widen(record.norminfoindex), norms);
    }

    // Without a usable mesh list the sub-model still keeps the vertex data loaded above.
    if (record.nummesh <= 0 || !check_range(widen(record.meshindex), widen(record.nummesh), sizeof(MDLMesh), size) ||
        !take_output(widen(record.nummesh) * sizeof(ParsedMDLMesh))) {
        return;
    }
    const std::vector<MDLMesh> meshes = read_arr<MDLMesh>(data, widen(record.meshindex), widen(record.nummesh));
    out.meshes.resize(meshes.size());
    for (size_t k = 0; k < meshes.size(); ++k) {
        parse_triangles(data, size, meshes[k], out.meshes[k], command);
    }
}

void MDLParser::parse_triangles(const uint8_t *data, size_t size, const MDLMesh &record, ParsedMDLMesh &out,
                                std::vector<TmpVert> &command) {
    out.skin_ref = record.skinref;
    // Only the start is checked here. The list ends at a zero word, so the loop below has to check
    // the length of each command as it reaches it. A refused mesh keeps its skin_ref and has no
    // triangles.
    if (record.triindex < 0 || static_cast<uint64_t>(record.triindex) >= size) {
        return;
    }
    // A word never uses the last byte of an odd-sized input.
    const size_t end = size & ~static_cast<size_t>(1);
    size_t pos = static_cast<size_t>(record.triindex);

    // Zero means that the texture size is unknown, and the raw coordinate is then kept. With a
    // width of 256, an s of 64 becomes 0.25.
    float s_scale = 0.0f;
    float t_scale = 0.0f;
    if (record.skinref >= 0 && static_cast<size_t>(record.skinref) < mdl_data.textures.size()) {
        const ParsedMDLTexture &texture = mdl_data.textures[static_cast<size_t>(record.skinref)];
        s_scale = texture.width > 0 ? static_cast<float>(texture.width) : 0.0f;
        t_scale = texture.height > 0 ? static_cast<float>(texture.height) : 0.0f;
    }

    while (pos < end && end - pos >= 2) {
        const int16_t word = read_from<int16_t>(data + pos);
        pos += 2;
        if (word == 0) {
            break;
        }
        // The sign picks the layout and the magnitude is the vertex count: -5 is a fan of 5
        // vertices, giving 3 triangles, and 4 is a strip giving 2.
        const bool fan = word < 0;
        // Widened to int before abs, so that -32768 gives 32768, which int16_t cannot hold.
        const size_t n = static_cast<size_t>(std::abs(static_cast<int>(word)));
        // A command cut short by the end of the input ends the list; triangles from earlier
        // commands stay.
        if (end - pos < COMMAND_VERTEX_BYTES * n) {
            break;
        }
        // Meshes may share one command list, and short commands add no triangle, so the
        // bytes read count against the output as well as the corners written.
        const uint64_t corners = n >= 3 ? 3 * (n - 2) : 0;
        // A command of 5 vertices is charged 2 + 40 bytes read plus 9 corners written.
        if (!take_output(2 + COMMAND_VERTEX_BYTES * n + corners * sizeof(ParsedTriVertex))) {
            break;
        }
        command.resize(n);
        for (size_t v = 0; v < n; ++v) {
            const uint8_t *entry = data + pos + v * COMMAND_VERTEX_BYTES;
            TmpVert &tv = command[v];
            tv.vi = read_from<int16_t>(entry);
            tv.ni = read_from<int16_t>(entry + 2);
            tv.s = static_cast<float>(read_from<int16_t>(entry + 4));
            tv.t = static_cast<float>(read_from<int16_t>(entry + 6));
            if (s_scale > 0.0f) {
                tv.s /= s_scale;
            }
            if (t_scale > 0.0f) {
                tv.t /= t_scale;
            }
        }
        pos += COMMAND_VERTEX_BYTES * n;

        out.triangle_verts.reserve(out.triangle_verts.size() + corners);
        // Vertex v is the last corner of each triangle, so a command with fewer than three
        // vertices adds none. Five vertices give (0,1,2), (0,2,3), (0,3,4) as a fan and (0,1,2),
        // (2,1,3), (2,3,4) as a strip.
        for (size_t v = 2; v < n; ++v) {
            size_t a, b;
            if (fan) {
                a = 0;
                b = v - 1;
            } else if (v % 2 == 0) {
                a = v - 2;
                b = v - 1;
            } else {
                // Odd strip triangles swap their first two corners to keep the winding.
                a = v - 1;
                b = v - 2;
            }
            for (size_t c : {a, b, v}) {
                const TmpVert &tv = command[c];
                out.triangle_verts.push_back(ParsedTriVertex{tv.vi, tv.ni, tv.s, tv.t});
            }
        }
    }
}

} // namespace tessark
