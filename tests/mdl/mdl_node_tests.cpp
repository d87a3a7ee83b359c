#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/string.hpp>
#include <standin/inspect.hpp>

#include "mdl_test_helpers.h"
#include "nodes/tessark_mdl.h"
#include "parsers/mdl_records.h"
#include "support/bad_numbers.h"
#include "support/fixtures.h"

namespace mdl_tests {
namespace {

using godot::String;
using godot::TessarkMDL;

std::string utf8(const String &text) { return standin::to_utf8(text); }

// A node that is freed with the test; the log starts empty.
class MDLNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Several tests compare the whole log with an exact list, so lines left by an earlier test
        // would make them fail.
        standin::set_echo(false);
        standin::clear_log();
        node = memnew(TessarkMDL);
    }
    void TearDown() override {
        // Godot nodes are not reference counted, so the node made in SetUp has to be freed by
        // hand.
        memdelete(node);
        standin::set_echo(true);
    }

    // Writes the bytes to disk, since the node takes a path and not a buffer. It also stores that
    // path in the fixture, because the expected log lines are built from it; after a second call
    // `path` names the newer file.
    godot::Error load(const Bytes &bytes, const std::string &name) {
        path = testsupport::write_temp_file(name, bytes);
        return node->load_mdl(String::utf8(path.c_str()));
    }

    // Splits the log by its error flag and keeps the order of the lines. Comparing the result with
    // a full vector therefore checks the number of lines as well as their text.
    std::vector<std::string> log_texts(bool errors) const {
        std::vector<std::string> out;
        for (const standin::LogLine &line : standin::log_lines()) {
            if (line.error == errors) {
                out.push_back(line.text);
            }
        }
        return out;
    }

    TessarkMDL *node = nullptr;
    std::string path;
};

// Two bones, two sequences (one in another group), two body parts, three textures and a
// skin table of two families of two references.
MDLWriter small_model() {
    MDLWriter writer;
    writer.bones = {MDLTestBone{"root", -1, {}, {}}, MDLTestBone{"arm", 0, {}, {}}};
    MDLTestSequence idle;
    idle.name = "Idle Loop";
    idle.fps = 15.0f;
    idle.numframes = 4;
    MDLTestSequence other;
    other.name = "remote";
    // No playable rate, so that the test can tell a stored value handed back as it is from one
    // that was corrected on the way.
    other.fps = -2.5f;
    other.numframes = 40;
    other.seqgroup = 1;
    writer.sequences = {idle, other};
    for (const char *name : {"skin_a", "skin_b", "skin_c"}) {
        MDLTestTexture texture;
        texture.name = name;
        texture.width = 2;
        texture.height = 1;
        texture.pixels = {1, 2};
        texture.palette = mdl_test_palette();
        writer.textures.push_back(texture);
    }
    writer.num_skin_ref = 2;
    writer.num_skin_families = 2;
    // The table is stored family by family, two references each: family 0 is 0, 1 and family 1 is
    // 2, -1. The -1 names no texture and must still appear in the skin report as stored.
    writer.skin_table = {0, 1, 2, -1};
    MDLTestBodyPart body{"body", {make_submodel("torso", 3)}};
    // The hex escape ends at the second t because that is no hex digit, so the name is four bytes
    // long.
    MDLTestBodyPart head{"t\xEAte", {make_submodel("head", 3), make_submodel("helmet", 3)}}; // Latin-1 byte
    writer.bodyparts = {body, head};
    return writer;
}

TEST_F(MDLNodeTest, BeforeAnyLoadEveryAnswerIsFixed) {
    EXPECT_EQ(node->get_sequence_count(), 0);
    EXPECT_EQ(utf8(node->get_sequence_name(0)), "");
    EXPECT_EQ(node->get_sequence_fps(0), 0.0f);
    EXPECT_EQ(node->get_sequence_num_frames(0), 0);
    EXPECT_EQ(node->get_bodypart_count(), 0);
    EXPECT_EQ(utf8(node->get_bodypart_name(0)), "");
    EXPECT_EQ(node->get_bone_count(), 0);
    EXPECT_EQ(node->get_skin_count(), 0);
    EXPECT_EQ(utf8(node->get_skin_info()), "no parser");
    EXPECT_EQ(node->get_scale_factor(), 0.025f);
    // Without a model both calls must do nothing and say nothing: no child nodes and no log line,
    // not even an error.
    node->build_model();
    node->set_skin(0);
    EXPECT_EQ(node->get_child_count(), 0);
    EXPECT_TRUE(standin::log_lines().empty());
}

