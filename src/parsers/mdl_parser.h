#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "parsers/mdl_data.h"
#include "parsers/mdl_records.h"

namespace tessark {

constexpr int32_t MDL_MAX_TEXTURE_SIDE = 4096;
constexpr int64_t MDL_MAX_SKIN_ENTRIES = 65536;

// Body parts, sub-models, vertex blocks, triangle lists and texture pixels may all share
// offsets, so a small file could otherwise describe an enormous model. An honest model
// parses into a few bytes per input byte (a strip corner is the largest case at about
// seven); past this many bytes of parsed output per input byte, the rest of that output
// is skipped as a failed bounds check would skip it.
constexpr uint64_t MDL_OUTPUT_BYTES_PER_INPUT_BYTE = 16;

// A run header covers at most 255 frames, so a sequence that announces more frames than
// 255 per word between its animation records and the end of the input cannot describe
// them; such a sequence keeps its description and gets no frames.
constexpr uint64_t MDL_FRAMES_PER_STREAM_WORD = 255;

// Sequences may share one animation, and channels held at their rest value describe any
// number of frames in no bytes at all, so the decoded frames of one model also share a
// fixed budget (counted with the per-frame bookkeeping). A sequence that would exceed
// what is left gets no frames; later, smaller ones may still fit.
constexpr uint64_t MDL_MAX_FRAME_BYTES = uint64_t(128) << 20;

// Approximate bytes one decoded frame of `bone_count` bones takes in memory.
uint64_t mdl_frame_cost(uint64_t bone_count);

class MDLParser {
public:
    MDLParser() = default;

    // False only when the input is shorter than a header or its magic or version differs;
    // any other fault skips the record it concerns. A reader parses once.
    bool parse(const uint8_t *data, size_t size);
    const MDLData &get_data() const { return mdl_data; }

private:
    struct TmpVert {
        int vi;
        int ni;
        float s;
        float t;
    };

    void parse_bones(const uint8_t *data, size_t size);
    void parse_hitboxes(const uint8_t *data, size_t size);
    void parse_textures(const uint8_t *data, size_t size);
    void parse_skins(const uint8_t *data, size_t size);
    void parse_bodyparts(const uint8_t *data, size_t size);
    void parse_sequences(const uint8_t *data, size_t size);
    void decode_animation(const uint8_t *data, size_t size, const MDLSequenceDesc *seq, int blend,
                          std::vector<ParsedAnimFrame> &frames);

    void parse_submodel(const uint8_t *data, size_t size, const MDLModel &record, ParsedBodyPart::SubModel &out,
                        std::vector<TmpVert> &command);
    void parse_triangles(const uint8_t *data, size_t size, const MDLMesh &record, ParsedMDLMesh &out,
                         std::vector<TmpVert> &command);

    // Takes `bytes` from the output budget. Once a request is refused, every later one is
    // refused too, so the output past the bound is skipped as a whole.
    bool take_output(uint64_t bytes);

    MDLHeader header_data{};
    std::vector<MDLBone> raw_bones;
    MDLData mdl_data{};
    uint64_t output_left = 0;
    bool output_exhausted = false;
    uint64_t frame_bytes_left = 0;
};

} // namespace tessark
