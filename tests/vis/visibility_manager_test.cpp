/*
 * Checks which leaves, positions, entity boxes and leaf sets a VisibilityManager reports as
 * visible to an observer. Most tests load a small hand-made map of four leaves into a fresh
 * manager, add observers at known points and compare the answers with visibility rows worked out
 * by hand. Handles returned by the add and register calls link the steps, and several tests rely
 * on the exact order in which handles are given out. Others cover refused setups, object lifetime
 * through live object counts, and real maps, where the map node's own leaf lookup and visibility
 * lists supply the expected answers.
 */
#include <gtest/gtest.h>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/vector3.hpp>
#include <standin/inspect.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "nodes/tessark_bsp.h"
#include "nodes/visibility_manager.h"
#include "parsers/bsp_parser.h"
#include "support/bad_numbers.h"
#include "support/engine_log.h"
#include "support/fixtures.h"
#include "support/node_helpers.h"
#include "support/small_maps.h"

using godot::AABB;
using godot::PackedInt32Array;
using godot::Vector3;
using godot::VisibilityManager;
using testsupport::packed;

namespace {

// Engine point of a source point at scale 1.
Vector3 at(float x, float y, float z) { return Vector3(-x, z, y); }

// Copies the numbers unchanged, so duplicates, negative values and leaves past the end of the map
// reach the manager exactly as a test wrote them.
PackedInt32Array leaf_list(std::vector<int32_t> leaves) {
    PackedInt32Array out;
    for (int32_t l : leaves) {
        out.push_back(l);
    }
    return out;
}

// The quadrant map with rows: leaf 1 sees 1 and 3; leaf 2 has no row (sees all); leaf 3's
// row lies beyond the data (sees nothing). A box around source (-5, -5) is in leaf 3.
testsupport::MapSpec rows_map() {
    testsupport::MapSpec m = testsupport::quadrant_map();
    // Leaf 1 keeps offset 0 and its row 0x05. Bit l - 1 stands for leaf l, so bits 0 and 2 give
    // leaves 1 and 3, while leaf 2's bit is clear and leaf 0 has no bit at all.
    m.leafs[2].visofs = -1;
    m.leafs[3].visofs = 1;
    return m;
}

const Vector3 IN_LEAF_1 = at(10, 0, 0);
const Vector3 IN_LEAF_2 = at(-10, 5, 0);
const Vector3 IN_LEAF_3 = at(-10, -5, 0);
// The axis swap applies to the corner only; the size is in engine axes. The corner is engine (4,
// 0, -6) and the far corner (5, 1, -5), which is source x -5 to -4 and y -6 to -5. The box
// therefore stays clear of both split planes and touches one leaf.
const AABB BOX_IN_LEAF_3(at(-4, -6, 0), Vector3(1, 1, 1));
const AABB BOX_IN_LEAF_2(at(-4, 4, 0), Vector3(1, 1, 1));

// Gives every test that uses it a manager of its own, so handle numbers and map state never carry
// over from one test to the next.
class Visibility : public ::testing::Test {
protected:
    void SetUp() override { vm = memnew(VisibilityManager); }
    void TearDown() override { memdelete(vm); }
    // Loads the map at scale 1, where the points and boxes above are valid. The expected return
    // value is the full leaf count, leaf 0 included, so it is 4 for the quadrant map. The helper
    // returns void because the ASSERT macros need that.
    void ready(const testsupport::MapSpec &m) {
        ASSERT_EQ(vm->setup_from_data(packed(testsupport::build_map(m)), 1.0f), static_cast<int32_t>(m.leafs.size()));
        ASSERT_TRUE(vm->is_ready());
    }
    VisibilityManager *vm = nullptr;
};

} // namespace