TEST_F(MDLNodeTest, LoadWritesItsLineAndAnswersFromTheModel) {
    ASSERT_EQ(load(small_model().build(), "node_small.mdl"), godot::OK);
    // Exactly one ordinary line is expected, with the counts taken from small_model().
    EXPECT_EQ(log_texts(false),
              (std::vector<std::string>{"[Tessark] Loaded MDL: " + path + " (2 bones, 2 sequences, 2 bodyparts)"}));
    EXPECT_TRUE(log_texts(true).empty());

    EXPECT_EQ(node->get_bone_count(), 2);
    EXPECT_EQ(node->get_sequence_count(), 2);
    EXPECT_EQ(utf8(node->get_sequence_name(0)), "Idle Loop");
    EXPECT_EQ(node->get_sequence_fps(0), 15.0f);
    EXPECT_EQ(node->get_sequence_num_frames(0), 4);
    // A sequence of another group has no frames here but answers as stored.
    EXPECT_EQ(utf8(node->get_sequence_name(1)), "remote");
    EXPECT_EQ(node->get_sequence_fps(1), -2.5f);
    EXPECT_EQ(node->get_sequence_num_frames(1), 40);
    EXPECT_EQ(node->get_bodypart_count(), 2);
    EXPECT_EQ(utf8(node->get_bodypart_name(0)), "body");
    EXPECT_EQ(utf8(node->get_bodypart_name(1)), "t\xC3\xAAte"); // the byte 0xEA as U+00EA
    EXPECT_EQ(node->get_skin_count(), 2);

    // One below the range, the first index past the end and one far beyond it. The model has two
    // sequences and two body parts, so the same three indexes are out of range for both.
    for (int index : {-1, 2, 1 << 30}) {
        EXPECT_EQ(utf8(node->get_sequence_name(index)), "") << index;
        EXPECT_EQ(node->get_sequence_fps(index), 0.0f) << index;
        EXPECT_EQ(node->get_sequence_num_frames(index), 0) << index;
        EXPECT_EQ(utf8(node->get_bodypart_name(index)), "") << index;
    }
}

