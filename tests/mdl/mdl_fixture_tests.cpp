/*
 * Parses the model files of the fixture directory and compares the result with the same bytes read
 * a second time through the record structs. The main test runs each file through parse_bytes, uses
 * is_model to decide whether success is expected, then hands bytes and parsed data to
 * check_against_file. Models listed by name are also held to a fixed table of counts, which would
 * catch a mistake shared by both ways of reading. Three further tests pin the details of single
 * files. The tests share no state beyond that constant table.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mdl_test_helpers.h"
#include "parsers/mdl_records.h"
#include "parsers/parse_utils.h"
#include "support/fixtures.h"

namespace mdl_tests {
namespace {

using tessark::read_from;

// For "models/man.mdl" the last slash is at 6, so the name starts at 7. A path without a slash
// comes back whole, because npos + 1 wraps to 0.
std::string file_name(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

struct ExpectedCounts {
    // The table's rows are filled by position, so reordering these fields would silently shift the
    // numbers.
    int bones, hitboxes, sequences, textures, skin_refs, skin_families, bodyparts;
};

// Counts as the files' headers give them, for the models this suite knows by name.
const std::map<std::string, ExpectedCounts> &known_models() {
    // Built once and returned by reference, so the iterator from find() and the end() of a later
    // call belong to the same map.
    static const std::map<std::string, ExpectedCounts> models = {
        {"alpha_test.mdl", {1, 1, 1, 1, 1, 1, 1}},
        {"blend_additive.mdl", {1, 0, 1, 2, 2, 1, 1}},
        {"chrome_sphere.mdl", {1, 1, 1, 1, 1, 1, 1}},
        {"duplicate_bodyparts.mdl", {1, 0, 1, 1, 1, 1, 9}},
        {"man.mdl", {8, 6, 3, 0, 0, 0, 2}},
        {"manT.mdl", {0, 0, 0, 5, 3, 2, 0}},
        {"multiple_roots.mdl", {19, 0, 1, 1, 1, 1, 1}},
        {"unnamed_bones.mdl", {9, 0, 1, 1, 1, 1, 1}},
    };
    return models;
}

// The size test has to come first: only when a whole header is there may the magic be read from
// the first four bytes. The header read in check_against_file relies on the same guarantee.
bool is_model(const Bytes &bytes) {
    return bytes.size() >= sizeof(tessark::MDLHeader) && read_from<int32_t>(bytes.data()) == tessark::MDL_MAGIC;
}

// Checks one parsed model against the records of its own file, read here independently.
void check_against_file(const Bytes &bytes, const tessark::MDLData &data, const std::string &name) {
    // The caller must have passed is_model first, as the header is read here without a size check.
    // The ASSERT lines in this function return only from it, so the calling test still goes on to
    // its table of known counts.
    const auto header = read_from<tessark::MDLHeader>(bytes.data());
    EXPECT_EQ(data.bones.size(), static_cast<size_t>(header.numbones)) << name;
    EXPECT_EQ(data.hitboxes.size(), static_cast<size_t>(header.numhitboxes)) << name;
    EXPECT_EQ(data.textures.size(), static_cast<size_t>(header.numtextures)) << name;
    EXPECT_EQ(data.num_skin_ref, header.numskinref) << name;
    EXPECT_EQ(data.num_skin_families, header.numskinfamilies) << name;
    // Widening the first factor makes the product a size_t. Three references and two families need
    // 6 entries; an empty table with nonzero counts fails here.
    EXPECT_EQ(data.skin_table.size(), static_cast<size_t>(header.numskinref) * header.numskinfamilies) << name;
    for (int16_t entry : data.skin_table) {
        EXPECT_GE(entry, 0) << name;
        EXPECT_LT(entry, header.numtextures) << name;
    }
    // Four output bytes per pixel, so a 28x32 texture needs 3584. A texture kept without its
    // pixels fails, which means each one in the fixtures has to be decoded.
    for (const auto &texture : data.textures) {
        EXPECT_EQ(texture.data.size(), size_t(4) * texture.width * texture.height) << name << " " << texture.name;
    }

    // ASSERT rather than EXPECT, since p walks the parsed parts and the file's records in step,
    // and a surplus parsed part would read beyond the record table.
    ASSERT_EQ(data.bodyparts.size(), static_cast<size_t>(header.numbodyparts)) << name;
    for (size_t p = 0; p < data.bodyparts.size(); ++p) {
        const auto part_record =
            read_from<tessark::MDLBodyPart>(bytes.data() + header.bodypartindex + sizeof(tessark::MDLBodyPart) * p);
        const auto &part = data.bodyparts[p];
        ASSERT_EQ(part.models.size(), static_cast<size_t>(part_record.nummodels)) << name << " part " << p;
        for (size_t m = 0; m < part.models.size(); ++m) {
            // modelindex counts from the start of the file, not from the body part's own record.
            const auto model_record =
                read_from<tessark::MDLModel>(bytes.data() + part_record.modelindex + sizeof(tessark::MDLModel) * m);
            const auto &model = part.models[m];
            const std::string where = name + " part " + std::to_string(p) + " model " + std::to_string(m);
            // Coordinates lie flat, three per vertex or normal, while the bone lists hold one byte
            // for each.
            EXPECT_EQ(model.vertices.size(), size_t(3) * model_record.numverts) << where;
            EXPECT_EQ(model.normals.size(), size_t(3) * model_record.numnorms) << where;
            EXPECT_EQ(model.vert_bone.size(), static_cast<size_t>(model_record.numverts)) << where;
            EXPECT_EQ(model.norm_bone.size(), static_cast<size_t>(model_record.numnorms)) << where;
            for (uint8_t bone : model.vert_bone) {
                EXPECT_LT(bone, data.bones.size()) << where;
            }
            ASSERT_EQ(model.meshes.size(), static_cast<size_t>(model_record.nummesh)) << where;
            // Back from coordinates to whole triples, because the corner indices below count
            // vertices and normals.
            const size_t vertex_count = model.vertices.size() / 3;
            const size_t normal_count = model.normals.size() / 3;
            for (const auto &mesh : model.meshes) {
                // Strips and fans are already unrolled at this point, so corners come in threes,
                // and a real mesh is expected to have at least one triangle.
                EXPECT_FALSE(mesh.triangle_verts.empty()) << where;
                EXPECT_EQ(mesh.triangle_verts.size() % 3, 0u) << where;
                for (const auto &tv : mesh.triangle_verts) {
                    // Indices are passed on as stored; every one of a real model is in range.
                    ASSERT_GE(tv.vertex_index, 0) << where;
                    ASSERT_LT(static_cast<size_t>(tv.vertex_index), vertex_count) << where;
                    ASSERT_GE(tv.normal_index, 0) << where;
                    ASSERT_LT(static_cast<size_t>(tv.normal_index), normal_count) << where;
                    ASSERT_TRUE(std::isfinite(tv.s) && std::isfinite(tv.t)) << where;
                }
            }
        }
    }

    ASSERT_EQ(data.sequences.size(), static_cast<size_t>(header.numseq)) << name;
    for (size_t i = 0; i < data.sequences.size(); ++i) {
        const auto desc =
            read_from<tessark::MDLSequenceDesc>(bytes.data() + header.seqindex + sizeof(tessark::MDLSequenceDesc) * i);
        const auto &seq = data.sequences[i];
        EXPECT_EQ(seq.num_frames, desc.numframes) << name << " " << seq.name;
        // Frames are demanded only for group 0 and only when there are bones to pose. For other
        // sequences the stored frame count is still compared, but the frames themselves may be
        // absent.
        if (desc.seqgroup == 0 && desc.numframes > 0 && header.numbones > 0) {
            EXPECT_EQ(seq.frames.size(), static_cast<size_t>(desc.numframes)) << name << " " << seq.name;
        }
        for (const auto &frame : seq.frames) {
            // Both lists have the same length, which lets one index k serve positions and
            // rotations alike.
            ASSERT_EQ(frame.bone_pos.size(), data.bones.size() * 3);
            ASSERT_EQ(frame.bone_rot.size(), data.bones.size() * 3);
            for (size_t k = 0; k < frame.bone_pos.size(); ++k) {
                ASSERT_TRUE(std::isfinite(frame.bone_pos[k])) << name << " " << seq.name;
                ASSERT_TRUE(std::isfinite(frame.bone_rot[k])) << name << " " << seq.name;
            }
        }
    }
}

TEST(MDLFixtureTest, EveryRealModelParsesAsItsHeaderSays) {
    SKIP_WITHOUT_FIXTURES();
    const std::vector<std::string> paths = testsupport::fixture_files("models", ".mdl");
    ASSERT_FALSE(paths.empty());
    size_t models = 0;
    for (const std::string &path : paths) {
        const std::string name = file_name(path);
        const Bytes bytes = testsupport::read_file(path);
        auto parsed = parse_bytes(bytes);
        // A file without the model magic is part of the check too: the parser has to refuse it,
        // and its data is not looked at.
        if (!is_model(bytes)) {
            EXPECT_FALSE(parsed->ok) << name << " is not a studio model";
            continue;
        }
        ASSERT_TRUE(parsed->ok) << name;
        ++models;
        check_against_file(bytes, parsed->data(), name);

        // A model outside the table is held only to its own header, so a new fixture needs no
        // entry here.
        const auto known = known_models().find(name);
        if (known == known_models().end()) {
            continue;
        }
        const ExpectedCounts &expected = known->second;
        const tessark::MDLData &data = parsed->data();
        EXPECT_EQ(data.bones.size(), static_cast<size_t>(expected.bones)) << name;
        EXPECT_EQ(data.hitboxes.size(), static_cast<size_t>(expected.hitboxes)) << name;
        EXPECT_EQ(data.sequences.size(), static_cast<size_t>(expected.sequences)) << name;
        EXPECT_EQ(data.textures.size(), static_cast<size_t>(expected.textures)) << name;
        EXPECT_EQ(data.num_skin_ref, expected.skin_refs) << name;
        EXPECT_EQ(data.num_skin_families, expected.skin_families) << name;
        EXPECT_EQ(data.bodyparts.size(), static_cast<size_t>(expected.bodyparts)) << name;
    }
    // With eight names in the table, fewer than eight parsed models fails the test, for instance
    // when part of the fixture directory is gone.
    EXPECT_GE(models, known_models().size());
}

TEST(MDLFixtureTest, SequenceGroupFileIsRefused) {
    SKIP_WITHOUT_FIXTURES();
    const Bytes bytes = testsupport::read_file(testsupport::fixture_path("models/man01.mdl"));
    // An empty read would be refused as well, and the test would then pass without having tried
    // the file's contents.
    ASSERT_FALSE(bytes.empty());
    EXPECT_FALSE(parse_bytes(bytes)->ok);
}

TEST(MDLFixtureTest, ManModelDetails) {
    SKIP_WITHOUT_FIXTURES();
    const Bytes bytes = testsupport::read_file(testsupport::fixture_path("models/man.mdl"));
    auto parsed = parse_bytes(bytes);
    ASSERT_TRUE(parsed->ok);
    const tessark::MDLData &data = parsed->data();
    ASSERT_EQ(data.bodyparts.size(), 2u);
    EXPECT_EQ(data.bodyparts[0].models.size(), 1u);
    EXPECT_EQ(data.bodyparts[1].models.size(), 3u);
    // The size has to be settled before sequences 0 to 2 are indexed.
    ASSERT_EQ(data.sequences.size(), 3u);
    EXPECT_EQ(data.sequences[0].name, "reference");
    EXPECT_EQ(data.sequences[1].name, "walk");
    EXPECT_EQ(data.sequences[1].num_frames, 26);
    EXPECT_EQ(data.sequences[1].fps, 30.0f);
    EXPECT_EQ(data.sequences[2].name, "arms_up");
    EXPECT_EQ(data.sequences[2].fps, 25.0f);
    // Without textures of its own, the corners keep their texel coordinates.
    EXPECT_TRUE(data.textures.empty());
}

TEST(MDLFixtureTest, TextureFileDetails) {
    SKIP_WITHOUT_FIXTURES();
    const Bytes bytes = testsupport::read_file(testsupport::fixture_path("models/manT.mdl"));
    auto parsed = parse_bytes(bytes);
    ASSERT_TRUE(parsed->ok);
    const tessark::MDLData &data = parsed->data();
    ASSERT_EQ(data.textures.size(), 5u);
    // Two families of three references each.
    EXPECT_EQ(data.skin_table.size(), 6u);
    for (const auto &texture : data.textures) {
        EXPECT_FALSE(texture.name.empty());
        // Starting at 3 and stepping by 4 visits the alpha bytes alone: 3, 7, 11 and so on.
        for (size_t i = 3; i < texture.data.size(); i += 4) {
            ASSERT_EQ(texture.data[i], 255) << texture.name;
        }
    }
}

} // namespace
} // namespace mdl_tests
