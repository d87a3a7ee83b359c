#include "model/animation_plan.h"

#include <cmath>

namespace tessark {

float animation_length(const ParsedSequence &sequence) {
    if (sequence.frames.empty() || !(sequence.fps > 0.0f) || !std::isfinite(sequence.fps)) {
        return -1.0f;
    }
    // A looping sequence ends on a copy of its first pose, so its cycle is the intervals
    // between its keys: the last key falls on the end, and the wrap back to the first key
    // takes no time instead of holding the last pose for a frame. The keys are the decoded
    // frames, so their count (not the stored frame count) places that last key.
    const bool loops = (sequence.flags & 0x1) != 0 && sequence.frames.size() >= 2;
    const float length = loops ? static_cast<float>(sequence.frames.size() - 1) / sequence.fps
                               : static_cast<float>(sequence.num_frames) / sequence.fps;
    if (!std::isfinite(length)) {
        return -1.0f;
    }
    return length <= 0.0f ? 0.01f : length;
}

std::vector<bool> plan_animations(const std::vector<ParsedSequence> &sequences, size_t tracks, uint64_t budget) {
    std::vector<bool> planned(sequences.size(), false);
    uint64_t left = budget;
    for (size_t s = 0; s < sequences.size(); ++s) {
        if (animation_length(sequences[s]) < 0.0f) {
            continue;
        }
        // Both factors are bounded by the parsed model (frames by the reader's frame
        // budget, tracks by twice the bone count), so the product stays far from 2^64.
        const uint64_t cost = ANIMATION_OBJECT_COST +
                              static_cast<uint64_t>(tracks) *
                                  (static_cast<uint64_t>(sequences[s].frames.size()) + ANIMATION_TRACK_COST);
        if (cost > left) {
            continue; // a later, smaller one may still fit
        }
        left -= cost;
        planned[s] = true;
    }
    return planned;
}

} // namespace tessark