TEST_F(Visibility, LeafAndPositionDecisions) {
    ready(rows_map());
    const int32_t in1 = vm->add_observer(11, IN_LEAF_1);
    const int32_t in2 = vm->add_observer(12, IN_LEAF_2);
    const int32_t in3 = vm->add_observer(13, IN_LEAF_3);
    // This observer stands where in1 does, so leaf 2 would be hidden from it if its removal were
    // ignored; the last table row expects leaf 2 to be visible.
    const int32_t removed = vm->add_observer(14, IN_LEAF_1);
    vm->remove_observer(removed);
    EXPECT_EQ(vm->get_observer_leaf(in1), 1);
    EXPECT_EQ(vm->get_observer_leaf(in2), 2);
    EXPECT_EQ(vm->get_observer_leaf(in3), 3);
    EXPECT_EQ(vm->get_observer_leaf(removed), -1);
    // An out-of-range handle gives the same -1 as a removed one.
    EXPECT_EQ(vm->get_observer_leaf(99), -1);

    // A placed observer gets a plain yes or no, with false for leaf numbers outside 0 to 3. Having
    // no row (in2) shows even leaf 0, whereas a row outside the data (in3) hides even the
    // observer's own leaf. Unknown and removed observers hide nothing.
    struct Case {
        int32_t leaf, observer;
        bool visible;
    } cases[] = {
        {1, in1, true},     {3, in1, true},      {2, in1, false},     {0, in1, false},
        {-1, in1, false},   {4, in1, false},     {0, in2, true},      {3, in2, true},
        {3, in3, false},    {2, 99, true},       {2, -1, true},       {2, removed, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vm->is_leaf_visible_to_observer(c.leaf, c.observer), c.visible)
            << "leaf " << c.leaf << " observer " << c.observer;
    }
    // The position is first resolved to its leaf: IN_LEAF_3 is in leaf 3, which is in leaf 1's
    // row, and IN_LEAF_2 is in leaf 2, which is not. The unknown observer 42 sees the position
    // that in1 cannot.
    EXPECT_TRUE(vm->is_position_visible_to_observer(IN_LEAF_3, in1));
    EXPECT_FALSE(vm->is_position_visible_to_observer(IN_LEAF_2, in1));
    EXPECT_TRUE(vm->is_position_visible_to_observer(IN_LEAF_2, 42));
}

