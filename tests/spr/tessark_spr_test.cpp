/*
 * Drives TessarkSPR from file to scene. Sprite files are assembled by SPRWriter, written to
 * temporary files and read by load_spr, and the result is checked through the getters and through
 * the Sprite3D that build_scene returns. The fixture gives each test a new resource and an emptied
 * log, and frees the sprites built through it. Reading the log with take_log also empties it, so
 * tests call it after a load to drop the loaded line before counting what the next step writes.
 * The plain tests at file level cover method binding, the pairing of frames with origins, and the
 * embedded animator text.
 */
#include <gtest/gtest.h>

#include <godot_cpp/classes/base_material3d.hpp>
#include <godot_cpp/classes/gd_script.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/script.hpp>
#include <godot_cpp/classes/sprite3d.hpp>
#include <godot_cpp/classes/standard_material3d.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector2i.hpp>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "nodes/animator_scripts.h"
#include "nodes/tessark_spr.h"
#include "parsers/spr_parser.h"
#include "sprite_animator_script.gen.h"
#include "support/engine_log.h"
#include "support/fresh_animator_scripts.h"
#include "support/fixtures.h"
#include "support/spr_writer.h"
#include "support/threads.h"

using godot::Array;
using godot::BaseMaterial3D;
using godot::Error;
using godot::GDScript;
using godot::Image;
using godot::ImageTexture;
using godot::Node;
using godot::PackedByteArray;
using godot::Ref;
using godot::Script;
using godot::Sprite3D;
using godot::StandardMaterial3D;
using godot::String;
using godot::TessarkSPR;
using godot::Texture2D;
using godot::Variant;
using godot::Vector2;
using godot::Vector2i;
using tessark_test::make_spr_frame;
using tessark_test::SPRWriter;

namespace {

// The path is decoded as UTF-8, so a temporary directory with non-ASCII characters in its name
// still reaches load_spr intact.
String path_string(const std::string &path) { return String::utf8(path.c_str()); }

std::string write_sprite(const std::string &name, const SPRWriter &writer) {
    return testsupport::write_temp_file(name, writer.build());
}

// Four frames: a single one, a group of two and another single one, each with its own
// size and origin.
SPRWriter four_frame_sprite(int32_t type = tessark::SPR_VP_PARALLEL, int32_t format = tessark::SPR_NORMAL) {
    SPRWriter writer;
    writer.type = type;
    writer.texture_format = format;
    writer.add_frame(make_spr_frame(4, 2, 10, -2, 1));
    // The two frames of the group count as frames 1 and 2, so the file yields 1 + 2 + 1 = 4 frames
    // in one flat list, and the 1 by 1 frame added last is index 3 with origin (5, -5).
    writer.add_group({make_spr_frame(3, 3, 20, -1, 2), make_spr_frame(2, 5, 30, 0, 3)});
    writer.add_frame(make_spr_frame(1, 1, 40, 5, -5));
    return writer;
}

// A single 8 by 4 frame with origin (-4, 2). The width differs from the 4 of the first frame in
// four_frame_sprite, which lets a test tell the two sprites apart by frame 0 alone.
SPRWriter one_frame_sprite(int32_t type = tessark::SPR_VP_PARALLEL, int32_t format = tessark::SPR_NORMAL) {
    SPRWriter writer;
    writer.type = type;
    writer.texture_format = format;
    writer.add_frame(make_spr_frame(8, 4, 0, -4, 2));
    return writer;
}

// Streamed into the assertions on the number of log lines, so a wrong count shows what was logged
// instead of just two numbers.
std::string texts(const std::vector<standin::LogLine> &lines) {
    std::string out;
    for (const standin::LogLine &line : lines) {
        // The parentheses matter: + binds tighter than ?:, so without them an error line would add
        // just its tag and lose its text and line break.
        out += (line.error ? "[err] " : "[out] ") + line.text + "\n";
    }
    return out;
}

// The override is held as a general material. The conversion to this Ref type yields a null Ref if
// it is of another class or not set, which is why tests check is_valid before they read from it.
Ref<StandardMaterial3D> material_of(Sprite3D *sprite) { return sprite->get_material_override(); }

// Searches internal children too, so the animator is found however it was added. Gives null when
// no child has the name, which callers must check before they dereference.
Node *animator_of(Sprite3D *sprite) {
    for (int32_t i = 0; i < sprite->get_child_count(true); ++i) {
        Node *child = sprite->get_child(i, true);
        if (String(child->get_name()) == "SpriteAnimationPlayer") {
            return child;
        }
    }
    return nullptr;
}

// GoogleTest creates a new fixture object for each test, so the resource and the list of built
// sprites are never carried over from one test to the next.
class SpriteResource : public ::testing::Test {
protected:
    void SetUp() override {
        spr.instantiate();
        // The log and the engine messages live outside the fixture, so lines left by an earlier
        // test would be counted as this one's unless both are cleared here.
        standin::clear_log();
        standin::clear_engine_messages();
    }

