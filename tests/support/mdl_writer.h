#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessark_test {

// Builds studio model files ("IDST", version 10) for tests. Counts are taken from the
// lists and every field is written as given; a test crafts wrong counts and offsets by
// patching the built bytes at the offsets that `MDLLayout` reports.

struct MDLTestBone {
    std::string name;
    int32_t parent = -1;
    std::array<float, 6> value{}; // rest position x, y, z, then rotation x, y, z
    std::array<float, 6> scale{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
};

struct MDLTestHitbox {
    int32_t bone = 0;
    int32_t group = 0;
    std::array<float, 3> bbmin{};
    std::array<float, 3> bbmax{};
};

struct MDLTestTexture {
    std::string name;
    int32_t flags = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // written as is
    std::vector<uint8_t> palette; // written as is, directly after the pixels
};

struct MDLTestCorner {
    int16_t vertex = 0;
    int16_t normal = 0;
    int16_t s = 0;
    int16_t t = 0;
};

struct MDLTestMesh {
    int32_t skinref = 0;
    std::vector<int16_t> commands; // the words of the command list, see add_strip / add_fan
};

struct MDLTestSubModel {
    std::string name;
    std::vector<float> vertices; // numverts = size / 3
    std::vector<float> normals;  // numnorms = size / 3
    std::vector<uint8_t> vert_bone;
    std::vector<uint8_t> norm_bone;
    std::vector<MDLTestMesh> meshes;
};

struct MDLTestBodyPart {
    std::string name;
    std::vector<MDLTestSubModel> models;
};

// The value-stream words of one channel; an empty stream is written as offset 0.
using MDLTestStream = std::vector<uint16_t>;

struct MDLTestSequence {
    std::string name;
    float fps = 30.0f;
    int32_t numframes = 1;
    int32_t flags = 0;
    std::array<float, 3> linear_movement{};
    int32_t seqgroup = 0;
    // streams[b][j]: bone b, channel j (position x, y, z, rotation x, y, z). Bones past
    // the end of the list hold their rest values.
    std::vector<std::array<MDLTestStream, 6>> streams;
};

// Appends one strip or fan command of the given corners, and the list's closing 0.
void add_strip(std::vector<int16_t> &commands, const std::vector<MDLTestCorner> &corners);
void add_fan(std::vector<int16_t> &commands, const std::vector<MDLTestCorner> &corners);
void end_commands(std::vector<int16_t> &commands);

// Value-stream words: a run header, and one stored value.
uint16_t run_header(uint8_t valid, uint8_t total);
uint16_t anim_value(int16_t value);

// A palette whose colour i is (i, 255 - i, i XOR 0x5A).
std::vector<uint8_t> mdl_test_palette();

// Where the parts of a built file lie.
struct MDLLayout {
    size_t bones = 0;
    size_t hitboxes = 0;
    size_t sequences = 0;             // first sequence description
    std::vector<size_t> anim_blocks;  // per sequence: its per-bone animation records
    size_t textures = 0;              // first texture record
    std::vector<size_t> texture_data; // per texture: its pixels
    size_t skins = 0;
    size_t bodyparts = 0;                           // first body-part record
    std::vector<std::vector<size_t>> submodels;     // per body part, per sub-model: its record
    std::vector<std::vector<std::vector<size_t>>> meshes; // per body part, sub-model, mesh: its record
    std::vector<std::vector<std::vector<size_t>>> commands; // ... its command list
};

class MDLWriter {
public:
    int32_t magic = 0x54534449; // "IDST"
    int32_t version = 10;
    std::vector<MDLTestBone> bones;
    std::vector<MDLTestHitbox> hitboxes;
    std::vector<MDLTestSequence> sequences;
    std::vector<MDLTestTexture> textures;
    int32_t num_skin_ref = 0;
    int32_t num_skin_families = 0;
    std::vector<int16_t> skin_table; // written as is
    std::vector<MDLTestBodyPart> bodyparts;

    std::vector<uint8_t> build(MDLLayout *layout = nullptr) const;
};

} // namespace tessark_test