TEST_F(Visibility, EntityAndLeafSetDecisions) {
    ready(rows_map());
    const int32_t viewer = vm->add_observer(1, IN_LEAF_1);
    const int32_t gone = vm->add_observer(2, IN_LEAF_1);
    vm->remove_observer(gone);

    const int32_t seen = vm->register_entity(BOX_IN_LEAF_3);
    const int32_t hidden = vm->register_entity(BOX_IN_LEAF_2);
    // Registered in a leaf the viewer can see, so the expected false can come only from the
    // removal. An update that revived the entry would turn the answer to true.
    const int32_t dropped = vm->register_entity(BOX_IN_LEAF_3);
    vm->unregister_entity(dropped);
    vm->update_entity_aabb(dropped, BOX_IN_LEAF_3); // stays removed

    const int32_t empty_set = vm->register_leaf_set(leaf_list({}));
    // None of these numbers is a leaf of the four-leaf map. Such a set counts as hidden, unlike
    // the empty set, which counts as visible.
    const int32_t outside = vm->register_leaf_set(leaf_list({-3, 4, 900}));
    // The visible leaf comes after a repeated hidden one, so a search that stopped at the first
    // hidden leaf would give the wrong answer.
    const int32_t mixed = vm->register_leaf_set(leaf_list({2, 2, 3}));
    // Leaf 1 is in the viewer's row, so only the removal can hide this set.
    const int32_t dropped_set = vm->register_leaf_set(leaf_list({1}));
    vm->unregister_leaf_set(dropped_set);

    // The answers are computed while the table is being filled, before the box of the hidden
    // entity moves below. Removed entities and sets are hidden from a placed observer, but handles
    // that were never given out are visible, and a missing observer makes even a hidden entity
    // visible.
    struct Case {
        const char *what;
        bool actual, expected;
    } cases[] = {
        {"entity in a visible leaf", vm->is_entity_visible_to_observer(seen, viewer), true},
        {"entity in a hidden leaf", vm->is_entity_visible_to_observer(hidden, viewer), false},
        {"removed entity", vm->is_entity_visible_to_observer(dropped, viewer), false},
        {"entity handle out of range", vm->is_entity_visible_to_observer(77, viewer), true},
        {"entity, observer out of range", vm->is_entity_visible_to_observer(hidden, 77), true},
        {"entity, observer removed", vm->is_entity_visible_to_observer(hidden, gone), true},
        {"empty set, removed observer", vm->is_leaf_set_visible_to_observer(empty_set, gone), true},
        {"empty set, placed observer", vm->is_leaf_set_visible_to_observer(empty_set, viewer), true},
        {"set only outside the row", vm->is_leaf_set_visible_to_observer(outside, viewer), false},
        {"set with a visible leaf last", vm->is_leaf_set_visible_to_observer(mixed, viewer), true},
        {"removed set", vm->is_leaf_set_visible_to_observer(dropped_set, viewer), false},
        {"set handle out of range", vm->is_leaf_set_visible_to_observer(-1, viewer), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
    // Moving the box from leaf 2 to leaf 3 must replace the leaves stored for the entity; with the
    // old ones it would stay hidden.
    vm->update_entity_aabb(hidden, BOX_IN_LEAF_3);
    EXPECT_TRUE(vm->is_entity_visible_to_observer(hidden, viewer));
}

TEST_F(Visibility, WithoutAMapEverythingIsVisible) {
    EXPECT_EQ(vm->setup(testsupport::path_string(testsupport::fixtures_dir() + "/none.bsp"), 1.0f), 0);
    EXPECT_FALSE(vm->is_ready());
    EXPECT_EQ(vm->get_leaf_count(), 0);
    // Observers, entities and sets can still be added without a map and get handles, but there is
    // no tree to place them in.
    const int32_t o = vm->add_observer(3, IN_LEAF_1);
    EXPECT_EQ(vm->get_observer_leaf(o), -1);
    const int32_t e = vm->register_entity(BOX_IN_LEAF_2);
    const int32_t s = vm->register_leaf_set(leaf_list({5}));
    // With a map loaded, a removed entity or set is hidden from a placed observer. Without one,
    // the missing map decides first and even these, and leaf -5, are visible.
    vm->unregister_entity(e);
    vm->unregister_leaf_set(s);
    EXPECT_TRUE(vm->is_leaf_visible_to_observer(-5, o));
    EXPECT_TRUE(vm->is_position_visible_to_observer(IN_LEAF_2, o));
    EXPECT_TRUE(vm->is_entity_visible_to_observer(e, o));
    EXPECT_TRUE(vm->is_leaf_set_visible_to_observer(s, o));
}

TEST_F(Visibility, ObserversInLeafZeroOrNowhereSeeEverything) {
    testsupport::MapSpec m = rows_map();
    // Node 1 is the split on y, and its second child is the side below 0, which led to leaf 3
    // before.
    m.nodes[1].children[1] = testsupport::leaf_child(0); // source y < 0, x < 0 is now leaf 0
    // The child is stored as -1 - 9 = -10 and names leaf 9 of a map that has only leaves 0 to 3,
    // so a walk ending there must give -1.
    m.nodes[0].children[0] = testsupport::leaf_child(9); // x >= 0 cannot be placed
    ready(m);
    const int32_t zero = vm->add_observer(1, IN_LEAF_3);
    EXPECT_EQ(vm->get_observer_leaf(zero), 0);
    for (int32_t leaf = 0; leaf < 4; ++leaf) {
        EXPECT_TRUE(vm->is_leaf_visible_to_observer(leaf, zero)) << leaf;
    }
    // Seeing everything still means only leaves that exist, so leaf 4 is refused to an observer in
    // leaf 0.
    EXPECT_FALSE(vm->is_leaf_visible_to_observer(4, zero));
    const int32_t nowhere = vm->add_observer(2, IN_LEAF_1);
    EXPECT_EQ(vm->get_observer_leaf(nowhere), -1);
    EXPECT_TRUE(vm->is_leaf_visible_to_observer(3, nowhere));
    // A placed observer does not see a position the map cannot place.
    EXPECT_FALSE(vm->is_position_visible_to_observer(IN_LEAF_1, zero));
}

TEST_F(Visibility, MapWithoutLeavesIsReadyButPlacesNobody) {
    testsupport::MapSpec m = rows_map();
    // The nodes still name leaves 1 to 3, so a walk through the tree ends at a leaf that has no
    // record.
    m.leafs.clear();
    // Here 0 is the true leaf count and not a failure. Only is_ready tells the two apart.
    ASSERT_EQ(vm->setup_from_data(packed(testsupport::build_map(m)), 1.0f), 0);
    EXPECT_TRUE(vm->is_ready());
    const int32_t o = vm->add_observer(1, IN_LEAF_2);
    EXPECT_EQ(vm->get_observer_leaf(o), -1);
    EXPECT_TRUE(vm->is_leaf_visible_to_observer(2, o));
    EXPECT_TRUE(vm->is_entity_visible_to_observer(vm->register_entity(BOX_IN_LEAF_2), o));
}

TEST_F(Visibility, MovingRebuildsTheRowOnlyOnALeafChange) {
    ready(rows_map());
    const int32_t o = vm->add_observer(1, IN_LEAF_1);
    EXPECT_FALSE(vm->is_leaf_visible_to_observer(2, o));
    // Source x is 20, still on the leaf 1 side of the first split, so the observer changes
    // position but not leaf.
    vm->update_observer_position(o, at(20, 3, 1));
    EXPECT_EQ(vm->get_observer_leaf(o), 1);
    vm->update_observer_position(o, IN_LEAF_2);
    EXPECT_EQ(vm->get_observer_leaf(o), 2);
    // Leaf 2 was hidden while the observer stood in leaf 1, so a row left over from there would
    // fail this check.
    EXPECT_TRUE(vm->is_leaf_visible_to_observer(2, o));
    vm->update_observer_position(77, IN_LEAF_1); // out of range: nothing
    vm->remove_observer(o);
    vm->update_observer_position(o, IN_LEAF_1); // removed: nothing
    EXPECT_EQ(vm->get_observer_leaf(o), -1);
}

TEST_F(Visibility, HandlesAreReusedLastReleasedFirstAndNeverTwice) {
    ready(rows_map());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(vm->add_observer(i, IN_LEAF_1), i);
    }
    vm->remove_observer(2);
    vm->remove_observer(5);
    // After these calls the free list holds 2, then 5, and 5 comes out first. Had the second
    // release been stored too, 5 would be handed out twice and two observers would share one slot.
    // The handles -1 and 6 lie just outside the table and must add nothing either.
    vm->remove_observer(5); // a second release changes nothing
    vm->remove_observer(-1);
    vm->remove_observer(6);
    EXPECT_EQ(vm->add_observer(0, IN_LEAF_1), 5);
    EXPECT_EQ(vm->add_observer(0, IN_LEAF_1), 2);
    EXPECT_EQ(vm->add_observer(0, IN_LEAF_1), 6);

    // Each table has its own handle space and its own free list.
    EXPECT_EQ(vm->register_entity(BOX_IN_LEAF_2), 0);
    EXPECT_EQ(vm->register_entity(BOX_IN_LEAF_2), 1);
    vm->unregister_entity(0);
    vm->unregister_entity(0);
    EXPECT_EQ(vm->register_entity(BOX_IN_LEAF_3), 0);
    // Handle 0 is already in use again, so the next new one is 2; a 0 here would mean that the
    // double release had been stored twice.
    EXPECT_EQ(vm->register_entity(BOX_IN_LEAF_3), 2);
    EXPECT_EQ(vm->register_leaf_set(leaf_list({1})), 0);
    vm->unregister_leaf_set(0);
    vm->unregister_leaf_set(0);
    EXPECT_EQ(vm->register_leaf_set(leaf_list({1})), 0);
    EXPECT_EQ(vm->register_leaf_set(leaf_list({1})), 1);
}

TEST_F(Visibility, EverySetupAndTeardownStartsTheHandlesAgain) {
    const int32_t early = vm->add_observer(1, IN_LEAF_1);
    EXPECT_EQ(vm->get_observer_leaf(early), -1);
    vm->register_entity(BOX_IN_LEAF_2);
    ready(rows_map());
    // This has to be asked before the next add_observer, which gives out handle 0 again and could
    // make an old handle name a new observer.
    EXPECT_EQ(vm->get_observer_leaf(early), -1); // wiped
    EXPECT_EQ(vm->add_observer(1, IN_LEAF_1), 0);
    EXPECT_EQ(vm->add_observer(1, IN_LEAF_1), 1);
    EXPECT_EQ(vm->register_entity(BOX_IN_LEAF_2), 0);
    EXPECT_EQ(vm->register_leaf_set(leaf_list({1})), 0);
    ready(rows_map());
    EXPECT_EQ(vm->add_observer(1, IN_LEAF_1), 0);
    EXPECT_EQ(vm->register_entity(BOX_IN_LEAF_2), 0);
    EXPECT_EQ(vm->register_leaf_set(leaf_list({1})), 0);
    vm->teardown();
    EXPECT_FALSE(vm->is_ready());
    EXPECT_EQ(vm->add_observer(1, IN_LEAF_1), 0);
    // A failed setup frees the map and leaves every table empty.
    ready(rows_map());
    // Occupies handle 0, so getting 0 again after the failed setup shows that the table was
    // emptied.
    vm->add_observer(1, IN_LEAF_1);
    EXPECT_EQ(vm->setup_from_data(godot::PackedByteArray(), 1.0f), 0);
    EXPECT_FALSE(vm->is_ready());
    EXPECT_EQ(vm->add_observer(1, IN_LEAF_1), 0);
    EXPECT_EQ(vm->register_entity(BOX_IN_LEAF_2), 0);
}

// At a scale that is not finite or is zero every point would land in leaf 0 or nowhere and
// nothing would ever be hidden: such a setup fails like one whose map does not load, with
// one line of its own and no load line, and wipes what was there before.
TEST_F(Visibility, SetupRefusesAScaleThatIsNotFiniteOrZero) {
    const testsupport::Bytes map = testsupport::build_map(rows_map());
    const std::string path = testsupport::write_temp_file("vis_bad_scale.bsp", map);
    // Counted while the manager holds no map, so an equal count after a refusal shows that the map
    // loaded just before it was freed.
    const size_t objects = standin::live_object_count();
    for (const testsupport::NumberCase &bad : testsupport::not_finite_or_zero()) {
        for (bool from_file : {true, false}) {
            SCOPED_TRACE(bad.text + (from_file ? " from the file" : " from bytes"));
            // Loads a good map before each bad scale, so that the refusal has a map and an
            // observer to wipe.
            ready(rows_map());
            vm->add_observer(1, IN_LEAF_1);
            // Empties the log so that the lines counted below belong to the refused setup alone.
            testsupport::take_log();
            const int32_t leaves = from_file ? vm->setup(testsupport::path_string(path), bad.value)
                                             : vm->setup_from_data(packed(map), bad.value);
            EXPECT_EQ(leaves, 0);
            EXPECT_FALSE(vm->is_ready());
            EXPECT_EQ(vm->get_leaf_count(), 0);
            EXPECT_EQ(standin::live_object_count(), objects);
            const auto lines = testsupport::take_log();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].error);
            EXPECT_EQ(lines[0].text,
                      "[Tessark] VisibilityManager not set up: scale_factor must be finite and not 0, got " + bad.text);
            // Handle 0 shows that the earlier observer is gone. Leaf 2 would be hidden from this
            // point if the old map were still in use.
            const int32_t o = vm->add_observer(1, IN_LEAF_1);
            EXPECT_EQ(o, 0);
            EXPECT_TRUE(vm->is_leaf_visible_to_observer(2, o));
        }
    }
    // A negative or a tiny scale places observers as the map node converts positions.
    for (float scale : {-1.0f, 1e-6f}) {
        SCOPED_TRACE(scale);
        ASSERT_EQ(vm->setup_from_data(packed(map), scale), 4);
        // The engine point scales with the map, so dividing by the scale returns the same source
        // point. At scale -1, engine (-10, 0, 0) becomes (10, 0, 0), which is source x = 10 again
        // and still in leaf 1.
        const int32_t o = vm->add_observer(1, IN_LEAF_1 * scale);
        EXPECT_EQ(vm->get_observer_leaf(o), 1);
        EXPECT_TRUE(vm->is_leaf_visible_to_observer(3, o));
        EXPECT_FALSE(vm->is_leaf_visible_to_observer(2, o));
    }
    // The refusals' lines were taken inside the loop, so this shows that accepted setups from
    // bytes and the queries after them log nothing.
    EXPECT_TRUE(testsupport::take_log().empty());
}