    // Builds and frees the sprite afterwards, so a failing check leaks nothing.
    Sprite3D *build() {
        Sprite3D *sprite = spr->build_scene();
        // With no sprite loaded build_scene gives null. The null is still returned to the test but
        // is kept out of the list that TearDown frees.
        if (sprite != nullptr) {
            built.push_back(sprite);
        }
        return sprite;
    }

    // Runs even when an ASSERT has ended the test body early, so both the message check and the
    // freeing still happen then.
    void TearDown() override {
        // Nothing the library does here should make the engine complain.
        for (const std::string &message : standin::engine_messages()) {
            ADD_FAILURE() << "engine message: " << message;
        }
        // Nodes are not reference counted, so each sprite has to be deleted by hand. Deleting one
        // takes its animator child along.
        for (Sprite3D *sprite : built) {
            memdelete(sprite);
        }
    }

    Ref<TessarkSPR> spr;
    // Owns the listed sprites until TearDown. A test that frees one itself must also take it out
    // of here, or it would be deleted twice.
    std::vector<Sprite3D *> built;
};

} // namespace

TEST_F(SpriteResource, AnswersEmptyValuesWithoutASprite) {
    EXPECT_EQ(spr->get_frame_count(), 0);
    EXPECT_TRUE(spr->get_frame_texture(0).is_null());
    EXPECT_EQ(spr->get_frame_origin(0), Vector2i(0, 0));
    EXPECT_EQ(spr->get_type(), 0);
    EXPECT_EQ(spr->get_texture_format(), 0);
    // Asking an empty resource for values is not an error, so the getters above must have logged
    // nothing. Only the build that follows reports one.
    EXPECT_TRUE(testsupport::take_log().empty());
    EXPECT_EQ(build(), nullptr);
    const std::vector<standin::LogLine> lines = testsupport::take_log();
    // A fatal assertion, because lines[0] is read next and would be out of bounds on an empty log.
    ASSERT_EQ(lines.size(), 1u) << texts(lines);
    EXPECT_TRUE(lines[0].error);
    EXPECT_EQ(lines[0].text, "[Tessark] build_scene: SPR not loaded");
}

TEST_F(SpriteResource, LoadsAndWritesTheLoadedLine) {
    // Type and format both differ from the defaults of four_frame_sprite, so the getters at the
    // end must return what the file holds and not a fixed value.
    const std::string path = write_sprite("four_frames.spr", four_frame_sprite(tessark::SPR_ORIENTED, tessark::SPR_ALPHATEST));
    EXPECT_EQ(spr->load_spr(path_string(path)), godot::OK);
    const std::vector<standin::LogLine> lines = testsupport::take_log();
    ASSERT_EQ(lines.size(), 1u) << texts(lines);
    EXPECT_FALSE(lines[0].error);
    EXPECT_EQ(lines[0].text, "[Tessark] Loaded SPR: " + path + " (4 frames)");
    EXPECT_EQ(spr->get_frame_count(), 4);
    EXPECT_EQ(spr->get_type(), tessark::SPR_ORIENTED);
    EXPECT_EQ(spr->get_texture_format(), tessark::SPR_ALPHATEST);
}

// A file that can't be opened is refused before the loaded sprite is touched, unlike one that
// opens but fails to parse, which clears it.
TEST_F(SpriteResource, AMissingFileKeepsTheEarlierSprite) {
    ASSERT_EQ(spr->load_spr(path_string(write_sprite("kept.spr", four_frame_sprite()))), godot::OK);
    // Holding the texture from before the failed load lets the last check prove that the cache
    // survived too. The frame count alone would still be 4 if the textures had been thrown away
    // and made again.
    const Ref<ImageTexture> before = spr->get_frame_texture(1);
    testsupport::take_log();
    const std::string missing = testsupport::fixtures_dir() + "/no/such/sprite.spr";
    EXPECT_EQ(spr->load_spr(path_string(missing)), godot::ERR_FILE_NOT_FOUND);
    const std::vector<standin::LogLine> lines = testsupport::take_log();
    ASSERT_EQ(lines.size(), 1u) << texts(lines);
    EXPECT_TRUE(lines[0].error);
    EXPECT_EQ(lines[0].text, "[Tessark] Cannot open SPR file: " + missing);
    EXPECT_EQ(spr->get_frame_count(), 4);
    EXPECT_EQ(spr->get_frame_texture(1), before);
}

