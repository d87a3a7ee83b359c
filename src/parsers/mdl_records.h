#pragma once

#include <cstddef>
#include <cstdint>

namespace tessark {

// Studio model records exactly as they lie in the file (little-endian, naturally aligned,
// no padding), so whole lists are copied in one block.

constexpr int32_t MDL_MAGIC = 0x54534449; // "IDST" read little-endian
constexpr int32_t MDL_VERSION = 10;

struct MDLHeader {
    int32_t id;
    int32_t version;
    char name[64];
    int32_t length;
    float eyeposition[3];
    float min[3];
    float max[3];
    float bbmin[3];
    float bbmax[3];
    int32_t flags;
    int32_t numbones;
    int32_t boneindex;
    int32_t numbonecontrollers;
    int32_t bonecontrollerindex;
    int32_t numhitboxes;
    int32_t hitboxindex;
    int32_t numseq;
    int32_t seqindex;
    int32_t numseqgroups;
    int32_t seqgroupindex;
    int32_t numtextures;
    int32_t textureindex;
    int32_t texturedataindex;
    int32_t numskinref;
    int32_t numskinfamilies;
    int32_t skinindex;
    int32_t numbodyparts;
    int32_t bodypartindex;
    int32_t numattachments;
    int32_t attachmentindex;
    int32_t soundtable;
    int32_t soundindex;
    int32_t soundgroups;
    int32_t soundgroupindex;
    int32_t numtransitions;
    int32_t transitionindex;
};
static_assert(sizeof(MDLHeader) == 244, "the header is copied as it lies in the file");
static_assert(offsetof(MDLHeader, numbones) == 140, "header layout");
static_assert(offsetof(MDLHeader, numseq) == 164, "header layout");
static_assert(offsetof(MDLHeader, numtextures) == 180, "header layout");
static_assert(offsetof(MDLHeader, numskinref) == 192, "header layout");
static_assert(offsetof(MDLHeader, bodypartindex) == 208, "header layout");

struct MDLBone {
    char name[32];
    int32_t parent;
    int32_t flags;
    int32_t bonecontroller[6];
    float value[6]; // rest position x, y, z, then rotation x, y, z in radians
    float scale[6]; // per-channel scale of the stored animation values
};
static_assert(sizeof(MDLBone) == 112, "bone layout");
static_assert(offsetof(MDLBone, value) == 64, "bone layout");

struct MDLHitbox {
    int32_t bone;
    int32_t group;
    float bbmin[3];
    float bbmax[3];
};
static_assert(sizeof(MDLHitbox) == 32, "hitbox layout");

struct MDLTexture {
    char name[64];
    int32_t flags;
    int32_t width;
    int32_t height;
    int32_t index; // offset of width x height indices, then a 768-byte palette
};
static_assert(sizeof(MDLTexture) == 80, "texture layout");

struct MDLBodyPart {
    char name[64];
    int32_t nummodels;
    int32_t base;
    int32_t modelindex;
};
static_assert(sizeof(MDLBodyPart) == 76, "body part layout");

struct MDLModel {
    char name[64];
    int32_t type;
    float boundingradius;
    int32_t nummesh;
    int32_t meshindex;
    int32_t numverts;
    int32_t vertinfoindex;
    int32_t vertindex;
    int32_t numnorms;
    int32_t norminfoindex;
    int32_t normindex;
    int32_t numgroups;
    int32_t groupindex;
};
static_assert(sizeof(MDLModel) == 112, "sub-model layout");

struct MDLMesh {
    int32_t numtris;
    int32_t triindex;
    int32_t skinref;
    int32_t numnorms;
    int32_t normindex;
};
static_assert(sizeof(MDLMesh) == 20, "mesh layout");

struct MDLSequenceDesc {
    char label[32];
    float fps;
    int32_t flags;
    int32_t activity;
    int32_t actweight;
    int32_t numevents;
    int32_t eventindex;
    int32_t numframes;
    int32_t numpivots;
    int32_t pivotindex;
    int32_t motiontype;
    int32_t motionbone;
    float linearmovement[3];
    int32_t automoveposindex;
    int32_t automoveangleindex;
    float bbmin[3];
    float bbmax[3];
    int32_t numblends;
    int32_t animindex;
    int32_t blendtype[2];
    float blendstart[2];
    float blendend[2];
    int32_t blendparent;
    int32_t seqgroup;
    int32_t entrynode;
    int32_t exitnode;
    int32_t nodeflags;
    int32_t nextseq;
};
static_assert(sizeof(MDLSequenceDesc) == 176, "sequence layout");
static_assert(offsetof(MDLSequenceDesc, numframes) == 56, "sequence layout");
static_assert(offsetof(MDLSequenceDesc, linearmovement) == 76, "sequence layout");
static_assert(offsetof(MDLSequenceDesc, animindex) == 124, "sequence layout");
static_assert(offsetof(MDLSequenceDesc, seqgroup) == 156, "sequence layout");

// One bone's channels in one blend: the start of each channel's value stream, counted
// from the start of this record; 0 means the channel stays at its rest value.
struct MDLAnimation {
    uint16_t offset[6];
};
static_assert(sizeof(MDLAnimation) == 12, "animation record layout");

// A word of a value stream: either a run header or one signed value.
union MDLAnimValue {
    struct {
        uint8_t valid;
        uint8_t total;
    } num;
    int16_t value;
};
static_assert(sizeof(MDLAnimValue) == 2, "animation value layout");

} // namespace tessark
