#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "parsers/bsp_data.h"

namespace tessark {

constexpr int LIGHTSTYLE_COUNT = 64;

// Places rectangles on a page shelf by shelf, growing the page by doubling when a
// rectangle fits nowhere. Each rectangle keeps one luxel of padding right and below.
struct ShelfPacker {
    static constexpr int32_t PADDING = 1;
    static constexpr int32_t MAX_SIZE = 4096;

    explicit ShelfPacker(int32_t initial_size) : width(initial_size), height(initial_size) {}

    bool pack(int32_t w, int32_t h, int32_t &out_x, int32_t &out_y);
    int32_t used_height() const { return shelf_y + shelf_height; }

    int32_t width;
    int32_t height;
    int32_t shelf_x = 0;
    int32_t shelf_y = 0;
    int32_t shelf_height = 0;
};

// One atlas page of a model while it is built: where its faces went, before any image
// exists.
struct AtlasPagePlan {
    ShelfPacker packer{512};
    std::vector<int32_t> face_indices;
    int32_t w = 0;
    int32_t h = 0;
    int32_t max_styles = 0;
    bool has_lightmap = false;
    // Top-left luxel of a DARK_BLOCK x DARK_BLOCK square that no face covers and that stays
    // black in every layer and in the baked page; -1 when the page keeps none.
    int32_t dark_x = -1;
    int32_t dark_y = -1;
};

// Side of the dark square. Linear filtering at the point where its four luxels meet reads
// those four alone, so a face pointed there samples black whatever lies around the square.
constexpr int32_t DARK_BLOCK = 2;

struct FacePack {
    int32_t page = -1;
    int32_t atlas_x = 0;
    int32_t atlas_y = 0;
    bool has_lightmap = false;
    int32_t n_styles = 0;
};

// The packs of one model's faces by parsed face index. A model's faces lie close together
// in the face list, so the packs are held densely over the span of indices seen, and a
// lookup is one index instead of a tree walk: the build looks every face up several times.
class FacePackIndex {
public:
    // The pack of `index`, added in its default state when absent.
    FacePack &operator[](int32_t index);
    // The pack of `index`, or null when the face has none.
    const FacePack *find(int32_t index) const;
    // Faces that have a pack.
    size_t size() const { return count_; }

private:
    int64_t first_ = 0;
    std::vector<FacePack> packs_;
    std::vector<uint8_t> present_;
    size_t count_ = 0;
};

// Packs the lightmaps of one model's faces (indices into data.faces, in order) onto
// pages. Every candidate face (not a tool texture, more than two vertices) gets an entry
// in face_pack_by_index; `lit_face_count` counts the packed ones.
void pack_model_lightmaps(const BSPData &data, const std::vector<int32_t> &model_faces,
                          std::vector<AtlasPagePlan> &pages, FacePackIndex &face_pack_by_index,
                          int32_t &lit_face_count);

// Keeps a dark square free on every page that holds a lit face of a texture that also has
// faces without a lightmap in the model: those faces join the page of their texture's lit
// faces (one surface and one material per texture and page) and are pointed at the square,
// so that they show no light. Run after packing and before the page images are sized.
// The square goes into room the packer left (the end of a shelf, or below a shorter
// rectangle), so that the page keeps its size and its lit faces their coordinates; only a
// page with no such room takes it through the packer, which may make the page taller. A
// page full at the largest size keeps none: its faces without light sample its corner.
void reserve_dark_blocks(const BSPData &data, const std::vector<int32_t> &model_faces,
                         std::vector<AtlasPagePlan> &pages, const FacePackIndex &face_pack_by_index);

// Writes black over a page's dark square in an RGB8 page buffer of the page's w x h (set by
// size_page_image).
void clear_dark_block(const AtlasPagePlan &page, uint8_t *dest);

// Sets w and h of a page from its packer: the grown width, and the used height (at least 1).
void size_page_image(AtlasPagePlan &page);

// Copies style layer `layer_index` of a face's lightmap into an RGB8 page buffer.
void write_layer_pixels(int layer_index, const uint8_t styles[4], int32_t lightmap_offset, int32_t lm_width,
                        int32_t lm_height, int32_t atlas_x, int32_t atlas_y, int32_t atlas_width,
                        int32_t atlas_height, uint8_t *dest, const std::vector<uint8_t> &lighting);

// Writes the brightness-weighted sum of a face's layers into an RGB8 page buffer.
void bake_lightmap_pixels(const uint8_t styles[4], int32_t lightmap_offset, int32_t lm_width, int32_t lm_height,
                          int32_t atlas_x, int32_t atlas_y, int32_t atlas_width, int32_t atlas_height, uint8_t *dest,
                          const std::vector<uint8_t> &lighting, const float lightstyle_values[LIGHTSTYLE_COUNT]);

// Number of leading style slots other than 255 (0 to 4).
int32_t leading_styles(const uint8_t styles[4]);

} // namespace tessark