TEST_F(SpriteResource, ARefusedFileLeavesNoSprite) {
    ASSERT_EQ(spr->load_spr(path_string(write_sprite("good.spr", four_frame_sprite()))), godot::OK);
    // The refused file carries its own type and format, so a header value left behind by the
    // failed parse would show up as a type other than 0 below.
    SPRWriter broken = four_frame_sprite(tessark::SPR_ORIENTED, tessark::SPR_ADDITIVE);
    // The version is the one thing changed from a file that loads, so the refusal can only come
    // from it.
    broken.version = 1;
    const std::string path = write_sprite("broken.spr", broken);
    testsupport::take_log();
    EXPECT_EQ(spr->load_spr(path_string(path)), godot::ERR_PARSE_ERROR);
    const std::vector<standin::LogLine> lines = testsupport::take_log();
    ASSERT_EQ(lines.size(), 1u) << texts(lines);
    EXPECT_TRUE(lines[0].error);
    EXPECT_EQ(lines[0].text, "[Tessark] Failed to parse SPR file: " + path);
    EXPECT_EQ(spr->get_frame_count(), 0);
    EXPECT_TRUE(spr->get_frame_texture(0).is_null());
    EXPECT_EQ(spr->get_type(), 0);
    // After a failed parse the resource behaves as if nothing had ever been loaded: no frames,
    // type 0 and no scene, although a good sprite was there before.
    EXPECT_EQ(build(), nullptr);

    // An empty file opens but holds no sprite.
    EXPECT_EQ(spr->load_spr(path_string(testsupport::write_temp_file("empty.spr", {}))), godot::ERR_PARSE_ERROR);
}

TEST_F(SpriteResource, ServesEachFrameAsOneCachedTexture) {
    ASSERT_EQ(spr->load_spr(path_string(write_sprite("frames.spr", four_frame_sprite()))), godot::OK);
    testsupport::take_log();
    tessark::SPRParser reference;
    // four_frame_sprite gives the same content on every call, so parsing these bytes directly
    // yields the very frames the resource should hold. The expected sizes, origins and pixels come
    // from there and are not spelled out here.
    const std::vector<uint8_t> bytes = four_frame_sprite().build();
    ASSERT_TRUE(reference.parse(bytes.data(), bytes.size()));
    for (int i = 0; i < 4; ++i) {
        const tessark::SPRFrame &frame = reference.get_data().frames[static_cast<size_t>(i)];
        const Ref<ImageTexture> texture = spr->get_frame_texture(i);
        ASSERT_TRUE(texture.is_valid()) << i;
        // Asking twice must give the same object, not an equal copy; the Ref comparison looks at
        // identity.
        EXPECT_EQ(spr->get_frame_texture(i), texture) << i;
        EXPECT_EQ(texture->get_width(), static_cast<int32_t>(frame.width)) << i;
        EXPECT_EQ(texture->get_height(), static_cast<int32_t>(frame.height)) << i;
        const Ref<Image> image = texture->get_image();
        ASSERT_TRUE(image.is_valid()) << i;
        EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8) << i;
        EXPECT_FALSE(image->has_mipmaps()) << i;
        const PackedByteArray pixels = image->get_data();
        // The parsed data is already RGBA, four bytes a pixel, and must arrive unchanged. Frame 0
        // is 4 by 2, so 32 bytes are compared.
        EXPECT_EQ(std::vector<uint8_t>(pixels.ptr(), pixels.ptr() + pixels.size()), frame.data) << i;
        EXPECT_EQ(spr->get_frame_origin(i), Vector2i(frame.origin_x, frame.origin_y)) << i;
    }
    // One below the first index, the first one past the end, and one far beyond. Each gives a null
    // texture and a zero origin, and the empty log afterwards shows that a bad index is not
    // reported.
    for (int index : {-1, 4, 1000}) {
        EXPECT_TRUE(spr->get_frame_texture(index).is_null()) << index;
        EXPECT_EQ(spr->get_frame_origin(index), Vector2i(0, 0)) << index;
    }
    EXPECT_TRUE(testsupport::take_log().empty());
}

TEST_F(SpriteResource, ASecondLoadEmptiesTheCache) {
    ASSERT_EQ(spr->load_spr(path_string(write_sprite("first.spr", four_frame_sprite()))), godot::OK);
    Sprite3D *earlier = build();
    ASSERT_NE(earlier, nullptr);
    // Frame 0 exists in both sprites, so a cache left from the first load would answer with the
    // old 4 pixel wide texture instead of the new 8 pixel wide one. Keeping this Ref alive also
    // means the new texture can't reuse its address, so the inequality below is meaningful.
    const Ref<ImageTexture> first = spr->get_frame_texture(0);
    ASSERT_EQ(spr->load_spr(path_string(write_sprite("second.spr", one_frame_sprite()))), godot::OK);
    const Ref<ImageTexture> second = spr->get_frame_texture(0);
    ASSERT_TRUE(second.is_valid());
    EXPECT_NE(second, first);
    EXPECT_EQ(second->get_width(), 8);
    EXPECT_EQ(spr->get_frame_count(), 1);
    // The sprite built before keeps its own frames.
    const Array frames = earlier->get_meta("tex_anim_frames");
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(Ref<ImageTexture>(frames[0]), first);
    EXPECT_EQ(Ref<Texture2D>(earlier->get_texture()), Ref<Texture2D>(first));
}

