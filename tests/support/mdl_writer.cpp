/*
 * Serialises a writer's lists into one byte vector in a single forward pass. Arrays of fixed-size
 * records are reserved as zeros, then patched when the data they point to is appended, so an
 * offset is the buffer's size just before that append. Positions are gathered in a layout on the
 * way, and the header's counts and offsets are filled in from it at the end. The free functions
 * make the command words, animation words and palettes that tests put into those lists.
 */
#include "support/mdl_writer.h"

#include <stdexcept>

#include "support/bytes.h"

namespace tessark_test {

using testsupport::append;
using testsupport::append_name;
using testsupport::Bytes;
using testsupport::put;

namespace {

// Record sizes on disk. The literal field offsets in build() must stay inside them: the last
// texture field, for instance, is four bytes at 76 and ends exactly at 80.
constexpr size_t HEADER_BYTES = 244;
constexpr size_t SEQUENCE_BYTES = 176;
constexpr size_t ANIMATION_BYTES = 12;
constexpr size_t TEXTURE_BYTES = 80;
constexpr size_t BODYPART_BYTES = 76;
constexpr size_t SUBMODEL_BYTES = 112;
constexpr size_t MESH_BYTES = 20;

// The sign of the leading count tells strip from fan: three corners with sign -1 give -3 and then
// twelve words. An empty corner list writes 0, the same word that end_commands uses to close the
// list. The count must fit in 16 bits.
void add_command(std::vector<int16_t> &commands, int sign, const std::vector<MDLTestCorner> &corners) {
    commands.push_back(static_cast<int16_t>(sign * static_cast<int>(corners.size())));
    for (const MDLTestCorner &c : corners) {
        commands.push_back(c.vertex);
        commands.push_back(c.normal);
        commands.push_back(c.s);
        commands.push_back(c.t);
    }
}

void put_i32(Bytes &out, size_t offset, int32_t value) { put(out, offset, value); }

// Offsets are stored as signed 32-bit values, so the file has to stay below 2 GiB.
void put_offset(Bytes &out, size_t offset, size_t value) { put_i32(out, offset, static_cast<int32_t>(value)); }

template <typename T>
void append_all(Bytes &out, const std::vector<T> &values) {
    for (const T &v : values) {
        append(out, v);
    }
}

} // namespace

void add_strip(std::vector<int16_t> &commands, const std::vector<MDLTestCorner> &corners) {
    add_command(commands, 1, corners);
}

void add_fan(std::vector<int16_t> &commands, const std::vector<MDLTestCorner> &corners) {
    add_command(commands, -1, corners);
}

void end_commands(std::vector<int16_t> &commands) { commands.push_back(0); }

// The valid count is the low byte and the total the high byte: run_header(2, 5) is 0x0502.
uint16_t run_header(uint8_t valid, uint8_t total) { return static_cast<uint16_t>(valid | (total << 8)); }

// Keeps the bit pattern, so -1 becomes 0xFFFF.
uint16_t anim_value(int16_t value) { return static_cast<uint16_t>(value); }

std::vector<uint8_t> mdl_test_palette() {
    std::vector<uint8_t> palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(static_cast<uint8_t>(i));
        palette.push_back(static_cast<uint8_t>(255 - i));
        palette.push_back(static_cast<uint8_t>(i ^ 0x5A));
    }
    return palette;
}

