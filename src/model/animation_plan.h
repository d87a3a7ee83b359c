#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "parsers/mdl_data.h"

namespace tessark {

// One animation's worth of engine objects is a track pair per bone and a key per frame on
// each track. Sequences are cheap in the file (their channels may share one animation and
// rest values take no bytes), so many bones times many sequences would make tracks far
// beyond anything an honest model needs; a build stops making animations past this many
// keys, a track counting as ANIMATION_TRACK_COST keys and an animation of its own as
// ANIMATION_OBJECT_COST. Large honest models stay far below it (128 bones x 100 sequences
// x 30 frames is under 1M keys).
constexpr uint64_t ANIMATION_TRACK_COST = 4;
constexpr uint64_t ANIMATION_OBJECT_COST = 16;
constexpr uint64_t MAX_ANIMATION_COST = uint64_t(8) << 20;

// The length of the sequence's animation in seconds, or a negative value when the
// sequence gives none: it has no decoded frames, its rate is not a finite positive number,
// or the length would not be finite. A looping sequence (flag 0x1) of two or more decoded
// frames ends on its last key, (decoded frames - 1) / fps; any other sequence is its
// frame count over its rate. A length that comes out 0 or below is 0.01.
float animation_length(const ParsedSequence &sequence);

// Which sequences become animations, in sequence order: those with a length, as long as
// their tracks and keys fit in what the earlier ones left of `budget`. `tracks` is the
// number of tracks each animation gets.
std::vector<bool> plan_animations(const std::vector<ParsedSequence> &sequences, size_t tracks,
                                  uint64_t budget = MAX_ANIMATION_COST);

} // namespace tessark
