#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "build_test_helpers.h"
#include "built_model_check.h"

namespace mdl_build_tests {
namespace {

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float INFINITE = std::numeric_limits<float>::infinity();

// Three chained bones, a hitbox on each, a mesh whose vertices follow the middle bone, and
// a sequence that animates every channel of the middle bone.
MDLWriter chained_model() {
    MDLWriter writer;
    for (int i = 0; i < 3; ++i) {
        MDLTestBone bone;
        bone.name = "b" + std::to_string(i);
        bone.parent = i - 1;
        bone.value = {{2.0f, 1.0f * i, 3.0f, 0.2f, -0.1f * i, 0.4f}};
        writer.bones.push_back(bone);
        MDLTestHitbox hitbox;
        hitbox.bone = i;
        hitbox.bbmin = {{-1, -2, -3}};
        hitbox.bbmax = {{1, 2, 3}};
        writer.hitboxes.push_back(hitbox);
    }
    MDLTestSubModel body = strip_submodel("body", 4, 1);
    body.meshes = {strip_mesh(0, {at(0), at(1), at(2), at(3)})};
    writer.bodyparts = {MDLTestBodyPart{"body", {body}}};
    MDLTestSequence walk;
    walk.name = "walk";
    walk.numframes = 3;
    walk.streams.resize(2);
    for (MDLTestStream &stream : walk.streams[1]) {
        stream = {run_header(3, 3), anim_value(5), anim_value(-7), anim_value(9)};
    }
    writer.sequences = {walk};
    return writer;
}

struct Spoil {
    std::string what;
    std::function<void(MDLWriter &)> apply;
    float scale = 0.025f;
};

std::vector<Spoil> spoils() {
    std::vector<Spoil> out;
    const std::vector<std::pair<const char *, float>> values = {
        {"not a number", NOT_A_NUMBER}, {"infinite", INFINITE}, {"minus infinite", -INFINITE}};
    for (const auto &[name, bad] : values) {
        const std::string tag = std::string(" ") + name;
        for (size_t j = 0; j < 6; ++j) {
            const float value = bad;
            out.push_back({"rest value " + std::to_string(j) + tag, [j, value](MDLWriter &w) { w.bones[1].value[j] = value; }});
            // The stored animation values are multiplied by the channel's scale.
            out.push_back({"channel scale " + std::to_string(j) + tag, [j, value](MDLWriter &w) { w.bones[1].scale[j] = value; }});
        }
        for (size_t k = 0; k < 3; ++k) {
            const float value = bad;
            out.push_back({"hitbox minimum " + std::to_string(k) + tag, [k, value](MDLWriter &w) { w.hitboxes[1].bbmin[k] = value; }});
            out.push_back({"hitbox maximum " + std::to_string(k) + tag, [k, value](MDLWriter &w) { w.hitboxes[2].bbmax[k] = value; }});
            out.push_back({"vertex " + std::to_string(k) + tag,
                           [k, value](MDLWriter &w) { w.bodyparts[0].models[0].vertices[3 + k] = value; }});
            out.push_back({"normal " + std::to_string(k) + tag,
                           [k, value](MDLWriter &w) { w.bodyparts[0].models[0].normals[6 + k] = value; }});
        }
        out.push_back({"scale factor" + tag, [](MDLWriter &) {}, bad});
    }
    // Finite values whose sums or products leave the float range.
    out.push_back({"far rest positions", [](MDLWriter &w) {
                       for (MDLTestBone &bone : w.bones) {
                           bone.value[0] = 3e38f;
                       }
                       w.bodyparts[0].models[0].vertices[3] = 3e38f;
                       w.hitboxes[0].bbmin[0] = -3e38f;
                       w.hitboxes[0].bbmax[0] = 3e38f;
                   }});
    out.push_back({"huge channel scale", [](MDLWriter &w) { w.bones[1].scale[0] = 3e38f; }});
    out.push_back({"huge scale factor", [](MDLWriter &) {}, 1e38f});
    return out;
}

// No value read from a file, and none derived from one, may reach the engine unsound: a
// rotation that is not one makes the engine log an error (the skeleton's rest poses, every
// animation key), and positions, boxes and vertices that are not finite are no place.
TEST_F(ModelBuildTest, ValuesThatAreNotFiniteNeverReachTheEngine) {
    load_and_build(chained_model().build(), "build_sound_chain.mdl");
    const Summary sound = check_model(node, "sound");
    ASSERT_EQ(sound.bones, 3);
    ASSERT_EQ(sound.hitboxes, 3);
    ASSERT_EQ(sound.surfaces, 1);
    ASSERT_EQ(sound.animations, 1);
    ASSERT_TRUE(standin::engine_messages().empty()) << standin::engine_messages().front();

    for (const Spoil &spoil : spoils()) {
        SCOPED_TRACE(spoil.what);
        memdelete(node);
        node = memnew(godot::TessarkMDL);
        node->set_scale_factor(spoil.scale);
        MDLWriter writer = chained_model();
        spoil.apply(writer);
        standin::clear_engine_messages();
        load_and_build(writer.build(), "build_spoiled_chain.mdl");
        EXPECT_TRUE(standin::engine_messages().empty()) << standin::engine_messages().front();
        const Summary summary = check_model(node, spoil.what);
        EXPECT_EQ(summary.bones, sound.bones);
        EXPECT_EQ(summary.hitboxes, sound.hitboxes);
        EXPECT_EQ(summary.surfaces, sound.surfaces);
        EXPECT_EQ(summary.animations, sound.animations);
        EXPECT_EQ(summary.tracks, sound.tracks);
    }
}

} // namespace
} // namespace mdl_build_tests