// Works on local buffers and leaves the writer unchanged, so one writer can be built repeatedly.
// Throws std::runtime_error when an animation stream lies out of reach of its 16-bit offset;
// layout_out is then left untouched.
std::vector<uint8_t> MDLWriter::build(MDLLayout *layout_out) const {
    MDLLayout layout;
    Bytes out(HEADER_BYTES, 0);
    put_i32(out, 0, magic);
    put_i32(out, 4, version);
    put_i32(out, 72, 0); // length: never compared with the input

    // Bones and hitboxes hold no offsets, so they are appended field by field, and the order of
    // the appends is the record layout.
    layout.bones = out.size();
    for (const MDLTestBone &bone : bones) {
        append_name(out, bone.name, 32);
        append(out, bone.parent);
        append(out, int32_t(0)); // flags
        for (int k = 0; k < 6; ++k) {
            append(out, int32_t(-1)); // bone controllers
        }
        for (float v : bone.value) {
            append(out, v);
        }
        for (float v : bone.scale) {
            append(out, v);
        }
    }

    layout.hitboxes = out.size();
    for (const MDLTestHitbox &hitbox : hitboxes) {
        append(out, hitbox.bone);
        append(out, hitbox.group);
        for (float v : hitbox.bbmin) {
            append(out, v);
        }
        for (float v : hitbox.bbmax) {
            append(out, v);
        }
    }

    layout.sequences = out.size();
    // All descriptions are reserved before any animation data is appended; otherwise the first
    // sequence's streams would split the array that the header describes by one offset and a
    // count.
    out.resize(out.size() + SEQUENCE_BYTES * sequences.size(), 0);
    for (size_t i = 0; i < sequences.size(); ++i) {
        const MDLTestSequence &seq = sequences[i];
        const size_t desc = layout.sequences + SEQUENCE_BYTES * i;
        // Longer names are cut. A name of 32 bytes or more fills the field and leaves no closing
        // zero.
        for (size_t c = 0; c < seq.name.size() && c < 32; ++c) {
            out[desc + c] = static_cast<uint8_t>(seq.name[c]);
        }
        put(out, desc + 32, seq.fps);
        put_i32(out, desc + 36, seq.flags);
        put_i32(out, desc + 56, seq.numframes);
        for (int k = 0; k < 3; ++k) {
            put(out, desc + 76 + 4 * k, seq.linear_movement[k]);
        }
        put_i32(out, desc + 120, 1); // one blend

        // The block starts with one record per bone, each holding six 16-bit stream offsets, and
        // the streams of this sequence follow. It is written here whatever seqgroup says.
        const size_t block = out.size();
        layout.anim_blocks.push_back(block);
        put_offset(out, desc + 124, block);
        put_i32(out, desc + 156, seq.seqgroup);
        out.resize(out.size() + ANIMATION_BYTES * bones.size(), 0);
        // Streams for bones that do not exist are ignored, and bones without streams keep six zero
        // offsets.
        for (size_t b = 0; b < bones.size() && b < seq.streams.size(); ++b) {
            for (size_t j = 0; j < 6; ++j) {
                const MDLTestStream &stream = seq.streams[b][j];
                if (stream.empty()) {
                    continue;
                }
                // Offsets count from the bone's own record, not from the block. With two bones the
                // records take 24 bytes, so a first stream belonging to bone 0 gets 24, and one
                // belonging to bone 1 gets 12.
                const size_t relative = out.size() - (block + ANIMATION_BYTES * b);
                if (relative > 0xFFFF) {
                    throw std::runtime_error("animation stream too far from its bone record");
                }
                put(out, block + ANIMATION_BYTES * b + 2 * j, static_cast<uint16_t>(relative));
                append_all(out, stream);
            }
        }
    }

    // Only the records are placed here; their pixels and palettes go to the end of the file, after
    // the model data.
    layout.textures = out.size();
    out.resize(out.size() + TEXTURE_BYTES * textures.size(), 0);

    layout.skins = out.size();
    // Nothing is padded, so the body parts start right behind the last skin word.
    append_all(out, skin_table);

    layout.bodyparts = out.size();
    out.resize(out.size() + BODYPART_BYTES * bodyparts.size(), 0);
    for (size_t p = 0; p < bodyparts.size(); ++p) {
        const MDLTestBodyPart &part = bodyparts[p];
        const size_t record = layout.bodyparts + BODYPART_BYTES * p;
        for (size_t c = 0; c < part.name.size() && c < 64; ++c) {
            out[record + c] = static_cast<uint8_t>(part.name[c]);
        }
        put_i32(out, record + 64, static_cast<int32_t>(part.models.size()));
        put_offset(out, record + 72, out.size());
        // Added even for a part without models, so that submodels[p] exists for each part.
        layout.submodels.emplace_back();
        for (size_t m = 0; m < part.models.size(); ++m) {
            // The records are not reserved yet, so their places are computed from the current end;
            // the resize below must follow directly.
            layout.submodels[p].push_back(out.size() + SUBMODEL_BYTES * m);
        }
        out.resize(out.size() + SUBMODEL_BYTES * part.models.size(), 0);
    }

    // A second pass, because a part's sub-model records must stay contiguous and are all reserved
    // by now. Everything that varies in size can be appended freely.
    layout.meshes.resize(bodyparts.size());
    layout.commands.resize(bodyparts.size());
    for (size_t p = 0; p < bodyparts.size(); ++p) {
        for (size_t m = 0; m < bodyparts[p].models.size(); ++m) {
            const MDLTestSubModel &model = bodyparts[p].models[m];
            const size_t record = layout.submodels[p][m];
            for (size_t c = 0; c < model.name.size() && c < 64; ++c) {
                out[record + c] = static_cast<uint8_t>(model.name[c]);
            }
            put_i32(out, record + 72, static_cast<int32_t>(model.meshes.size()));
            put_offset(out, record + 76, out.size());
            layout.meshes[p].emplace_back();
            layout.commands[p].emplace_back();
            for (size_t k = 0; k < model.meshes.size(); ++k) {
                layout.meshes[p][m].push_back(out.size() + MESH_BYTES * k);
            }
            out.resize(out.size() + MESH_BYTES * model.meshes.size(), 0);

            // Integer division: seven floats declare two vertices, though all seven are written.
            // The bone index lists are not checked against these counts.
            put_i32(out, record + 80, static_cast<int32_t>(model.vertices.size() / 3));
            // Each offset has to be stored immediately before its own append, since the append
            // moves the end of the buffer.
            put_offset(out, record + 84, out.size());
            append_all(out, model.vert_bone);
            put_offset(out, record + 88, out.size());
            append_all(out, model.vertices);
            put_i32(out, record + 92, static_cast<int32_t>(model.normals.size() / 3));
            put_offset(out, record + 96, out.size());
            append_all(out, model.norm_bone);
            put_offset(out, record + 100, out.size());
            append_all(out, model.normals);

            for (size_t k = 0; k < model.meshes.size(); ++k) {
                const MDLTestMesh &mesh = model.meshes[k];
                const size_t mesh_record = layout.meshes[p][m][k];
                // Records the same position that goes into the mesh record, so a test can patch
                // either the pointer or the commands.
                layout.commands[p][m].push_back(out.size());
                put_offset(out, mesh_record + 4, out.size());
                put_i32(out, mesh_record + 8, mesh.skinref);
                append_all(out, mesh.commands);
            }
        }
    }

    for (size_t i = 0; i < textures.size(); ++i) {
        const MDLTestTexture &texture = textures[i];
        const size_t record = layout.textures + TEXTURE_BYTES * i;
        for (size_t c = 0; c < texture.name.size() && c < 64; ++c) {
            out[record + c] = static_cast<uint8_t>(texture.name[c]);
        }
        put_i32(out, record + 64, texture.flags);
        put_i32(out, record + 68, texture.width);
        put_i32(out, record + 72, texture.height);
        // One offset serves both: the palette has none of its own and follows the last pixel, so
        // pixels should hold width x height bytes for a reader to find it.
        put_offset(out, record + 76, out.size());
        layout.texture_data.push_back(out.size());
        append_all(out, texture.pixels);
        append_all(out, texture.palette);
    }

    // The layout is complete here. Skin counts are the exception to derived counts: they are
    // written as set, whatever the table's length.
    put_i32(out, 140, static_cast<int32_t>(bones.size()));
    put_offset(out, 144, layout.bones);
    put_i32(out, 156, static_cast<int32_t>(hitboxes.size()));
    put_offset(out, 160, layout.hitboxes);
    put_i32(out, 164, static_cast<int32_t>(sequences.size()));
    put_offset(out, 168, layout.sequences);
    put_i32(out, 180, static_cast<int32_t>(textures.size()));
    put_offset(out, 184, layout.textures);
    put_i32(out, 192, num_skin_ref);
    put_i32(out, 196, num_skin_families);
    put_offset(out, 200, layout.skins);
    put_i32(out, 204, static_cast<int32_t>(bodyparts.size()));
    put_offset(out, 208, layout.bodyparts);

    if (layout_out != nullptr) {
        *layout_out = std::move(layout);
    }
    return out;
}

} // namespace tessark_test
