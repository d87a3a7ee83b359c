/*
 * Bakes the map's lighting into a grid of cells and packs it into a Dictionary for scripts. The
 * baker fills a local grid of byte volumes, which are then emptied one at a time into six arrays
 * of images, while the dimensions and cell size are converted to engine axes and scale. The node's
 * own state is only read, so a call needs a loaded map and leaves nothing behind on the node.
 */
#include <cstring>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>
#include <godot_cpp/variant/vector3i.hpp>

#include "map/light_grid.h"
#include "nodes/number_text.h"
#include "nodes/tessark_bsp.h"

// The light-grid bake: samples the parsed map only (no build needed) and hands the six
// direction volumes out as one RGB8 image per horizontal layer.

namespace godot {

// cell_size is in map units, and the Dictionary carries the scaled size. Each failure returns an
// empty Dictionary, so callers can test for that: a missing map, model list or lighting does so
// silently, a failed bake also prints its reason.
Dictionary TessarkBSP::bake_light_grid(float cell_size) const {
    Dictionary result;
    if (!parser) {
        return result;
    }
    const tessark::BSPData &data = parser->get_data();
    if (data.models.empty() || data.lighting.empty()) {
        return result;
    }
    const uint64_t t0 = Time::get_singleton()->get_ticks_msec();

    tessark::LightGridVolumes grid;
    const tessark::LightGridLimits limits;
    const tessark::LightGridStatus status = tessark::bake_light_grid_volumes(data, cell_size, grid, limits);
    if (status == tessark::LightGridStatus::bad_cell_size) {
        UtilityFunctions::printerr("[Tessark] Light grid not baked: cell size must be finite and above 0, got ",
                                   tessark::number_text(cell_size));
        return result;
    }
    if (status == tessark::LightGridStatus::too_much_memory) {
        UtilityFunctions::printerr("[Tessark] Light grid not baked: cell size ", tessark::number_text(cell_size),
                                   " needs more than ",
                                   static_cast<int64_t>(limits.max_bytes / (1024 * 1024)), " MB");
        return result;
    }
    // Takes every status not handled above, so the code below runs only on a finished grid.
    if (status != tessark::LightGridStatus::ok) {
        UtilityFunctions::printerr("[Tessark] Light grid not baked: the map's tree is too costly to trace");
        return result;
    }
    UtilityFunctions::print("[Tessark] Light grid flood-fill: ", grid.counts.filled, " cells filled");

    const int32_t slice_w = grid.dims[0];
    const int32_t slice_h = grid.dims[1];
    const size_t slice_bytes = grid.slice_bytes();
    Array dir_slices;
    dir_slices.resize(6);
    // Each source volume feeds one engine direction and goes as soon as its layers are
    // images, so the colours are held about once, not twice, while the images are made.
    std::vector<uint8_t>().swap(grid.valid);
    for (int k = 0; k < 6; ++k) {
        std::vector<uint8_t> volume;
        // k is the engine direction and the table names the source volume for it. The swap leaves
        // the grid's vector empty, so a table that named one volume twice would find no bytes the
        // second time.
        volume.swap(grid.volumes[static_cast<size_t>(tessark::LIGHT_GRID_ENGINE_TO_SOURCE[k])]);
        Array layers;
        layers.resize(grid.dims[2]);
        for (int32_t gz = 0; gz < grid.dims[2]; ++gz) {
            PackedByteArray bytes;
            bytes.resize(static_cast<int64_t>(slice_bytes));
            // Layers lie back to back: with 300 bytes per layer, layer 2 starts at byte 600. An
            // RGB8 image without mipmaps takes exactly width x height x 3 bytes, so slice_bytes
            // has to equal that.
            std::memcpy(bytes.ptrw(), volume.data() + static_cast<size_t>(gz) * slice_bytes, slice_bytes);
            layers[gz] = Image::create_from_data(slice_w, slice_h, false, Image::FORMAT_RGB8, bytes);
        }
        dir_slices[k] = layers;
    }

    const float s = scale_factor;
    result["grid_origin"] = tessark_to_godot(grid.mins[0], grid.mins[1], grid.mins[2]);
    // Engine Y is up, so the vertical count moves to the middle: a 10 x 20 x 4 source grid is
    // reported as (10, 4, 20). The images keep source order, one per source Z with source Y as the
    // image height.
    result["grid_dims"] = Vector3i(grid.dims[0], grid.dims[2], grid.dims[1]);
    result["cell_size"] = s * cell_size;
    result["dir_slices"] = dir_slices;

    const uint64_t elapsed = Time::get_singleton()->get_ticks_msec() - t0;
    UtilityFunctions::print("[Tessark] Light grid baked: ", grid.dims[0], "x", grid.dims[1], "x", grid.dims[2], " (",
                            grid.counts.traced, " traced, ", grid.counts.solid, " solid, ", grid.counts.sunlit,
                            " sunlit, ", static_cast<int64_t>(elapsed), "ms)");
    return result;
}

} // namespace godot