TEST_F(SpriteResource, MaterialFollowsTypeAndFormat) {
    // The type decides the billboard mode and the format decides transparency and blending, each
    // without regard to the other. Values outside the known range fall back: types 4, 7 and -1
    // give a full billboard, and formats 9 and -1 give alpha transparency with mix blending. The
    // row {-1, 1} shows an unknown type together with an additive format that still applies.
    struct Case {
        int32_t type;
        int32_t format;
        BaseMaterial3D::BillboardMode billboard;
        BaseMaterial3D::Transparency transparency;
        BaseMaterial3D::BlendMode blend;
    };
    const Case cases[] = {
        {0, 0, BaseMaterial3D::BILLBOARD_FIXED_Y, BaseMaterial3D::TRANSPARENCY_ALPHA, BaseMaterial3D::BLEND_MODE_MIX},
        {1, 1, BaseMaterial3D::BILLBOARD_FIXED_Y, BaseMaterial3D::TRANSPARENCY_ALPHA, BaseMaterial3D::BLEND_MODE_ADD},
        {2, 2, BaseMaterial3D::BILLBOARD_ENABLED, BaseMaterial3D::TRANSPARENCY_ALPHA, BaseMaterial3D::BLEND_MODE_MIX},
        {3, 3, BaseMaterial3D::BILLBOARD_DISABLED, BaseMaterial3D::TRANSPARENCY_ALPHA_SCISSOR,
         BaseMaterial3D::BLEND_MODE_MIX},
        {4, 9, BaseMaterial3D::BILLBOARD_ENABLED, BaseMaterial3D::TRANSPARENCY_ALPHA, BaseMaterial3D::BLEND_MODE_MIX},
        {7, -1, BaseMaterial3D::BILLBOARD_ENABLED, BaseMaterial3D::TRANSPARENCY_ALPHA, BaseMaterial3D::BLEND_MODE_MIX},
        {-1, 1, BaseMaterial3D::BILLBOARD_ENABLED, BaseMaterial3D::TRANSPARENCY_ALPHA, BaseMaterial3D::BLEND_MODE_ADD},
    };
    for (const Case &c : cases) {
        // Each row runs with one frame and with four, since the material must not depend on
        // whether the sprite gets an animator. The same resource is reloaded each time, so it must
        // follow the latest file.
        for (bool several : {false, true}) {
            const SPRWriter writer = several ? four_frame_sprite(c.type, c.format) : one_frame_sprite(c.type, c.format);
            ASSERT_EQ(spr->load_spr(path_string(write_sprite("material.spr", writer))), godot::OK);
            Sprite3D *sprite = build();
            ASSERT_NE(sprite, nullptr);
            const Ref<StandardMaterial3D> material = material_of(sprite);
            ASSERT_TRUE(material.is_valid());
            const std::string what = "type " + std::to_string(c.type) + " format " + std::to_string(c.format);
            EXPECT_EQ(material->get_shading_mode(), BaseMaterial3D::SHADING_MODE_UNSHADED) << what;
            EXPECT_EQ(material->get_billboard_mode(), c.billboard) << what;
            EXPECT_EQ(material->get_transparency(), c.transparency) << what;
            EXPECT_EQ(material->get_blend_mode(), c.blend) << what;
            // The override replaces the material the sprite would draw with, so the first frame
            // has to be set as its albedo texture as well as on the sprite itself.
            EXPECT_EQ(material->get_texture(BaseMaterial3D::TEXTURE_ALBEDO), Ref<Texture2D>(spr->get_frame_texture(0)))
                << what;
        }
    }
}

TEST_F(SpriteResource, OneFrameShowsThatFrameWithoutAnAnimator) {
    ASSERT_EQ(spr->load_spr(path_string(write_sprite("single.spr", one_frame_sprite()))), godot::OK);
    testsupport::take_log();
    Sprite3D *sprite = build();
    ASSERT_NE(sprite, nullptr);
    // The sprite returns a Texture2D and the cache an ImageTexture. Both are brought to the same
    // Ref type to compare which object they point to.
    EXPECT_EQ(Ref<Texture2D>(sprite->get_texture()), Ref<Texture2D>(spr->get_frame_texture(0)));
    // The origin travels only in the metadata; the offset stays at its default.
    EXPECT_EQ(sprite->get_offset(), Vector2(0, 0));
    const Array frames = sprite->get_meta("tex_anim_frames");
    const Array origins = sprite->get_meta("tex_anim_origins");
    ASSERT_EQ(frames.size(), 1);
    ASSERT_EQ(origins.size(), 1);
    EXPECT_EQ(Ref<ImageTexture>(frames[0]), spr->get_frame_texture(0));
    // An origin is stored as a nested array of two numbers, x then y, not as a Vector2i. Here that
    // is [-4, 2], straight from one_frame_sprite.
    const Array origin = origins[0];
    ASSERT_EQ(origin.size(), 2);
    EXPECT_EQ(int(origin[0]), -4);
    EXPECT_EQ(int(origin[1]), 2);
    EXPECT_EQ(sprite->get_child_count(true), 0);
    // The sprite comes back outside any tree, so whoever called build_scene has to add it to one
    // or free it.
    EXPECT_EQ(sprite->get_parent(), nullptr);
    EXPECT_TRUE(testsupport::take_log().empty());
}

