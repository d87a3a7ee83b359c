/*
 * Copies the sequence descriptions and expands their run-length coded channels into a position and
 * rotation for each bone in each frame. parse_sequences hands group 0 sequences to
 * decode_animation, which combines the stored values with the rest values and scales in raw_bones,
 * so the bones must have been parsed. The decoder makes its refusals before it allocates frames,
 * and charges accepted ones to frame_bytes_left, which the model's sequences share in file order.
 * After that point a short or damaged stream costs only the values it should have supplied.
 */
#include <algorithm>

#include "parsers/mdl_bounds.h"
#include "parsers/mdl_parser.h"
#include "parsers/parse_utils.h"

namespace tessark {

using mdl_detail::check_range;
using mdl_detail::fixed_string;
using mdl_detail::widen;

void MDLParser::parse_sequences(const uint8_t *data, size_t size) {
    const int32_t count = header_data.numseq;
    if (count <= 0 || !check_range(widen(header_data.seqindex), widen(count), sizeof(MDLSequenceDesc), size)) {
        return;
    }
    const std::vector<MDLSequenceDesc> records =
        read_arr<MDLSequenceDesc>(data, widen(header_data.seqindex), widen(count));
    mdl_data.sequences.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const MDLSequenceDesc &record = records[i];
        ParsedSequence &sequence = mdl_data.sequences[i];
        sequence.name = fixed_string(record.label, sizeof(record.label));
        sequence.fps = record.fps;
        sequence.num_frames = record.numframes;
        sequence.flags = record.flags;
        for (int k = 0; k < 3; ++k) {
            sequence.linear_movement[k] = record.linearmovement[k];
        }
        // Other groups live in separate files that this reader never sees.
        if (record.seqgroup == 0) {
            decode_animation(data, size, &record, 0, sequence.frames);
        }
    }
}

void MDLParser::decode_animation(const uint8_t *data, size_t size, const MDLSequenceDesc *seq, int blend,
                                 std::vector<ParsedAnimFrame> &frames) {
    const int32_t bone_count = header_data.numbones;
    const int32_t frame_count = seq->numframes;
    // raw_bones is empty when the bone list was refused, and the size comparison then stops the
    // decoder from indexing it.
    if (frame_count <= 0 || bone_count <= 0 || static_cast<size_t>(bone_count) != raw_bones.size() || blend < 0) {
        return;
    }
    const size_t B = static_cast<size_t>(bone_count);
    const size_t F = static_cast<size_t>(frame_count);
    // Each blend is a block of one 12-byte record per bone, so with 20 bones blend 2 starts 480
    // bytes after animindex. A negative animindex is tested by sign as well, because adding the
    // blend offset to its widened value could wrap back into range.
    const uint64_t base = widen(seq->animindex) + static_cast<uint64_t>(blend) * B * sizeof(MDLAnimation);
    if (seq->animindex < 0 || !check_range(base, B, sizeof(MDLAnimation), size)) {
        return;
    }
    // The range test above ensures base does not exceed size, so this cannot underflow. With 100
    // words left, at most 25500 frames are accepted.
    const uint64_t words_after_base = (size - base) / 2;
    if (F > words_after_base * MDL_FRAMES_PER_STREAM_WORD) {
        return;
    }
    const uint64_t cost = static_cast<uint64_t>(F) * mdl_frame_cost(B);
    if (cost > frame_bytes_left) {
        return;
    }
    frame_bytes_left -= cost;

    const std::vector<MDLAnimation> channels = read_arr<MDLAnimation>(data, base, B);
    frames.resize(F);
    // Frames that a stream never reaches keep these zeros, not the bone's rest value.
    for (ParsedAnimFrame &frame : frames) {
        frame.bone_pos.assign(3 * B, 0.0f);
        frame.bone_rot.assign(3 * B, 0.0f);
    }

    for (size_t b = 0; b < B; ++b) {
        const MDLBone &bone = raw_bones[b];
        for (size_t j = 0; j < 6; ++j) {
            const float rest = bone.value[j];
            const float scale = bone.scale[j];
            // Channels 0 to 2 go to position and 3 to 5 to rotation: bone 2, channel 4 lands in
            // bone_rot[7].
            auto target = [&](size_t f) -> float & {
                return j < 3 ? frames[f].bone_pos[3 * b + j] : frames[f].bone_rot[3 * b + j - 3];
            };
            const uint16_t offset = channels[b].offset[j];
            if (offset == 0) {
                for (size_t f = 0; f < F; ++f) {
                    target(f) = rest;
                }
                continue;
            }
            const uint64_t stream = base + sizeof(MDLAnimation) * b + offset;
            if (stream >= size) {
                break; // this channel and the later ones of the bone keep 0.0
            }
            // Rounding down drops an odd last byte, which would otherwise be read as half a word.
            const size_t word_count = static_cast<size_t>((size - stream) / 2);
            auto word = [&](size_t k) { return read_from<MDLAnimValue>(data + stream + 2 * k); };

            size_t f = 0;
            size_t k = 0;
            while (f < F) {
                if (k >= word_count) {
                    break;
                }
                const MDLAnimValue header = word(k);
                ++k;
                const size_t valid = header.num.valid;
                const size_t total = header.num.total;
                // A run of no frames ends the channel.
                if (total == 0) {
                    break;
                }
                // Past its stored values a run repeats the last one. With valid 2, total 5, words
                // 10 and 20, scale 0.5 and rest 1, the frames get 6, 11, 11, 11, 11. A run with
                // valid 0, or a value word beyond the input, gives the rest value.
                for (size_t t = 0; t < total && f < F; ++t, ++f) {
                    float value = rest;
                    if (valid > 0) {
                        const size_t r = k + std::min(t, valid - 1);
                        if (r < word_count) {
                            const float product = static_cast<float>(word(r).value) * scale;
                            value = product + rest;
                        }
                    }
                    target(f) = value;
                }
                k += valid; // the run's values are skipped also when it covers fewer frames
            }
        }
    }
}

} // namespace tessark
