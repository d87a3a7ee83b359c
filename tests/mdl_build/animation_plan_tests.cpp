/*
 * Checks how long an animation lasts and which sequences get built under a cost budget. One helper
 * makes sequences whose declared frame count matches their decoded list, and a case that needs a
 * mismatch edits the copy. The planner answers with one flag per sequence in input order, so the
 * expected vectors line up with the inputs by position.
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "model/animation_plan.h"

namespace {

using tessark::ParsedSequence;

ParsedSequence decoded(float fps, int frames) {
    ParsedSequence sequence;
    sequence.fps = fps;
    sequence.num_frames = frames;
    sequence.flags = 0;
    sequence.frames.resize(static_cast<size_t>(frames));
    return sequence;
}

TEST(AnimationPlan, LengthIsFramesOverRateWhenThereIsOne) {
    struct Case {
        const char *what;
        ParsedSequence sequence;
        float length;
    };
    ParsedSequence undecoded = decoded(30.0f, 0);
    // The declared count now disagrees with the empty frame list, and the expected -1 shows that a
    // count alone gives no length.
    undecoded.num_frames = 12; // frames in another file
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"31 frames at 30", decoded(30.0f, 31), 31.0f / 30.0f},
        {"no decoded frames", undecoded, -1.0f},
        {"rate 0", decoded(0.0f, 3), -1.0f},
        {"negative rate", decoded(-5.0f, 3), -1.0f},
        {"rate not a number", decoded(std::numeric_limits<float>::quiet_NaN(), 3), -1.0f},
        {"infinite rate", decoded(inf, 3), -1.0f},
        {"length overflows", decoded(1e-44f, 3), -1.0f},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(tessark::animation_length(c.sequence), c.length) << c.what;
    }
}

TEST(AnimationPlan, SequencesPastTheBudgetAreSkippedAndSmallerOnesStillFit) {
    // With 2 tracks a sequence of f frames costs 16 + 2 (f + 4).
    const std::vector<ParsedSequence> sequences = {decoded(10.0f, 6), decoded(0.0f, 2), decoded(10.0f, 40),
                                                   decoded(10.0f, 1), decoded(10.0f, 6)};
    // 36 + 26 = 62 fits; 104 for the long one does not; the next two still may.
    EXPECT_EQ(tessark::plan_animations(sequences, 2, 100), (std::vector<bool>{true, false, false, true, true}));
    // The first sequence costs 36 and leaves 25, one short of the 26 that the one-frame sequence
    // needs.
    EXPECT_EQ(tessark::plan_animations(sequences, 2, 61), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(tessark::plan_animations(sequences, 2), (std::vector<bool>{true, false, true, true, true}));
    // Many bones times many sequences: the default budget stops long before memory would.
    const std::vector<ParsedSequence> many(2000, decoded(30.0f, 1));
    const std::vector<bool> planned = tessark::plan_animations(many, 2 * 1000);
    size_t made = 0;
    for (bool p : planned) {
        made += p ? 1 : 0;
    }
    // Each sequence costs 16 + 2000 * 5 = 10016, and the whole-number division drops the part of
    // the budget too small for another.
    EXPECT_EQ(made, tessark::MAX_ANIMATION_COST / (16 + 2000 * 5));
    EXPECT_TRUE(planned.front());
    EXPECT_FALSE(planned.back());
}

} // namespace
