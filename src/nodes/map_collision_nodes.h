#pragma once

#include <cstdint>

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include "map/map_collision.h"
#include "parsers/bsp_data.h"

namespace tessark {

// Engine nodes of a map's collision, made from the parsed map at a given scale. The map
// node's collision steps run them; they touch nothing but the nodes they are given or
// create.

// "bsp_model", "bsp_scale" and, when not 0, "bsp_blocking" on a body carrying map collision.
void mark_collision_carrier(godot::Node3D *body, int32_t model_index, int32_t blocking_contents, float scale);

// The render-hull triangle body of a model (liquid and sky faces, the surfaces of liquid
// volumes, and faces with a corner that is not finite, left out), added as the last child
// of `parent` with its metadata and a log line; nothing when no face gives a triangle, or
// for any hull but 0.
void add_triangle_body(godot::Node3D *parent, const BSPData &data, int32_t model_index, int32_t hull_index,
                       const godot::String &body_name, uint32_t collision_layer, float scale);

// False when the points all lie on one line (within a hundred-thousandth of their extent): the physics
// server cannot make a hull of them ("Too few vertices per face."). A damaged tree can close
// a cell that thin; it holds no volume to collide with, so it gets no shape.
bool points_span_a_plane(const godot::PackedVector3Array &points);

// One "ConvexShape_<n>" node per cell of the model (see build_convex_shapes), appended to
// `parent`. A model too complex for the limits gets none and an error line naming it: the
// cells found before the limit are an accident of walk order, and a body holding some of
// them would block in some places and not in others with nothing to tell it from a whole
// one, while a body without shapes can be noticed and given collision another way.
ConvexBuildStatus add_convex_shape_nodes(godot::Node3D *parent, const BSPData &data, int32_t model_index,
                                         int32_t contents_filter, float scale,
                                         const ConvexBuildLimits &limits = ConvexBuildLimits());

} // namespace tessark