TEST_F(SpriteResource, SeveralFramesGetTheAnimatorChild) {
    ASSERT_EQ(spr->load_spr(path_string(write_sprite("animated.spr", four_frame_sprite()))), godot::OK);
    testsupport::take_log();
    Sprite3D *sprite = build();
    ASSERT_NE(sprite, nullptr);
    const Array frames = sprite->get_meta("tex_anim_frames");
    const Array origins = sprite->get_meta("tex_anim_origins");
    ASSERT_EQ(frames.size(), 4);
    ASSERT_EQ(origins.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Ref<ImageTexture>(frames[i]), spr->get_frame_texture(i)) << i;
        const Vector2i origin = spr->get_frame_origin(i);
        const Array pair = origins[i];
        ASSERT_EQ(pair.size(), 2) << i;
        // The type is checked apart from the value, because int() would also accept a float and
        // hide the difference.
        EXPECT_EQ(pair[0].get_type(), Variant::INT) << i;
        EXPECT_EQ(int(pair[0]), origin.x) << i;
        EXPECT_EQ(int(pair[1]), origin.y) << i;
    }
    // The loop compares the metadata with get_frame_origin, so an error common to both would pass.
    // This check uses the numbers given to the writer for the last frame.
    EXPECT_EQ(Vector2i(int(Array(origins[3])[0]), int(Array(origins[3])[1])), Vector2i(5, -5));

    // One ordinary child, owned by the sprite, carrying the animator script.
    ASSERT_EQ(sprite->get_child_count(true), 1);
    // The count with internal children and the one without are both 1, so the animator is an
    // ordinary child that get_child(0) reaches.
    ASSERT_EQ(sprite->get_child_count(false), 1);
    Node *animator = sprite->get_child(0);
    EXPECT_EQ(String(animator->get_name()), "SpriteAnimationPlayer");
    // PackedScene keeps just the nodes owned by the root being packed, so without this owner the
    // animator would be missing once the sprite is saved as a scene.
    EXPECT_EQ(animator->get_owner(), sprite);
    EXPECT_EQ(animator->get_parent(), sprite);
    const Ref<GDScript> script = animator->get_script();
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(script->get_source_code(), String::utf8(SPRITE_ANIMATOR_SCRIPT));
    EXPECT_TRUE(script->can_instantiate());
    EXPECT_TRUE(testsupport::take_log().empty());
}

TEST(SpriteResourceBinding, BindsItsMethodsInOrderWithTheirArgumentNames) {
    // The class registry is shared by the whole process. It is emptied before registering, so the
    // record comes from this call, and again at the end, so later tests don't see it.
    standin::reset_class_db();
    godot::ClassDB::register_class<TessarkSPR>();
    const standin::ClassRecord *record = standin::find_class("TessarkSPR");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->parent, "Resource");
    EXPECT_FALSE(record->is_virtual);
    EXPECT_FALSE(record->is_abstract);
    EXPECT_TRUE(record->properties.empty());
    // Names are compared index by index, so the order of this list counts as well as its content.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"load_spr", {"path"}}, {"get_frame_count", {}},   {"get_frame_texture", {"index"}},
        {"get_frame_origin", {"index"}}, {"get_type", {}}, {"get_texture_format", {}},
        {"build_scene", {}},
    };
    ASSERT_EQ(record->methods.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(record->methods[i].name, expected[i].first) << i;
        EXPECT_EQ(record->methods[i].args, expected[i].second) << expected[i].first;
        // The parameter count is recorded separately from the names, so a method bound with too
        // few or too many argument names is caught here.
        EXPECT_EQ(record->methods[i].param_count, static_cast<int>(expected[i].second.size())) << expected[i].first;
        EXPECT_FALSE(record->methods[i].is_static) << expected[i].first;
    }
    standin::reset_class_db();
}

