#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "model/animation_plan.h"

namespace {

using tessark::ParsedSequence;

ParsedSequence decoded(float fps, int frames, int32_t flags = 0) {
    ParsedSequence sequence;
    sequence.fps = fps;
    sequence.num_frames = frames;
    sequence.flags = flags;
    sequence.frames.resize(static_cast<size_t>(frames));
    return sequence;
}

// A record whose stored frame count differs from the frames decoded for it.
ParsedSequence stored_as(ParsedSequence sequence, int num_frames) {
    sequence.num_frames = num_frames;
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

TEST(AnimationPlan, ALoopingAnimationEndsOnItsLastKey) {
    struct Case {
        const char *what;
        ParsedSequence sequence;
        float length;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"looping, 26 frames at 30", decoded(30.0f, 26, 1), 25.0f / 30.0f},
        {"looping, other flags beside", decoded(30.0f, 26, 0x1 | 0x2 | 0x100), 25.0f / 30.0f},
        {"looping, two frames", decoded(10.0f, 2, 1), 0.1f},
        {"not looping, flags 0", decoded(30.0f, 26, 0), 26.0f / 30.0f},
        {"not looping, flags 2", decoded(30.0f, 26, 2), 26.0f / 30.0f},
        {"looping, one frame keeps a frame's length", decoded(24.0f, 1, 1), 1.0f / 24.0f},
        // The keys are the decoded frames: the last one places the end, whatever the
        // record says it holds; a sequence that does not loop keeps the stored count.
        {"looping, stored count above the decoded", stored_as(decoded(10.0f, 4, 1), 9), 0.3f},
        {"looping, stored count below the decoded", stored_as(decoded(10.0f, 4, 1), 2), 0.3f},
        {"looping, stored count negative", stored_as(decoded(10.0f, 4, 1), -5), 0.3f},
        {"not looping, stored count above the decoded", stored_as(decoded(10.0f, 4, 0), 9), 0.9f},
        {"not looping, stored count negative", stored_as(decoded(10.0f, 4, 0), -5), 0.01f},
        {"looping, one frame, stored count 0", stored_as(decoded(10.0f, 1, 1), 0), 0.01f},
        {"looping, rate 0", decoded(0.0f, 5, 1), -1.0f},
        {"looping, negative rate", decoded(-5.0f, 5, 1), -1.0f},
        {"looping, infinite rate", decoded(inf, 5, 1), -1.0f},
        {"looping, no decoded frames", stored_as(decoded(30.0f, 0, 1), 12), -1.0f},
        {"looping, length overflows", decoded(1e-44f, 3, 1), -1.0f},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(tessark::animation_length(c.sequence), c.length) << c.what;
    }
    // The last key of f frames sits at (f - 1) / fps in single precision: exactly the end.
    for (const float fps : {7.0f, 12.0f, 15.0f, 29.97f, 30.0f}) {
        for (const int frames : {2, 3, 26, 31, 61}) {
            const float last_key = static_cast<float>(frames - 1) / fps;
            EXPECT_EQ(tessark::animation_length(decoded(fps, frames, 1)), last_key) << fps << " " << frames;
        }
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