TEST_F(MDLNodeTest, FailedLoadsReportAndKeepOrDropTheModel) {
    ASSERT_EQ(load(small_model().build(), "node_first.mdl"), godot::OK);
    node->build_model();
    // Drops the lines of the successful load and the build, so that only those of the failing load
    // are compared below.
    standin::clear_log();

    // A missing file changes nothing.
    const std::string missing = path + ".missing";
    // Calls the node directly, as load() would create the file first. The name comes from the
    // first load's path with a suffix added, and `path` itself stays as it was.
    EXPECT_EQ(node->load_mdl(String::utf8(missing.c_str())), godot::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(log_texts(true), (std::vector<std::string>{"[Tessark] Cannot open MDL file: " + missing}));
    EXPECT_EQ(node->get_bone_count(), 2);
    EXPECT_EQ(node->get_sequence_count(), 2);

    // A file that is not a studio model drops the model.
    standin::clear_log();
    Bytes group_file = MDLWriter().build();
    // The fourth byte ends the file's identifier. A studio model starts with IDST, and this change
    // makes it IDSQ, the mark of a sequence group file.
    group_file[3] = 'Q';
    EXPECT_EQ(load(group_file, "node_group.mdl"), godot::ERR_PARSE_ERROR);
    EXPECT_EQ(log_texts(true), (std::vector<std::string>{"[Tessark] Failed to parse MDL file: " + path}));
    EXPECT_TRUE(log_texts(false).empty());
    // Unlike after the missing file, the answers are now those of a node that never loaded
    // anything: the file was opened, and the old model is not kept when parsing fails.
    EXPECT_EQ(node->get_bone_count(), 0);
    EXPECT_EQ(node->get_sequence_count(), 0);
    EXPECT_EQ(node->get_bodypart_count(), 0);
    EXPECT_EQ(node->get_skin_count(), 0);
    EXPECT_EQ(utf8(node->get_skin_info()), "no parser");

    // An empty file opens and is refused like any other short input.
    standin::clear_log();
    EXPECT_EQ(load(Bytes(), "node_empty.mdl"), godot::ERR_PARSE_ERROR);
    EXPECT_EQ(log_texts(true), (std::vector<std::string>{"[Tessark] Failed to parse MDL file: " + path}));
}

TEST_F(MDLNodeTest, SkinReportListsTexturesAndFamilies) {
    ASSERT_EQ(load(small_model().build(), "node_skins.mdl"), godot::OK);
    // One line of totals comes first, then a line for each texture with its size, then a line for
    // each family with its row of the table.
    EXPECT_EQ(utf8(node->get_skin_info()), "Skin families: 2, skin refs: 2, textures: 3\n"
                                           "  tex[0] = skin_a (2x1)\n"
                                           "  tex[1] = skin_b (2x1)\n"
                                           "  tex[2] = skin_c (2x1)\n"
                                           "  family 0: [0, 1]\n"
                                           "  family 1: [2, -1]\n");
}

TEST_F(MDLNodeTest, SkinReportWhenTheTableWasNotRead) {
    struct Case {
        const char *what;
        int32_t refs, families;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"three families, table past the end", 1, 3,
         "Skin families: 3, skin refs: 1, textures: 0\n  family 0: []\n  family 1: []\n  family 2: []\n"},
        {"no references", 0, 2, "Skin families: 2, skin refs: 0, textures: 0\n  family 0: []\n  family 1: []\n"},
        {"no families", 4, 0, "Skin families: 0, skin refs: 4, textures: 0\n"},
        {"negative families", 4, -7, "Skin families: -7, skin refs: 4, textures: 0\n"},
    };
    for (const Case &c : cases) {
        MDLWriter writer;
        writer.num_skin_ref = c.refs;
        writer.num_skin_families = c.families;
        Bytes bytes = writer.build();
        // Has to follow build(), as it overwrites a field of the finished header. The table now
        // starts where the file ends, so the three entries of the first case (3 families of 1
        // reference) cannot be read, yet the load still succeeds.
        put_i32(bytes, offsetof(tessark::MDLHeader, skinindex), static_cast<int32_t>(bytes.size()));
        ASSERT_EQ(load(bytes, "node_refused_table.mdl"), godot::OK) << c.what;
        // The count is the header's own number, even -7, while the report writes no family line
        // for a count of zero or less.
        EXPECT_EQ(node->get_skin_count(), c.families) << c.what;
        EXPECT_EQ(utf8(node->get_skin_info()), c.expected) << c.what;
        node->set_skin(1); // nothing built: nothing to apply, and nothing breaks
    }
}

TEST_F(MDLNodeTest, SkinReportStaysBoundedForHugeHeaderCounts) {
    MDLWriter writer;
    // Both counts are the largest 32-bit signed value. Their product, about 4.6e18, does not fit
    // in 32 bits, and a report with a line for each family would run to two billion lines.
    writer.num_skin_ref = 0x7FFFFFFF;
    writer.num_skin_families = 0x7FFFFFFF;
    ASSERT_EQ(load(writer.build(), "node_huge_counts.mdl"), godot::OK);
    EXPECT_EQ(node->get_skin_count(), 0x7FFFFFFF);
    const std::string report = utf8(node->get_skin_info());
    size_t lines = 0;
    for (char ch : report) {
        lines += ch == '\n' ? 1 : 0;
    }
    // No table of more than MDL_MAX_SKIN_ENTRIES entries is ever read, so no later family
    // could have a row.
    EXPECT_EQ(lines, 1 + static_cast<size_t>(tessark::MDL_MAX_SKIN_ENTRIES));
    const std::string last_line = "  family 65535: []\n";
    // Guards the subtraction in the next check, which is unsigned and would wrap around for a
    // report shorter than the expected line.
    ASSERT_GT(report.size(), last_line.size());
    EXPECT_EQ(report.substr(report.size() - last_line.size()), last_line);
}

