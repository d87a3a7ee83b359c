/*
 * Turns the triangles of one clip hull into a flat list of engine-space corners. The result is
 * empty without a map and when the hull is too complex; only the second case is logged.
 */
#include <vector>

#include <godot_cpp/variant/utility_functions.hpp>

#include "map/hull_mesh.h"
#include "nodes/tessark_bsp.h"

// The clip-hull surface mesh: read-only and uncached, built from the loaded map at the
// node's current scale.

namespace godot {

PackedVector3Array TessarkBSP::get_hull_mesh(int32_t model_index, int32_t hull_index) const {
    PackedVector3Array result;
    if (!parser) {
        return result;
    }
    std::vector<tessark::ClipV3> corners;
    const tessark::HullMeshStatus status =
        tessark::build_hull_triangles(parser->get_data(), model_index, hull_index, corners);
    if (status == tessark::HullMeshStatus::too_large) {
        UtilityFunctions::printerr("[Tessark] Hull mesh too complex, not built: model ", model_index, " hull ",
                                   hull_index);
        return result;
    }
    result.resize(static_cast<int64_t>(corners.size()));
    // The array already has its final size, so the loop writes one element per corner and never
    // grows it.
    Vector3 *out = result.ptrw();
    for (const tessark::ClipV3 &c : corners) {
        *out++ = tessark_to_godot(c.x, c.y, c.z);
    }
    return result;
}

} // namespace godot