TEST(SpriteFrameLists, AFrameWithoutATextureTakesItsOriginAlong) {
    std::vector<tessark::SPRFrame> frames(4);
    std::vector<Ref<ImageTexture>> textures(4);
    for (int i = 0; i < 4; ++i) {
        // Each origin names its frame: frame 2 has (20, -2) and frame 3 has (30, -3). Any shift
        // between the two lists therefore shows in the numbers.
        frames[static_cast<size_t>(i)].origin_x = 10 * i;
        frames[static_cast<size_t>(i)].origin_y = -i;
        // The Ref at index 1 stays null, standing for a frame whose texture could not be made.
        if (i != 1) {
            textures[static_cast<size_t>(i)].instantiate();
        }
    }
    Array frame_list;
    Array origin_list;
    tessark::collect_sprite_frames(textures, frames, frame_list, origin_list);
    ASSERT_EQ(frame_list.size(), 3);
    ASSERT_EQ(origin_list.size(), 3);
    // Entry 1 must vanish from both lists, so position 1 now holds frame 2 with origin (20, -2).
    // If just the texture were dropped, position 1 would pair frame 2 with (10, -1), and every
    // later frame would be shown with its neighbour's origin.
    const int kept[] = {0, 2, 3};
    for (int k = 0; k < 3; ++k) {
        const int i = kept[k];
        EXPECT_EQ(Ref<ImageTexture>(frame_list[k]), textures[static_cast<size_t>(i)]) << k;
        const Array origin = origin_list[k];
        ASSERT_EQ(origin.size(), 2) << k;
        EXPECT_EQ(int(origin[0]), 10 * i) << k;
        EXPECT_EQ(int(origin[1]), -i) << k;
    }
}

TEST(SpriteAnimatorText, IsTheScriptFileByteForByte) {
    // The library carries the checked file itself, not a copy that could drift from it.
    const std::filesystem::path source =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "src/nodes/sprite_animator.gd";
    // __FILE__ holds the path used at build time, which may not exist where the test runs. In that
    // case there is nothing to compare with, so the test is skipped and not failed.
    if (!std::filesystem::is_regular_file(source)) {
        GTEST_SKIP() << "script source not found at " << source;
    }
    const testsupport::Bytes bytes = testsupport::read_file(source.string());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(SPRITE_ANIMATOR_SCRIPT));
}

TEST_F(SpriteResource, TwoBuildsShareTheCachedTextures) {
    ASSERT_EQ(spr->load_spr(path_string(write_sprite("shared.spr", four_frame_sprite()))), godot::OK);
    Sprite3D *a = build();
    Sprite3D *b = build();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Textures are shared but materials are not, so changing the material of one sprite leaves the
    // other alone.
    EXPECT_NE(material_of(a), material_of(b));
    const Array frames_a = a->get_meta("tex_anim_frames");
    const Array frames_b = b->get_meta("tex_anim_frames");
    ASSERT_EQ(frames_a.size(), 4);
    ASSERT_EQ(frames_b.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Ref<ImageTexture>(frames_a[i]), Ref<ImageTexture>(frames_b[i])) << i;
        EXPECT_EQ(Ref<ImageTexture>(frames_a[i]), spr->get_frame_texture(i)) << i;
    }
    EXPECT_EQ(Ref<Texture2D>(a->get_texture()), Ref<Texture2D>(b->get_texture()));
    EXPECT_NE(animator_of(a), animator_of(b));
}

// The engine never frees a script compiled at run time, so every animator, of whichever
// resource, carries the one script compiled by the first build; it outlives the sprites.
TEST_F(SpriteResource, EveryAnimatorCarriesTheOneCompiledScript) {
    ASSERT_EQ(spr->load_spr(path_string(write_sprite("first.spr", four_frame_sprite()))), godot::OK);
    Ref<TessarkSPR> other;
    other.instantiate();
    SPRWriter two_frames;
    two_frames.add_frame(make_spr_frame(2, 2, 1, 0, 0));
    two_frames.add_frame(make_spr_frame(2, 2, 2, 0, 0));
    ASSERT_EQ(other->load_spr(path_string(write_sprite("other.spr", two_frames))), godot::OK);

    Sprite3D *first = build();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(animator_of(first), nullptr);
    // Only the id is kept. A Ref held here would itself keep the script alive, and the lookup
    // after the delete would then prove nothing.
    const uint64_t script_id = Ref<GDScript>(animator_of(first)->get_script())->get_instance_id();
    memdelete(first);
    // The sprite has just been deleted by hand, and it was the sole entry, so the list is emptied
    // to keep TearDown from deleting it again.
    built.clear();
    // Nothing of the first build holds the script any more.
    ASSERT_NE(godot::ObjectDB::get_instance(script_id), nullptr);

    Sprite3D *again = build();
    Sprite3D *from_other = other->build_scene();
    ASSERT_NE(from_other, nullptr);
    // This sprite comes from the other resource and not through the fixture's build(), so it has
    // to be added by hand to be freed.
    built.push_back(from_other);
    for (Sprite3D *sprite : {again, from_other}) {
        ASSERT_NE(sprite, nullptr);
        ASSERT_NE(animator_of(sprite), nullptr);
        const Ref<GDScript> script = animator_of(sprite)->get_script();
        ASSERT_TRUE(script.is_valid());
        EXPECT_EQ(script->get_instance_id(), script_id);
        EXPECT_EQ(script->get_source_code(), String::utf8(SPRITE_ANIMATOR_SCRIPT));
    }
    EXPECT_NE(animator_of(again), animator_of(from_other));
}