TEST_F(MDLNodeTest, ScaleFactorIsStoredUnchanged) {
    node->set_scale_factor(-3.5f);
    EXPECT_EQ(node->get_scale_factor(), -3.5f);
    // Differs from the default of 0.025, so a load that put the default back would be noticed.
    node->set_scale_factor(1.0f);
    ASSERT_EQ(load(small_model().build(), "node_scale.mdl"), godot::OK);
    EXPECT_EQ(node->get_scale_factor(), 1.0f); // a load resets nothing else
}

// Not-a-number, an infinity or zero would put every node of the next build nowhere or at
// one point; such a value is refused with the map node's line.
TEST_F(MDLNodeTest, ScaleFactorRefusesValuesThatAreNotFiniteOrZero) {
    standin::clear_log();
    for (float good : testsupport::usable_scales()) {
        node->set_scale_factor(good);
        EXPECT_EQ(node->get_scale_factor(), good);
        for (const testsupport::NumberCase &bad : testsupport::not_finite_or_zero()) {
            SCOPED_TRACE(bad.text);
            node->set_scale_factor(bad.value);
            // The refused value must leave the previous one in place, which is why each bad value
            // is tried after each good one.
            EXPECT_EQ(node->get_scale_factor(), good);
            const std::vector<standin::LogLine> lines = standin::log_lines();
            // The lines were copied just before, so the log can be emptied here and the next bad
            // value again starts from none.
            standin::clear_log();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].error);
            // Spells out how each good scale is printed. Any value not named here is expected as
            // 1e+30, so a scale added to usable_scales() needs a branch of its own.
            const std::string kept = good == 0.025f ? "0.025" : good == -2.5f ? "-2.5" : good == 1e-30f ? "1e-30" : "1e+30";
            EXPECT_EQ(lines[0].text, "[Tessark] scale_factor must be finite and not 0, got " + bad.text + ": kept " + kept);
        }
    }
}

TEST(MDLNodeBindingTest, BindsItsMethodsAndProperty) {
    // Starts from an empty registry, so that the record found below comes from this registration
    // alone.
    standin::reset_class_db();
    godot::ClassDB::register_class<TessarkMDL>();
    const standin::ClassRecord *record = standin::find_class("TessarkMDL");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->parent, "Node3D");
    EXPECT_FALSE(record->is_virtual);
    EXPECT_FALSE(record->is_abstract);

    struct Method {
        std::string name;
        std::vector<std::string> args;
    };
    // Compared index by index, so the order of binding counts too: a new method belongs here at
    // the place where the node binds it.
    const std::vector<Method> expected = {
        {"load_mdl", {"path"}},
        {"build_model", {}},
        {"get_sequence_count", {}},
        {"get_sequence_name", {"index"}},
        {"get_sequence_fps", {"index"}},
        {"get_sequence_num_frames", {"index"}},
        {"get_bodypart_count", {}},
        {"get_bodypart_name", {"index"}},
        {"get_bone_count", {}},
        {"get_skin_count", {}},
        {"set_skin", {"family"}},
        {"get_skin_info", {}},
        {"set_scale_factor", {"scale"}},
        {"get_scale_factor", {}},
    };
    // Stops the test on a different count, since the loop below indexes the record by the length
    // of the expected list.
    ASSERT_EQ(record->methods.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(record->methods[i].name, expected[i].name);
        EXPECT_EQ(record->methods[i].args, expected[i].args) << expected[i].name;
        EXPECT_EQ(record->methods[i].param_count, static_cast<int>(expected[i].args.size())) << expected[i].name;
        EXPECT_FALSE(record->methods[i].is_static) << expected[i].name;
    }
    ASSERT_EQ(record->properties.size(), 1u);
    const standin::PropertyRecord &property = record->properties[0];
    EXPECT_EQ(property.name, "scale_factor");
    EXPECT_EQ(property.type, static_cast<int>(godot::Variant::FLOAT));
    EXPECT_EQ(property.hint, static_cast<uint32_t>(godot::PROPERTY_HINT_NONE));
    EXPECT_EQ(property.hint_string, "");
    EXPECT_EQ(property.usage, static_cast<uint32_t>(godot::PROPERTY_USAGE_DEFAULT));
    // The property works through these two names, so they have to match the methods bound above.
    EXPECT_EQ(property.setter, "set_scale_factor");
    EXPECT_EQ(property.getter, "get_scale_factor");
    standin::reset_class_db();
}

