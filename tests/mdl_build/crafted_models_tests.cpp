#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "build_test_helpers.h"
#include "built_model_check.h"

namespace mdl_build_tests {
namespace {

// A model using every part the build reads: bones with parents, hitboxes, textures with a
// skin table, two body parts and an animated sequence.
MDLWriter rich_model() {
    MDLWriter writer;
    for (int i = 0; i < 4; ++i) {
        MDLTestBone bone;
        bone.name = i == 2 ? "Head" : "b" + std::to_string(i);
        bone.parent = i - 1;
        bone.value = {{1.0f * i, 2.0f, 3.0f, 0.1f * i, 0.2f, 0.3f}};
        writer.bones.push_back(bone);
    }
    for (int i = 0; i < 3; ++i) {
        MDLTestHitbox hitbox;
        hitbox.bone = i;
        hitbox.bbmin = {{-1, -2, -3}};
        hitbox.bbmax = {{1, 2, 3}};
        writer.hitboxes.push_back(hitbox);
    }
    writer.textures = {small_texture("a"), small_texture("b", 0x22)};
    writer.num_skin_ref = 2;
    writer.num_skin_families = 2;
    writer.skin_table = {0, 1, 1, 0};
    MDLTestSubModel body = strip_submodel("body", 6, 1);
    body.meshes = {strip_mesh(0, {at(0, 0, 0), at(1, 1, 0), at(2, 0, 1), at(3, 1, 1)}),
                   strip_mesh(1, {at(2), at(3), at(4), at(5)})};
    MDLTestSubModel extra = strip_submodel("extra", 3, 3);
    MDLTestMesh fan;
    fan.skinref = 1;
    add_fan(fan.commands, {at(0), at(1), at(2)});
    end_commands(fan.commands);
    extra.meshes = {fan};
    writer.bodyparts = {MDLTestBodyPart{"body", {body}}, MDLTestBodyPart{"extra", {extra, extra}}};
    MDLTestSequence walk;
    walk.name = "walk";
    walk.numframes = 6;
    walk.flags = 1;
    walk.streams.resize(4);
    walk.streams[1][0] = {run_header(3, 6), anim_value(5), anim_value(-7), anim_value(9)};
    walk.streams[2][5] = {run_header(1, 4), anim_value(100), run_header(2, 2), anim_value(1), anim_value(2)};
    writer.sequences = {walk};
    return writer;
}

// Altered copies of a sound model must load and build without fault, whatever they hold:
// the build reads every index, count and value the reader passes on.
TEST_F(ModelBuildTest, AlteredModelsBuildWithoutFault) {
    const Bytes original = rich_model().build();
    load_and_build(original, "crafted_original.mdl");
    ASSERT_GT(node->get_child_count(), 0);

    std::mt19937 random(20261221);
    std::uniform_int_distribution<size_t> position(0, original.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> edits(1, 8);
    const std::vector<uint8_t> extremes = {0x00, 0xFF, 0x7F, 0x80};
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = original;
        for (int e = edits(random); e > 0; --e) {
            // Half of the edits write an extreme byte, which makes huge or negative fields.
            const size_t at_byte = position(random);
            bytes[at_byte] = (e % 2) ? extremes[static_cast<size_t>(byte(random)) % extremes.size()]
                                     : static_cast<uint8_t>(byte(random));
        }
        godot::TessarkMDL *model = memnew(godot::TessarkMDL);
        const std::string path = testsupport::write_temp_file("crafted_round.mdl", bytes);
        standin::clear_engine_messages();
        if (model->load_mdl(godot::String::utf8(path.c_str())) == godot::OK) {
            model->build_model();
            for (int family = -1; family <= model->get_skin_count() && family < 4; ++family) {
                model->set_skin(family);
            }
            check_model(model, "round " + std::to_string(round));
        }
        // Nothing of the build is refused by the engine either.
        EXPECT_TRUE(standin::engine_messages().empty()) << "round " << round << ": " << standin::engine_messages().front();
        memdelete(model);
    }
    standin::clear_log();
}

} // namespace
} // namespace mdl_build_tests