TEST(VisibilityLifetime, PrivateMapIsFreedInEveryOrder) {
    const size_t before = standin::live_object_count();
    const godot::PackedByteArray blob = packed(testsupport::build_map(rows_map()));
    {
        VisibilityManager *vm = memnew(VisibilityManager);
        vm->setup_from_data(blob, 1.0f);
        memdelete(vm); // destroyed while ready
    }
    {
        VisibilityManager *vm = memnew(VisibilityManager);
        vm->setup_from_data(blob, 1.0f);
        // The second setup replaces a loaded map and must free the first one; the teardown that
        // follows is repeated to show that a second call does no harm.
        vm->setup_from_data(blob, 1.0f);
        vm->teardown();
        vm->teardown();
        memdelete(vm);
    }
    {
        VisibilityManager *vm = memnew(VisibilityManager);
        vm->setup_from_data(blob, 1.0f);
        // A failed setup on a ready manager must free the old map itself, since no teardown
        // follows before the manager is destroyed.
        vm->setup_from_data(godot::PackedByteArray(), 1.0f);
        memdelete(vm);
    }
    EXPECT_EQ(standin::live_object_count(), before);
}

namespace {

// A point near the middle of a leaf's box, in engine units, when the leaf's box is sane.
bool leaf_centre(const tessark::BSPLeaf &leaf, float s, Vector3 &out) {
    float c[3];
    for (int a = 0; a < 3; ++a) {
        // A box with its minimum above its maximum on any axis has no usable middle. The point is
        // then left unwritten, so the caller must check the result first.
        if (leaf.mins[a] > leaf.maxs[a]) {
            return false;
        }
        c[a] = 0.5f * (static_cast<float>(leaf.mins[a]) + static_cast<float>(leaf.maxs[a]));
    }
    // Uses the same axis swap as the helper above, times the scale. For mins (0, -16, 8), maxs
    // (64, 16, 40) and scale 0.025, the middle is source (32, 0, 24) and the result is (-0.8, 0.6,
    // 0).
    out = Vector3(-c[0] * s, c[2] * s, c[1] * s);
    return true;
}

} // namespace

