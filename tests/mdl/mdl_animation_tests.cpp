/*
 * Tests how animation frames are decoded from small model files made in memory. Each test fills an
 * MDLWriter with bones and sequences, builds the bytes, in some cases overwrites fields at offsets
 * given by MDLLayout, then parses them and compares the frames. Overwriting has to follow build(),
 * since the offsets are known only then. The damaged files must still parse with ok set: the harm
 * stays limited to a value, a bone's channels or a sequence's frames, or at worst costs the
 * sequence list.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mdl_test_helpers.h"
#include "parsers/mdl_records.h"

namespace mdl_tests {
namespace {

using tessark::MDLHeader;
using tessark::ParsedSequence;

// Bone b has rest value 10 b + j on channel j and scale 1 on every channel.
std::vector<MDLTestBone> numbered_bones(int count) {
    // No two channels share a rest value while j stays below 10, so a value that lands in the
    // wrong place shows where it came from: 25 can only be bone 2, channel 5.
    std::vector<MDLTestBone> bones;
    for (int b = 0; b < count; ++b) {
        MDLTestBone bone;
        bone.name = "bone" + std::to_string(b);
        // The bones form one chain, and bone 0 gets parent -1 as its root.
        bone.parent = b - 1;
        for (int j = 0; j < 6; ++j) {
            bone.value[j] = static_cast<float>(10 * b + j);
        }
        bones.push_back(bone);
    }
    return bones;
}

// Leaves the streams unset, so a channel keeps its rest value unless the test resizes streams to
// the bone count and fills one in.
MDLTestSequence sequence(const std::string &name, int32_t frames) {
    MDLTestSequence seq;
    seq.name = name;
    seq.numframes = frames;
    return seq;
}

// The values of bone b, channel j over all frames.
std::vector<float> channel(const ParsedSequence &seq, size_t b, size_t j) {
    std::vector<float> out;
    for (const tessark::ParsedAnimFrame &frame : seq.frames) {
        // Channels 0 to 2 are position and 3 to 5 rotation, each stored as three floats per bone.
        // Bone 2, channel 5 is thus bone_rot[3 * 2 + 5 - 3], or index 8. at() makes a frame that
        // is too short fail rather than read past its end.
        out.push_back(j < 3 ? frame.bone_pos.at(3 * b + j) : frame.bone_rot.at(3 * b + j - 3));
    }
    return out;
}

TEST(MDLAnimationTest, RunLengthStreamsDecode) {
    // One stream for channel 0 of a single bone, with the scale and rest value it is decoded with
    // and the result for each frame.
    struct Case {
        const char *what;
        MDLTestStream words;
        int32_t frames;
        float scale, rest;
        std::vector<float> expected;
    };
    // run_header takes the number of stored values, then the number of frames they cover. A frame
    // is rest + scale * value: in the first case 1 + 0.5 * 10 = 6, then 1 + 0.5 * 20 = 11, held to
    // frame 5. A run without values gives the rest value, but frames after the stream has ended
    // stay at 0.0. The next header follows all stored values, even those the run had no frame for.
    const std::vector<Case> cases = {
        {"the last value of a run repeats", {run_header(2, 5), anim_value(10), anim_value(20)}, 5, 0.5f, 1.0f,
         {6.0f, 11.0f, 11.0f, 11.0f, 11.0f}},
        {"a run without values holds the rest value",
         {run_header(0, 3), run_header(1, 2), anim_value(-4)}, 5, 1.0f, 0.5f, {0.5f, 0.5f, 0.5f, -3.5f, -3.5f}},
        {"total 0 first ends the stream", {run_header(1, 0), anim_value(7)}, 3, 1.0f, 2.0f, {0.0f, 0.0f, 0.0f}},
        {"runs shorter than the frames", {run_header(1, 3), anim_value(2)}, 5, 1.0f, 1.0f,
         {3.0f, 3.0f, 3.0f, 0.0f, 0.0f}},
        {"a run of one frame skips all its values",
         {run_header(3, 1), anim_value(1), anim_value(2), anim_value(3), run_header(1, 1), anim_value(9)}, 2, 1.0f,
         0.0f, {1.0f, 9.0f}},
        {"a run longer than the sequence", {run_header(1, 200), anim_value(-1)}, 3, 2.0f, 0.0f,
         {-2.0f, -2.0f, -2.0f}},
        {"a later total 0 ends the stream", {run_header(1, 2), anim_value(4), run_header(1, 0), anim_value(5)}, 4,
         1.0f, 0.0f, {4.0f, 4.0f, 0.0f, 0.0f}},
    };
    for (const Case &c : cases) {
        MDLWriter writer;
        writer.bones = numbered_bones(1);
        writer.bones[0].value[0] = c.rest;
        writer.bones[0].scale[0] = c.scale;
        MDLTestSequence seq = sequence("run", c.frames);
        seq.streams.resize(1);
        seq.streams[0][0] = c.words; // the last words of the file
        writer.sequences = {seq};
        auto parsed = parse_bytes(writer.build());
        ASSERT_TRUE(parsed->ok) << c.what;
        const ParsedSequence &decoded = parsed->data().sequences.at(0);
        ASSERT_EQ(decoded.frames.size(), static_cast<size_t>(c.frames)) << c.what;
        // Exact comparison works because all the numbers here are whole or halves, which floats
        // hold without rounding.
        EXPECT_EQ(channel(decoded, 0, 0), c.expected) << c.what;
    }
}

TEST(MDLAnimationTest, RestChannelsAndTheFrameLayout) {
    MDLWriter writer;
    writer.bones = numbered_bones(3);
    MDLTestSequence seq = sequence("layout", 2);
    seq.streams.resize(3);
    // The one stream among eighteen channels; the others must come out at rest in both frames.
    seq.streams[2][5] = {run_header(1, 2), anim_value(100)}; // bone 2, rotation z
    writer.sequences = {seq};
    auto parsed = parse_bytes(writer.build());
    ASSERT_TRUE(parsed->ok);
    const ParsedSequence &decoded = parsed->data().sequences.at(0);
    ASSERT_EQ(decoded.frames.size(), 2u);
    for (const tessark::ParsedAnimFrame &frame : decoded.frames) {
        ASSERT_EQ(frame.bone_pos.size(), 9u);
        ASSERT_EQ(frame.bone_rot.size(), 9u);
        for (size_t b = 0; b < 3; ++b) {
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(frame.bone_pos[3 * b + k], static_cast<float>(10 * b + k));
                // Skips bone 2, rotation z, the animated channel, which is checked on its own
                // below.
                if (b != 2 || k != 2) {
                    EXPECT_EQ(frame.bone_rot[3 * b + k], static_cast<float>(10 * b + 3 + k));
                }
            }
        }
        EXPECT_EQ(frame.bone_rot[8], 100.0f + 25.0f); // stored value x scale 1 + rest 25
    }
}

TEST(MDLAnimationTest, ValueWordPastTheEndTakesTheRestValue) {
    MDLWriter writer;
    writer.bones = numbered_bones(1);
    MDLTestSequence seq = sequence("cut", 3);
    seq.streams.resize(1);
    // Three values announced, two present: the file ends after them.
    seq.streams[0][5] = {run_header(3, 3), anim_value(1), anim_value(2)};
    writer.sequences = {seq};
    auto parsed = parse_bytes(writer.build());
    ASSERT_TRUE(parsed->ok);
    // The rest value of channel 5 is 5, so the stored values give 1 + 5 = 6 and 2 + 5 = 7. The
    // third value would lie beyond the file, and its frame gets 5 alone.
    EXPECT_EQ(channel(parsed->data().sequences.at(0), 0, 5), (std::vector<float>{6.0f, 7.0f, 5.0f}));
}

TEST(MDLAnimationTest, StreamStartingAtOrPastTheEndLeavesTheRestOfThatBoneAtZero) {
    // 0 places the start exactly at the end of the file, the first offset with nothing to read; 3
    // places it clearly beyond.
    for (size_t past : {size_t(0), size_t(3)}) {
        MDLWriter writer;
        writer.bones = numbered_bones(2);
        writer.bones[0].value[0] = 42.0f;
        MDLTestSequence seq = sequence("broken", 2);
        seq.streams.resize(2);
        // The stored -10 on a rest value of 13 gives 3, which shows below that bone 1 is still
        // decoded after bone 0 has failed.
        seq.streams[1][3] = {run_header(1, 2), anim_value(-10)};
        writer.sequences = {seq};
        MDLLayout layout;
        Bytes bytes = writer.build(&layout);
        // Bone 0, channel 1 (position y): its stream starts `past` bytes after the end.
        const size_t record = layout.anim_blocks[0];
        // A bone's record is six 16-bit offsets, one per channel, counted from the start of the
        // record; channel 1 is the second, at byte 2. The file has to stay small enough for the
        // distance to fit in 16 bits.
        put(bytes, record + 2, static_cast<uint16_t>(bytes.size() + past - record));

        auto parsed = parse_bytes(bytes);
        ASSERT_TRUE(parsed->ok) << past;
        const ParsedSequence &decoded = parsed->data().sequences.at(0);
        ASSERT_EQ(decoded.frames.size(), 2u);
        // Channel 0 comes before the bad offset and keeps its rest value.
        EXPECT_EQ(channel(decoded, 0, 0), (std::vector<float>{42.0f, 42.0f})) << past;
        for (size_t j = 1; j < 6; ++j) {
            // Left at 0.0 although channels 2 to 5 hold their rest values 2 to 5 otherwise.
            EXPECT_EQ(channel(decoded, 0, j), (std::vector<float>{0.0f, 0.0f})) << past << " channel " << j;
        }
        EXPECT_EQ(channel(decoded, 1, 0), (std::vector<float>{10.0f, 10.0f}));
        EXPECT_EQ(channel(decoded, 1, 3), (std::vector<float>{3.0f, 3.0f}));
        EXPECT_EQ(channel(decoded, 1, 5), (std::vector<float>{15.0f, 15.0f}));
    }
}

// Each case has one reason why no frames can be decoded. The sequence must still be listed with
// its name, rate, flags and movement.
TEST(MDLAnimationTest, SequencesWithoutDecodableFramesKeepTheirDescription) {
    struct Case {
        const char *what;
        int32_t frames;
        int32_t seqgroup;
        int bones;
        int32_t animindex_shift; // added to the stored animation offset
    };
    const std::vector<Case> cases = {
        {"another sequence group", 4, 1, 2, 0},
        {"no frames", 0, 0, 2, 0},
        {"negative frame count", -3, 0, 2, 0},
        {"no bones", 4, 0, 0, 0},
        {"animation records past the end", 4, 0, 2, 1 << 20},
        {"negative animation offset", 4, 0, 2, -(1 << 30)},
    };
    for (const Case &c : cases) {
        MDLWriter writer;
        writer.bones = numbered_bones(c.bones);
        MDLTestSequence seq = sequence("walk", c.frames);
        seq.fps = 12.5f;
        seq.flags = 1;
        seq.linear_movement = {{3.0f, 0.0f, -1.0f}};
        seq.seqgroup = c.seqgroup;
        writer.sequences = {seq};
        MDLLayout layout;
        Bytes bytes = writer.build(&layout);
        // Byte 124 of a sequence record holds its animation offset. A shift of 0 stores the true
        // position; the others move it past the end of the file or below zero.
        put_i32(bytes, layout.sequences + 124, static_cast<int32_t>(layout.anim_blocks[0]) + c.animindex_shift);
        auto parsed = parse_bytes(bytes);
        ASSERT_TRUE(parsed->ok) << c.what;
        ASSERT_EQ(parsed->data().sequences.size(), 1u) << c.what;
        const ParsedSequence &decoded = parsed->data().sequences[0];
        EXPECT_EQ(decoded.name, "walk") << c.what;
        EXPECT_EQ(decoded.fps, 12.5f) << c.what;
        // num_frames repeats the stored count, even -3, while frames is empty. Code that indexes
        // frames must therefore go by frames.size().
        EXPECT_EQ(decoded.num_frames, c.frames) << c.what;
        EXPECT_EQ(decoded.flags, 1) << c.what;
        EXPECT_EQ(decoded.linear_movement[0], 3.0f) << c.what;
        EXPECT_EQ(decoded.linear_movement[2], -1.0f) << c.what;
        EXPECT_TRUE(decoded.frames.empty()) << c.what;
    }
}

TEST(MDLAnimationTest, SequenceRangePastTheEndLeavesNoSequences) {
    MDLWriter writer;
    writer.bones = numbered_bones(1);
    writer.sequences = {sequence("a", 1)};
    Bytes bytes = writer.build();
    // The header claims 1000 records where one exists. The list is dropped as a whole, so even the
    // record that is present is not returned, while the bones are unaffected.
    put_i32(bytes, offsetof(MDLHeader, numseq), 1000);
    auto parsed = parse_bytes(bytes);
    ASSERT_TRUE(parsed->ok);
    EXPECT_TRUE(parsed->data().sequences.empty());
    EXPECT_EQ(parsed->data().bones.size(), 1u);
}

TEST(MDLFrameBoundTest, FrameCountBeyondWhatTheFileCanDescribeGetsNoFrames) {
    // One bone whose channels all rest: the twelve bytes of its record are the last of
    // the file, six words, which no stream could stretch past 6 x 255 frames.
    struct Case {
        const char *what;
        int32_t frames;
        bool decoded;
    };
    // 6 x 255 is 1530 frames, the last count accepted. The largest count must be turned down
    // before memory is set aside for it.
    const std::vector<Case> cases = {
        {"at the bound", 6 * 255, true},
        {"one past the bound", 6 * 255 + 1, false},
        {"the largest count", 0x7FFFFFFF, false},
    };
    for (const Case &c : cases) {
        MDLWriter writer;
        writer.bones = numbered_bones(1);
        writer.sequences = {sequence("long", c.frames)};
        MDLLayout layout;
        const Bytes bytes = writer.build(&layout);
        // Confirms what the bound rests on: nothing follows the twelve-byte record.
        ASSERT_EQ(bytes.size(), layout.anim_blocks[0] + 12);
        auto parsed = parse_bytes(bytes);
        ASSERT_TRUE(parsed->ok) << c.what;
        const ParsedSequence &decoded = parsed->data().sequences.at(0);
        EXPECT_EQ(decoded.num_frames, c.frames) << c.what;
        EXPECT_EQ(decoded.frames.size(), c.decoded ? static_cast<size_t>(c.frames) : 0u) << c.what;
        if (c.decoded) {
            // The last frame is filled too: channel 5 of bone 0 rests at 5.
            EXPECT_EQ(decoded.frames.back().bone_rot[2], 5.0f);
        }
    }
}

TEST(MDLFrameBoundTest, SequencesSharingOneAnimationShareTheFrameBudget) {
    const int bones = 8;
    const uint64_t per_frame = tessark::mdl_frame_cost(bones);
    // Two of these fit the budget only once; a short sequence still fits after them.
    const int32_t frames = static_cast<int32_t>(tessark::MDL_MAX_FRAME_BYTES / per_frame * 2 / 3);
    MDLWriter writer;
    writer.bones = numbered_bones(bones);
    writer.sequences = {sequence("first", frames), sequence("second", frames), sequence("short", 10)};
    MDLLayout layout;
    Bytes bytes = writer.build(&layout);
    for (size_t i = 1; i < 3; ++i) {
        // Sequence records are 176 bytes apart. Pointing the second and third at the first one's
        // animation makes a small file ask for the same frames repeatedly.
        put_i32(bytes, layout.sequences + 176 * i + 124, static_cast<int32_t>(layout.anim_blocks[0]));
    }
    // Enough bytes after the animation that the frame count itself is plausible.
    bytes.resize(bytes.size() + 2 * static_cast<size_t>(frames) / 255 + 64, 0);

    auto parsed = parse_bytes(bytes);
    ASSERT_TRUE(parsed->ok);
    const auto &sequences = parsed->data().sequences;
    ASSERT_EQ(sequences.size(), 3u);
    EXPECT_EQ(sequences[0].frames.size(), static_cast<size_t>(frames));
    // Sharing the stored animation earns no discount, since the budget counts decoded frames.
    EXPECT_TRUE(sequences[1].frames.empty());
    EXPECT_EQ(sequences[1].num_frames, frames);
    // A sequence that was refused uses up none of the budget, and later ones are still tried.
    EXPECT_EQ(sequences[2].frames.size(), 10u);
    // Bone 7, channel 1 rests at 10 * 7 + 1 = 71, so the last frame is complete up to the last
    // bone.
    EXPECT_EQ(sequences[0].frames.back().bone_pos[3 * 7 + 1], 71.0f);
}

} // namespace
} // namespace mdl_tests
