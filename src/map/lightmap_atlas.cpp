/*
 * Packs the lightmaps of a model's faces into atlas pages and copies their luxels into RGB page
 * images, three bytes per pixel, row by row. Planning comes first: pack_model_lightmaps gives
 * faces a page and a position, and reserve_dark_blocks then finds black squares in the room left
 * over. That second step can still enlarge a page, so size_page_image has to follow it. The pixel
 * functions come last, because they turn coordinates into byte offsets with the final page width.
 * FacePackIndex carries the placements from one planning step to the next.
 */
#include "map/lightmap_atlas.h"

#include <cstring>
#include <set>
#include <string>

#include "parsers/bsp_parser.h"

namespace tessark {

namespace {

// Ends a face's style list; the slots after it are not read by leading_styles.
constexpr uint8_t NO_STYLE = 255;
constexpr int32_t MAX_STYLE = LIGHTSTYLE_COUNT - 1;

// The luxels of a face's lightmap, one layer, as a count that cannot wrap.
uint64_t luxel_count(int32_t lm_width, int32_t lm_height) {
    return static_cast<uint64_t>(lm_width) * static_cast<uint64_t>(lm_height);
}

// Room for the dark square in what the packer left of a page, within the page's current
// size. Every rectangle of a shelf starts at the shelf's top row and the shelves follow one
// another down the page, so the columns after a shelf's last cell are free over the shelf's
// height; so are the rows below a rectangle that is shorter than its shelf, over its cell.
bool free_dark_spot(const BSPData &data, const AtlasPagePlan &page, const FacePackIndex &face_pack_by_index,
                    int32_t &out_x, int32_t &out_y) {
    // The extent of one shelf, rebuilt from the placed faces: the first column free to the right
    // of its cells, and its full height with padding.
    struct Shelf {
        int64_t end_x = 0;
        int64_t height = 0;
    };
    std::map<int32_t, Shelf> shelves; // by top row, top to bottom
    for (const int32_t index : page.face_indices) {
        const ParsedFace &face = data.faces[static_cast<size_t>(index)];
        // Dereferenced unchecked: an index in page.face_indices must have an entry here, which
        // pack_model_lightmaps makes before it lists the face.
        const FacePack &pack = *face_pack_by_index.find(index);
        Shelf &shelf = shelves[pack.atlas_y];
        const int64_t end_x = static_cast<int64_t>(pack.atlas_x) + face.lightmap_width + ShelfPacker::PADDING;
        const int64_t height = static_cast<int64_t>(face.lightmap_height) + ShelfPacker::PADDING;
        shelf.end_x = end_x > shelf.end_x ? end_x : shelf.end_x;
        shelf.height = height > shelf.height ? height : shelf.height;
    }
    // The map runs in ascending order of top row, so the highest shelf with enough room wins. The
    // square must fit in the page's present width, since nothing here makes the page grow.
    for (const auto &[top, shelf] : shelves) {
        if (shelf.end_x + DARK_BLOCK <= page.packer.width && shelf.height >= DARK_BLOCK) {
            out_x = static_cast<int32_t>(shelf.end_x);
            out_y = top;
            return true;
        }
    }
    // Second choice: the gap under a short cell. If a shelf starts at row 40 and is 30 high, a
    // cell 10 high ends at row 50 and leaves rows 50 to 69, enough for a square of up to 20 rows,
    // provided the cell is also wide enough.
    for (const int32_t index : page.face_indices) {
        const ParsedFace &face = data.faces[static_cast<size_t>(index)];
        const FacePack &pack = *face_pack_by_index.find(index);
        const int64_t below = static_cast<int64_t>(pack.atlas_y) + face.lightmap_height + ShelfPacker::PADDING;
        const int64_t shelf_end = static_cast<int64_t>(pack.atlas_y) + shelves[pack.atlas_y].height;
        if (static_cast<int64_t>(face.lightmap_width) + ShelfPacker::PADDING >= DARK_BLOCK &&
            below + DARK_BLOCK <= shelf_end) {
            out_x = pack.atlas_x;
            out_y = static_cast<int32_t>(below);
            return true;
        }
    }
    return false;
}

} // namespace

// Tries the current shelf, then a new shelf below it, then larger page sizes. Rectangles already
// placed never move, so coordinates handed out earlier stay valid when the page grows. On failure
// out_x and out_y are untouched, but width and height keep the sizes they grew to.
bool ShelfPacker::pack(int32_t w, int32_t h, int32_t &out_x, int32_t &out_y) {
    const int64_t pw = static_cast<int64_t>(w) + PADDING;
    const int64_t ph = static_cast<int64_t>(h) + PADDING;
    // The height test uses this rectangle's own height, so one taller than the shelf is accepted
    // as long as the page has the rows; nothing lies below the current shelf yet.
    if (shelf_x + pw <= width && shelf_y + ph <= height) {
        out_x = shelf_x;
        out_y = shelf_y;
        shelf_x += static_cast<int32_t>(pw);
        if (ph > shelf_height) {
            shelf_height = static_cast<int32_t>(ph); // a taller rectangle makes the shelf taller
        }
        return true;
    }
    // Closes the current shelf and opens one right under it. The packer's state changes only when
    // the rectangle fits, so a failed try can be repeated after a doubling.
    auto new_shelf = [&]() {
        const int64_t new_y = static_cast<int64_t>(shelf_y) + shelf_height;
        if (new_y + ph > height || pw > width) {
            return false;
        }
        out_x = 0;
        out_y = static_cast<int32_t>(new_y);
        shelf_x = static_cast<int32_t>(pw);
        shelf_y = static_cast<int32_t>(new_y);
        shelf_height = static_cast<int32_t>(ph);
        return true;
    };
    if (new_shelf()) {
        return true;
    }
    // Only a new shelf below is tried after each doubling, never the rest of the current one.
    while (width < MAX_SIZE || height < MAX_SIZE) {
        // Width doubles first when the sides are equal, which keeps the page square or twice as
        // wide as high if it began square: 256 by 256 becomes 512 by 256, then 512 by 512.
        if (width <= height && width < MAX_SIZE) {
            width *= 2;
        } else if (height >= MAX_SIZE) {
            return false;
        } else {
            height *= 2;
        }
        if (new_shelf()) {
            return true;
        }
    }
    return false;
}

// Counts the styles before the first NO_STYLE: {0, 32, 255, 255} gives 2, and {0, 255, 5, 255}
// gives 1 because the 5 comes after the end.
int32_t leading_styles(const uint8_t styles[4]) {
    int32_t n = 0;
    while (n < 4 && styles[n] != NO_STYLE) {
        ++n;
    }
    return n;
}

// Finds or creates the entry of a face in a dense array whose slot 0 belongs to face first_.
// Either kind of growth can move the array, so a returned reference holds only until the next call
// that adds an index.
FacePack &FacePackIndex::operator[](int32_t index) {
    if (packs_.empty()) {
        first_ = index;
    } else if (index < first_) {
        // Growth at the front shifts the existing entries up. With face 10 stored alone, asking
        // for face 7 inserts three slots and sets first_ to 7, so face 10 is now found in slot 3.
        const size_t grow = static_cast<size_t>(first_ - index);
        packs_.insert(packs_.begin(), grow, FacePack());
        present_.insert(present_.begin(), grow, 0);
        first_ = index;
    }
    const size_t at = static_cast<size_t>(index - first_);
    if (at >= packs_.size()) {
        packs_.resize(at + 1);
        present_.resize(at + 1, 0);
    }
    // Slots created only to bridge a gap keep present_ at 0, so find does not report them and
    // count_ leaves them out.
    if (present_[at] == 0) {
        present_[at] = 1;
        ++count_;
    }
    return packs_[at];
}

// Returns null for an index outside the stored range and for a gap slot inside it. The pointer is
// subject to the same moves as the reference from operator[].
const FacePack *FacePackIndex::find(int32_t index) const {
    if (index < first_ || static_cast<uint64_t>(index - first_) >= packs_.size()) {
        return nullptr;
    }
    const size_t at = static_cast<size_t>(index - first_);
    return present_[at] != 0 ? &packs_[at] : nullptr;
}

void pack_model_lightmaps(const BSPData &data, const std::vector<int32_t> &model_faces,
                          std::vector<AtlasPagePlan> &pages, FacePackIndex &face_pack_by_index,
                          int32_t &lit_face_count) {
    // Starting with a fresh page keeps this model's faces off the pages of earlier calls, and
    // guarantees that pages.back() exists below.
    pages.emplace_back();
    const uint64_t lighting_size = data.lighting.size();
    for (const int32_t index : model_faces) {
        const ParsedFace &face = data.faces[static_cast<size_t>(index)];
        // These faces get no entry at all, which sets them apart from the unlit faces below, whose
        // entry exists with has_lightmap unset.
        if (is_tool_texture(face.texture_name) || face.vertices.size() <= 2) {
            continue;
        }
        FacePack &pack = face_pack_by_index[index];
        pack = FacePack();
        const bool usable = face.lightmap_offset >= 0 && face.lightmap_width >= 1 && face.lightmap_height >= 1 &&
                            lighting_size > 0;
        if (!usable) {
            continue;
        }
        pack.n_styles = leading_styles(face.styles);
        if (pack.n_styles < 1) {
            continue;
        }
        // One past the last byte of all the face's layers. At offset 100, two styles of 4 by 3
        // luxels need 100 + 2 * 12 * 3 = 172 bytes; with fewer, the face stays unlit as a whole.
        const uint64_t needed = static_cast<uint64_t>(face.lightmap_offset) +
                                static_cast<uint64_t>(pack.n_styles) *
                                    luxel_count(face.lightmap_width, face.lightmap_height) * 3;
        if (lighting_size < needed) {
            continue;
        }
        int32_t x = 0, y = 0;
        // Only the newest page is tried; earlier pages are not revisited, even if a small
        // rectangle would still fit there.
        bool placed = pages.back().packer.pack(face.lightmap_width, face.lightmap_height, x, y);
        if (!placed) {
            pages.emplace_back();
            placed = pages.back().packer.pack(face.lightmap_width, face.lightmap_height, x, y);
        }
        if (!placed) {
            continue; // the fresh page stays, empty unless later faces land on it
        }
        AtlasPagePlan &page = pages.back();
        pack.page = static_cast<int32_t>(pages.size() - 1);
        pack.atlas_x = x;
        pack.atlas_y = y;
        pack.has_lightmap = true;
        page.has_lightmap = true;
        page.face_indices.push_back(index);
        if (pack.n_styles > page.max_styles) {
            page.max_styles = pack.n_styles;
        }
        ++lit_face_count;
    }
}

// Gives a dark square to the pages holding a lit face whose texture also appears on an unlit face
// of the model. Run it after all packing: a spot from free_dark_spot is not recorded in the
// packer, so a later rectangle could be placed over it.
void reserve_dark_blocks(const BSPData &data, const std::vector<int32_t> &model_faces,
                         std::vector<AtlasPagePlan> &pages, const FacePackIndex &face_pack_by_index) {
    std::set<std::string> unlit_textures;
    for (const int32_t index : model_faces) {
        const FacePack *pack = face_pack_by_index.find(index);
        if (pack != nullptr && !pack->has_lightmap) {
            unlit_textures.insert(data.faces[static_cast<size_t>(index)].texture_name);
        }
    }
    if (unlit_textures.empty()) {
        return;
    }
    for (AtlasPagePlan &page : pages) {
        bool wanted = false;
        for (const int32_t index : page.face_indices) {
            if (unlit_textures.count(data.faces[static_cast<size_t>(index)].texture_name) != 0) {
                wanted = true;
                break;
            }
        }
        if (!wanted) {
            continue;
        }
        int32_t x = 0, y = 0;
        // A page packed so tightly that no room is left grows for the square like for any
        // rectangle; its lit faces then keep their luxels, at coordinates of the new size.
        if (free_dark_spot(data, page, face_pack_by_index, x, y) || page.packer.pack(DARK_BLOCK, DARK_BLOCK, x, y)) {
            page.dark_x = x;
            page.dark_y = y;
        }
    }
}

// Blackens the reserved square in a page image of page.w by page.h pixels, so size_page_image must
// have run. A negative coordinate means that no square was reserved, and pixels outside the image
// are skipped.
void clear_dark_block(const AtlasPagePlan &page, uint8_t *dest) {
    if (page.dark_x < 0 || page.dark_y < 0) {
        return;
    }
    for (int32_t dy = 0; dy < DARK_BLOCK; ++dy) {
        const int64_t py = static_cast<int64_t>(page.dark_y) + dy;
        for (int32_t dx = 0; dx < DARK_BLOCK; ++dx) {
            const int64_t px = static_cast<int64_t>(page.dark_x) + dx;
            if (py < page.h && px < page.w) {
                std::memset(dest + (static_cast<size_t>(py) * static_cast<size_t>(page.w) + static_cast<size_t>(px)) * 3,
                            0, 3);
            }
        }
    }
}

// The image takes the packer's full width but only the rows in use, with at least one row so that
// an empty page still has a valid size.
void size_page_image(AtlasPagePlan &page) {
    page.w = page.packer.width;
    page.h = page.packer.used_height() < 1 ? 1 : page.packer.used_height();
}

// Copies one style layer unscaled. Nothing is written when the layer has no valid style, so dest
// keeps its former content there.
void write_layer_pixels(int layer_index, const uint8_t styles[4], int32_t lightmap_offset, int32_t lm_width,
                        int32_t lm_height, int32_t atlas_x, int32_t atlas_y, int32_t atlas_width,
                        int32_t atlas_height, uint8_t *dest, const std::vector<uint8_t> &lighting) {
    if (layer_index < 0 || layer_index > 3 || styles[layer_index] > MAX_STYLE || lm_width < 1 || lm_height < 1 ||
        lightmap_offset < 0) {
        return;
    }
    const uint64_t luxels = luxel_count(lm_width, lm_height);
    const uint64_t size = lighting.size();
    // Layers follow one another in the lighting data: for 4 by 3 luxels at offset 100, layer 1
    // starts at 100 + 12 * 3 = 136.
    const uint64_t layer_start = static_cast<uint64_t>(lightmap_offset) + layer_index * luxels * 3;
    // Row by row, in luxel order, so that no luxel needs a division to find its place.
    uint64_t p = 0;
    for (int32_t y = 0; y < lm_height; ++y) {
        const int64_t py = static_cast<int64_t>(atlas_y) + y;
        const bool row_inside = py >= 0 && py < atlas_height;
        for (int32_t x = 0; x < lm_width; ++x, ++p) {
            const uint64_t src = layer_start + p * 3;
            // The source position only rises, so once a luxel passes the end of the data all later
            // ones do too.
            if (src + 2 >= size) {
                return;
            }
            const int64_t px = static_cast<int64_t>(atlas_x) + x;
            if (row_inside && px >= 0 && px < atlas_width) {
                uint8_t *out =
                    dest + (static_cast<size_t>(py) * static_cast<size_t>(atlas_width) + static_cast<size_t>(px)) * 3;
                out[0] = lighting[src];
                out[1] = lighting[src + 1];
                out[2] = lighting[src + 2];
            }
        }
    }
}

// Blends the style layers into one colour per luxel, each layer weighted by its style's current
// brightness. Unlike write_layer_pixels, it writes black for luxels without a style or without
// data.
void bake_lightmap_pixels(const uint8_t styles[4], int32_t lightmap_offset, int32_t lm_width, int32_t lm_height,
                          int32_t atlas_x, int32_t atlas_y, int32_t atlas_width, int32_t atlas_height, uint8_t *dest,
                          const std::vector<uint8_t> &lighting, const float lightstyle_values[LIGHTSTYLE_COUNT]) {
    if (lm_width < 1 || lm_height < 1 || lightmap_offset < 0) {
        return;
    }
    const uint64_t luxels = luxel_count(lm_width, lm_height);
    const uint64_t size = lighting.size();
    // Row by row, in luxel order, so that no luxel needs a division to find its place.
    uint64_t p = 0;
    for (int32_t y = 0; y < lm_height; ++y) {
        const int64_t py = static_cast<int64_t>(atlas_y) + y;
        const bool row_inside = py >= 0 && py < atlas_height;
        for (int32_t x = 0; x < lm_width; ++x, ++p) {
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            for (int s = 0; s < 4; ++s) {
                // Also keeps the index into lightstyle_values in range.
                if (styles[s] > MAX_STYLE) {
                    break;
                }
                const float brightness = lightstyle_values[styles[s]];
                const uint64_t ofs = static_cast<uint64_t>(lightmap_offset) + (s * luxels + p) * 3;
                // Later layers lie further on in the data, so none of them can supply this luxel
                // either; the layers summed so far still count.
                if (ofs + 2 >= size) {
                    break;
                }
                for (int c = 0; c < 3; ++c) {
                    rgb[c] += static_cast<float>(lighting[ofs + static_cast<uint64_t>(c)]) * brightness;
                }
            }
            const int64_t px = static_cast<int64_t>(atlas_x) + x;
            if (row_inside && px >= 0 && px < atlas_width) {
                uint8_t *out =
                    dest + (static_cast<size_t>(py) * static_cast<size_t>(atlas_width) + static_cast<size_t>(px)) * 3;
                for (int c = 0; c < 3; ++c) {
                    // Clamped first, so that a NaN or infinite brightness still gives a byte.
                    const float v = rgb[c] >= 255.0f ? 255.0f : (rgb[c] > 0.0f ? rgb[c] : 0.0f);
                    out[c] = static_cast<uint8_t>(v);
                }
            }
        }
    }
}

} // namespace tessark
