#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessark {

// A parsed studio model. Indices (a bone's parent, a hitbox's bone, a mesh's skin
// reference, a corner's vertex and normal index, the bone bytes) are passed on as
// stored: every consumer tests them against the list they index.

struct ParsedBone {
    std::string name;
    int parent;
    float pos[3];
    float rot[3]; // radians
};

struct ParsedHitbox {
    int bone;
    int group;
    float bbmin[3];
    float bbmax[3];
};

struct ParsedMDLTexture {
    std::string name;
    int width;
    int height;
    int flags;
    std::vector<uint8_t> data; // RGBA8 row by row, or empty when the pixels were not decoded
};

struct ParsedTriVertex {
    int vertex_index;
    int normal_index;
    float s; // divided by the texture size when the mesh names a texture
    float t;
};

struct ParsedMDLMesh {
    int skin_ref;
    std::vector<ParsedTriVertex> triangle_verts; // three per triangle
};

struct ParsedBodyPart {
    struct SubModel {
        std::string name;
        std::vector<float> vertices; // x, y, z per vertex
        std::vector<float> normals;  // x, y, z per normal
        std::vector<uint8_t> vert_bone;
        std::vector<uint8_t> norm_bone;
        std::vector<ParsedMDLMesh> meshes;
    };

    std::string name;
    std::vector<SubModel> models;
};

struct ParsedAnimFrame {
    std::vector<float> bone_pos; // x, y, z of bone b at 3b .. 3b + 2, model units
    std::vector<float> bone_rot; // the three angles of bone b at 3b .. 3b + 2, radians
};

struct ParsedSequence {
    std::string name;
    float fps;
    int num_frames; // as stored, also when no frames were decoded
    int flags;
    float linear_movement[3];
    std::vector<ParsedAnimFrame> frames; // empty, or exactly num_frames entries
};

struct MDLData {
    std::vector<ParsedBone> bones;
    std::vector<ParsedHitbox> hitboxes;
    std::vector<ParsedMDLTexture> textures;
    std::vector<int16_t> skin_table; // num_skin_families rows of num_skin_ref entries, or empty
    int num_skin_ref;
    int num_skin_families;
    std::vector<ParsedBodyPart> bodyparts;
    std::vector<ParsedSequence> sequences;
};

} // namespace tessark