TEST(VisibilityRealMaps, ObserversAnswerTheLeafRowsFromFileAndBlob) {
    SKIP_WITHOUT_FIXTURES();
    for (const std::string &path : testsupport::fixture_files("maps", ".bsp")) {
        SCOPED_TRACE(path);
        const testsupport::Bytes file = testsupport::read_file(path);
        godot::TessarkBSP *bsp = memnew(godot::TessarkBSP);
        ASSERT_EQ(bsp->load_bsp_from_data(packed(file)), godot::OK);
        const int32_t leaves = bsp->get_leaf_count();
        const float s = bsp->get_scale_factor();
        VisibilityManager *from_file = memnew(VisibilityManager);
        VisibilityManager *from_blob = memnew(VisibilityManager);
        EXPECT_EQ(from_file->setup(testsupport::path_string(path), s), leaves);
        const godot::PackedByteArray blob = bsp->get_bsp_blob();
        // The node may hold no blob. The setup then fails with 0, and the comparisons for this
        // manager are skipped below.
        EXPECT_EQ(from_blob->setup_from_data(blob, s), blob.is_empty() ? 0 : leaves);

        // A separate parse of the same bytes supplies the leaf boxes from which the observer
        // points are taken.
        tessark::BSPParser reader;
        ASSERT_TRUE(reader.parse(file.data(), file.size()));
        const auto &leaf_records = reader.get_data().leafs;
        // Observers in up to 40 leaves spread over the map, each asked about every leaf.
        const size_t step = std::max<size_t>(1, leaf_records.size() / 40);
        for (size_t i = 1; i < leaf_records.size(); i += step) {
            Vector3 p;
            if (!leaf_centre(leaf_records[i], s, p)) {
                continue;
            }
            // The middle of a leaf's box can lie in another leaf, so the expected leaf comes from
            // the node's lookup and not from the loop index.
            const int32_t leaf = bsp->point_to_leaf(p);
            const int32_t a = from_file->add_observer(0, p);
            const int32_t b = from_blob->add_observer(0, p);
            ASSERT_EQ(from_file->get_observer_leaf(a), leaf);
            if (leaf <= 0) {
                continue; // leaf 0 and unplaced observers see everything
            }
            // Turns the node's list of visible leaves into one flag per leaf, so that hidden
            // leaves are checked as strictly as visible ones.
            std::vector<bool> flags(static_cast<size_t>(leaves), false);
            for (int32_t l : testsupport::ints(bsp->get_leaf_pvs(leaf))) {
                flags[static_cast<size_t>(l)] = true;
            }
            for (int32_t l = 0; l < leaves; ++l) {
                ASSERT_EQ(from_file->is_leaf_visible_to_observer(l, a), flags[static_cast<size_t>(l)]) << "leaf " << l;
                // Without a blob this manager has no map and would call every leaf visible, so it
                // cannot be compared with the row.
                if (!blob.is_empty()) {
                    ASSERT_EQ(from_blob->is_leaf_visible_to_observer(l, b), flags[static_cast<size_t>(l)]);
                }
            }
        }
        memdelete(from_blob);
        memdelete(from_file);
        memdelete(bsp);
    }
}