TEST_F(MDLNodeTest, RealModelsLoadThroughTheNode) {
    SKIP_WITHOUT_FIXTURES();
    struct Case {
        const char *file;
        godot::Error result;
        int bones, sequences, bodyparts, skins;
    };
    // All cases run on one node, in this order, so each also shows that nothing is left of the
    // model before it: man01.mdl fails after manT.mdl and must report 0 skins, not 2. man.mdl has
    // bones but no skins and manT.mdl the reverse, as when a studio model keeps its textures in a
    // second file.
    const std::vector<Case> cases = {
        {"man.mdl", godot::OK, 8, 3, 2, 0},
        {"manT.mdl", godot::OK, 0, 0, 0, 2},
        {"man01.mdl", godot::ERR_PARSE_ERROR, 0, 0, 0, 0},
        {"multiple_roots.mdl", godot::OK, 19, 1, 1, 1},
        {"duplicate_bodyparts.mdl", godot::OK, 1, 1, 9, 1},
    };
    for (const Case &c : cases) {
        standin::clear_log();
        const std::string file = testsupport::fixture_path(std::string("models/") + c.file);
        EXPECT_EQ(node->load_mdl(String::utf8(file.c_str())), c.result) << c.file;
        EXPECT_EQ(node->get_bone_count(), c.bones) << c.file;
        EXPECT_EQ(node->get_sequence_count(), c.sequences) << c.file;
        EXPECT_EQ(node->get_bodypart_count(), c.bodyparts) << c.file;
        EXPECT_EQ(node->get_skin_count(), c.skins) << c.file;
        if (c.result == godot::OK) {
            EXPECT_EQ(log_texts(false), (std::vector<std::string>{"[Tessark] Loaded MDL: " + file + " (" +
                                                                  std::to_string(c.bones) + " bones, " +
                                                                  std::to_string(c.sequences) + " sequences, " +
                                                                  std::to_string(c.bodyparts) + " bodyparts)"}))
                << c.file;
        }
    }

    const std::string texture_file = testsupport::fixture_path("models/manT.mdl");
    ASSERT_EQ(node->load_mdl(String::utf8(texture_file.c_str())), godot::OK);
    // Two families of three references over five textures: both rows end in texture 2, so changing
    // the family swaps only the first two references.
    EXPECT_EQ(utf8(node->get_skin_info()), "Skin families: 2, skin refs: 3, textures: 5\n"
                                           "  tex[0] = Material2.bmp (28x32)\n"
                                           "  tex[1] = Material3.bmp (28x32)\n"
                                           "  tex[2] = Material1.bmp (32x32)\n"
                                           "  tex[3] = UpperBody_Yellow.bmp (28x32)\n"
                                           "  tex[4] = LowerBody_Purple.bmp (28x32)\n"
                                           "  family 0: [0, 1, 2]\n"
                                           "  family 1: [3, 4, 2]\n");

    const std::string man_file = testsupport::fixture_path("models/man.mdl");
    ASSERT_EQ(node->load_mdl(String::utf8(man_file.c_str())), godot::OK);
    EXPECT_EQ(utf8(node->get_sequence_name(1)), "walk");
    EXPECT_EQ(node->get_sequence_fps(1), 30.0f);
    EXPECT_EQ(node->get_sequence_num_frames(1), 26);
    EXPECT_EQ(utf8(node->get_bodypart_name(1)), "heads");
    // The totals stand alone, with nothing left of the five textures and two families loaded just
    // before.
    EXPECT_EQ(utf8(node->get_skin_info()), "Skin families: 0, skin refs: 0, textures: 0\n");
}

} // namespace
} // namespace mdl_tests