// A script the engine refuses: every build that would carry an animator says so and goes
// without; the text is not compiled again until the library lets go of its scripts.
TEST_F(SpriteResource, AnAnimatorThatDoesNotCompileLeavesEveryBuildWithoutIt) {
    // The compiled script is shared by the whole process, so one left by an earlier test would be
    // reused and the refusal below would never be reached.
    const testsupport::FreshAnimatorScripts fresh;
    ASSERT_EQ(spr->load_spr(path_string(write_sprite("refused.spr", four_frame_sprite()))), godot::OK);
    testsupport::take_log();
    standin::set_scripts_compile(false);
    Sprite3D *refused = build();
    // Compiling works again before the second build. That this build still lacks an animator shows
    // the refusal was remembered and not met a second time.
    standin::set_scripts_compile(true);
    Sprite3D *later = build();
    for (Sprite3D *sprite : {refused, later}) {
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->get_child_count(true), 0);
        // Without the animator the sprite is still usable: it keeps its full metadata and shows
        // the first frame.
        EXPECT_EQ(Array(sprite->get_meta("tex_anim_frames")).size(), 4);
        EXPECT_EQ(Ref<Texture2D>(sprite->get_texture()), Ref<Texture2D>(spr->get_frame_texture(0)));
    }
    const std::vector<standin::LogLine> lines = testsupport::take_log();
    // One line for each of the two builds, so the remembered refusal is reported again and not
    // just the first time.
    ASSERT_EQ(lines.size(), 2u) << texts(lines);
    for (const standin::LogLine &line : lines) {
        EXPECT_TRUE(line.error);
        EXPECT_EQ(line.text, "[Tessark] Failed to compile sprite animator script");
    }

    // Letting go of the scripts also forgets the refusal, so the next build compiles the text
    // afresh and gets its animator.
    tessark::release_animator_scripts();
    Sprite3D *reloaded = build();
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(animator_of(reloaded), nullptr);
    EXPECT_TRUE(testsupport::take_log().empty());
}

// One sprite resource shared by builds on several threads at once: each frame's texture is
// made once and every sprite shows those very textures.
TEST_F(SpriteResource, BuildsOnSeveralThreadsAtOnceShareEachFrameTexture) {
    constexpr int THREADS = 6;
    const String path = path_string(write_sprite("threads.spr", four_frame_sprite()));
    // Threads can only collide while a texture is still missing from the cache, which happens once
    // per load. Reloading in each round gives them twenty chances instead of one.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(spr->load_spr(path), godot::OK); // an empty cache each round
        // Sized before the threads start, so each thread writes to its own slot and no lock is
        // needed.
        std::vector<Sprite3D *> sprites(THREADS, nullptr);
        // Calls build_scene directly, because the fixture's build() appends to a shared vector,
        // which several threads must not do at once. The sprites are added to that list
        // afterwards.
        testsupport::run_together(THREADS, [&](int t) { sprites[static_cast<size_t>(t)] = spr->build_scene(); });
        for (Sprite3D *sprite : sprites) {
            ASSERT_NE(sprite, nullptr);
            built.push_back(sprite);
        }
        for (int t = 0; t < THREADS; ++t) {
            const Array frames = sprites[static_cast<size_t>(t)]->get_meta("tex_anim_frames");
            ASSERT_EQ(frames.size(), 4);
            for (int i = 0; i < 4; ++i) {
                // If two threads had each made a texture for the same frame, at least one sprite
                // would hold an object other than the cached one.
                EXPECT_EQ(Ref<ImageTexture>(frames[i]), spr->get_frame_texture(i))
                    << "round " << round << ", thread " << t << ", frame " << i;
            }
        }
    }
}

