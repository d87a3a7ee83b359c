#include "nodes/tessark_bsp.h"

namespace godot {

void TessarkBSP::build_hull_collision(Node3D *, int32_t, int32_t, const String &, uint32_t) {}

void TessarkBSP::build_brush_convex(Node3D *, int32_t, int32_t) {}

void TessarkBSP::mark_bsp_carrier(Node3D *, int32_t, int32_t) {}

} // namespace godot
