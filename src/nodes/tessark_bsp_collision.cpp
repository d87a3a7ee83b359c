#include "nodes/map_collision_nodes.h"
#include "nodes/tessark_bsp.h"

// Collision of a build, from the loaded map at the node's current scale.

namespace godot {

void TessarkBSP::build_hull_collision(Node3D *parent, int32_t model_index, int32_t hull_index,
                                      const String &body_name, uint32_t collision_layer) {
    if (!parser) {
        return;
    }
    tessark::add_triangle_body(parent, parser->get_data(), model_index, hull_index, body_name, collision_layer,
                               scale_factor);
}

void TessarkBSP::build_brush_convex(Node3D *parent, int32_t model_index, int32_t contents_filter,
                                    size_t model_face_count) {
    if (!parser) {
        return;
    }
    // The model's share of the work follows the faces it owns, so trees that many models
    // share (or that nest) cannot multiply the cost of a build.
    tessark::add_convex_shape_nodes(parent, parser->get_data(), model_index, contents_filter, scale_factor,
                                    tessark::convex_limits_for_faces(model_face_count));
}

void TessarkBSP::mark_bsp_carrier(Node3D *body, int32_t model_index, int32_t blocking_contents) {
    tessark::mark_collision_carrier(body, model_index, blocking_contents, scale_factor);
}

} // namespace godot