TEST_F(SpriteResource, RealSpritesLoadAndBuild) {
    SKIP_WITHOUT_FIXTURES();
    struct Expected {
        const char *file;
        int32_t format;
        Vector2i size;
        Vector2i origin;
        BaseMaterial3D::Transparency transparency;
        BaseMaterial3D::BlendMode blend;
        // Only as many pixels are compared as are listed, so the larger sprite gives just its
        // first. For the indices 0, 128, 255, 64 the alpha is the index itself in the index-alpha
        // format, while the alpha-test format makes index 255 transparent and the rest opaque,
        // hence 255, 255, 0, 255.
        std::vector<uint8_t> alpha_of_first_pixels;
    };
    // The four format samples hold the indices 0, 128, 255, 64 over a grey ramp palette.
    const Expected expected[] = {
        {"format_normal.spr", 0, {2, 2}, {0, 0}, BaseMaterial3D::TRANSPARENCY_ALPHA, BaseMaterial3D::BLEND_MODE_MIX,
         {255, 255, 255, 255}},
        {"format_additive.spr", 1, {2, 2}, {0, 0}, BaseMaterial3D::TRANSPARENCY_ALPHA, BaseMaterial3D::BLEND_MODE_ADD,
         {255, 255, 255, 255}},
        {"format_indexalpha.spr", 2, {2, 2}, {0, 0}, BaseMaterial3D::TRANSPARENCY_ALPHA,
         BaseMaterial3D::BLEND_MODE_MIX, {0, 128, 255, 64}},
        {"format_alphatest.spr", 3, {2, 2}, {0, 0}, BaseMaterial3D::TRANSPARENCY_ALPHA_SCISSOR,
         BaseMaterial3D::BLEND_MODE_MIX, {255, 255, 0, 255}},
        {"lightbulb.spr", 3, {64, 64}, {-32, 32}, BaseMaterial3D::TRANSPARENCY_ALPHA_SCISSOR,
         BaseMaterial3D::BLEND_MODE_MIX, {0}},
    };
    const std::vector<std::string> files = testsupport::fixture_files("sprites", ".spr");
    // A sample added to the folder without a row in the table fails here, so it can't go by with
    // just the general checks.
    EXPECT_EQ(files.size(), std::size(expected));
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        EXPECT_EQ(spr->load_spr(path_string(path)), godot::OK);
        Sprite3D *sprite = build();
        ASSERT_NE(sprite, nullptr);
        ASSERT_TRUE(material_of(sprite).is_valid());
        const Array frames = sprite->get_meta("tex_anim_frames");
        const Array origins = sprite->get_meta("tex_anim_origins");
        EXPECT_EQ(frames.size(), spr->get_frame_count());
        EXPECT_EQ(origins.size(), spr->get_frame_count());
        EXPECT_EQ(sprite->get_child_count(true), spr->get_frame_count() > 1 ? 1 : 0);
        for (const Expected &e : expected) {
            // Rows are matched by file name, since the full path depends on where the fixtures are
            // kept.
            if (std::filesystem::path(path).filename() != e.file) {
                continue;
            }
            EXPECT_EQ(spr->get_frame_count(), 1);
            EXPECT_EQ(spr->get_type(), tessark::SPR_VP_PARALLEL);
            EXPECT_EQ(spr->get_texture_format(), e.format);
            EXPECT_EQ(spr->get_frame_origin(0), e.origin);
            const Ref<ImageTexture> texture = spr->get_frame_texture(0);
            ASSERT_TRUE(texture.is_valid());
            EXPECT_EQ(Vector2i(texture->get_width(), texture->get_height()), e.size);
            const Ref<StandardMaterial3D> material = material_of(sprite);
            EXPECT_EQ(material->get_billboard_mode(), BaseMaterial3D::BILLBOARD_ENABLED);
            EXPECT_EQ(material->get_transparency(), e.transparency);
            EXPECT_EQ(material->get_blend_mode(), e.blend);
            const PackedByteArray pixels = texture->get_image()->get_data();
            for (size_t i = 0; i < e.alpha_of_first_pixels.size(); ++i) {
                // Pixels are four bytes in the order red, green, blue, alpha, so the alpha of
                // pixel i is at 4 * i + 3; for pixel 2 that is byte 11.
                EXPECT_EQ(pixels[static_cast<int64_t>(4 * i + 3)], e.alpha_of_first_pixels[i]) << "pixel " << i;
            }
            if (e.format == tessark::SPR_ALPHATEST) {
                // Cut-outs carry no colour: the samples' key colours (white, magenta)
                // would bleed into the visible edge under filtering.
                int64_t cut_out = 0;
                int64_t coloured = 0;
                for (int64_t p = 0; p + 3 < pixels.size(); p += 4) {
                    if (pixels[p + 3] == 0) {
                        ++cut_out;
                        // Joining the three channels with a bitwise or gives 0 only when all of
                        // them are 0, so each cut-out pixel with any colour left counts once.
                        coloured += (pixels[p] | pixels[p + 1] | pixels[p + 2]) != 0 ? 1 : 0;
                    }
                }
                // Without at least one cut-out pixel the check for colour below would pass with
                // nothing examined.
                EXPECT_GT(cut_out, 0);
                EXPECT_EQ(coloured, 0);
            }
        }
    }
}
