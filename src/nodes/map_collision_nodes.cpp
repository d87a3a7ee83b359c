/*
 * Turns parsed map geometry into Godot collision nodes. One path fans the faces of a model into a
 * single concave shape under a new static body; the other takes convex cells from
 * build_convex_shapes and adds one shape node per usable cell straight to the parent it is given.
 * Both convert source points to engine space with the same scale, and the triangle body also gets
 * metadata naming its model and scale.
 */
#include "nodes/map_collision_nodes.h"

#include <cmath>
#include <vector>

#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/classes/concave_polygon_shape3d.hpp>
#include <godot_cpp/classes/convex_polygon_shape3d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "nodes/map_coordinates.h"

using namespace godot;

namespace tessark {

// Takes the point farthest from the first as an axis, then looks for a point off that line. Fewer
// than three points, coinciding points and points in a row all fail; a flat polygon passes.
bool points_span_a_plane(const PackedVector3Array &points) {
    const int64_t count = points.size();
    if (count < 3) {
        return false;
    }
    const Vector3 origin = points[0];
    Vector3 axis;
    for (int64_t i = 1; i < count; ++i) {
        if ((points[i] - origin).length_squared() > axis.length_squared()) {
            axis = points[i] - origin;
        }
    }
    const real_t length_squared = axis.length_squared();
    // Written as a negation so that a length that is not a number is turned down along with zero,
    // before it becomes a divisor.
    if (!(length_squared > 0)) {
        return false;
    }
    // Distance from the line, relative to the shape's length.
    const real_t tolerance = 1e-5f;
    for (int64_t i = 1; i < count; ++i) {
        // The squared cross product over the squared axis length is the squared distance from the
        // line. With an axis 10 long, a point 1 off the line gives 100 / 100 = 1, far above the
        // limit of 1e-10 * 100 = 1e-8.
        const real_t off_line = (points[i] - origin).cross(axis).length_squared() / length_squared;
        if (off_line > tolerance * tolerance * length_squared) {
            return true;
        }
    }
    return false;
}

void mark_collision_carrier(Node3D *body, int32_t model_index, int32_t blocking_contents, float scale) {
    if (body == nullptr) {
        return;
    }
    body->set_meta("bsp_model", static_cast<int64_t>(model_index));
    body->set_meta("bsp_scale", scale);
    // Contents of 0 leave the key absent, so a reader must expect bodies without it.
    if (blocking_contents != 0) {
        body->set_meta("bsp_blocking", static_cast<int64_t>(blocking_contents));
    }
}

namespace {

// A face of the model's triangle body: a real polygon, neither liquid (by its name or by
// the leaves beside it) nor sky, and with finite corners (a broken vertex would hand the
// physics engine a triangle at infinity).
bool in_triangle_body(const ParsedFace &face, int32_t model_index) {
    if (face.model_index != model_index || face.vertices.size() < 3 || !face_collides_as_world(face)) {
        return false;
    }
    for (const ParsedVertex &v : face.vertices) {
        if (!std::isfinite(v.pos[0]) || !std::isfinite(v.pos[1]) || !std::isfinite(v.pos[2])) {
            return false;
        }
    }
    return true;
}

} // namespace

void add_triangle_body(Node3D *parent, const BSPData &data, int32_t model_index, int32_t hull_index,
                       const String &body_name, uint32_t collision_layer, float scale) {
    // Hull 0 is the one hull built from faces; any other index returns without adding a node.
    if (parent == nullptr || model_index < 0 || static_cast<size_t>(model_index) >= data.models.size() ||
        hull_index != 0) {
        return;
    }
    // Corners are counted first so the list is filled in one pass without regrowing.
    int64_t corner_count = 0;
    for (const ParsedFace &face : data.faces) {
        if (in_triangle_body(face, model_index)) {
            // A fan of n vertices has n - 2 triangles: a quad adds 3 * 2 = 6 corners.
            corner_count += 3 * (static_cast<int64_t>(face.vertices.size()) - 2);
        }
    }
    if (corner_count == 0) {
        return;
    }
    PackedVector3Array corners;
    corners.resize(corner_count);
    // The writes below go through a raw pointer with no bounds check, so this loop must accept
    // exactly the faces counted above and write as many corners for each.
    Vector3 *out = corners.ptrw();
    int64_t face_count = 0;
    for (const ParsedFace &face : data.faces) {
        if (!in_triangle_body(face, model_index)) {
            continue;
        }
        const VertexRange &v = face.vertices;
        const Vector3 first = source_point_to_engine(v[0].pos[0], v[0].pos[1], v[0].pos[2], scale);
        // Five vertices give the triangles (0, 1, 2), (0, 2, 3) and (0, 3, 4).
        for (size_t i = 2; i < v.size(); ++i) {
            *out++ = first;
            *out++ = source_point_to_engine(v[i - 1].pos[0], v[i - 1].pos[1], v[i - 1].pos[2], scale);
            *out++ = source_point_to_engine(v[i].pos[0], v[i].pos[1], v[i].pos[2], scale);
        }
        ++face_count;
    }

    StaticBody3D *body = memnew(StaticBody3D);
    body->set_name(body_name);
    body->set_collision_layer(collision_layer);
    mark_collision_carrier(body, model_index, 0, scale);
    Ref<ConcavePolygonShape3D> shape;
    shape.instantiate();
    CollisionShape3D *shape_node = memnew(CollisionShape3D);
    shape_node->set_name("CollisionShape3D");
    // The node takes the shape while it is still empty: a node handed a filled shape makes
    // the engine send every face to the physics server again (as costly as set_faces).
    shape_node->set_shape(shape);
    shape->set_faces(corners);
    body->add_child(shape_node);
    parent->add_child(body);
    UtilityFunctions::print("[Tessark] Hull 0 collision: ", face_count, " faces (", corner_count / 3,
                            " tris) for model ", model_index);
}

ConvexBuildStatus add_convex_shape_nodes(Node3D *parent, const BSPData &data, int32_t model_index,
                                         int32_t contents_filter, float scale, const ConvexBuildLimits &limits) {
    if (parent == nullptr) {
        return ConvexBuildStatus::refused;
    }
    std::vector<std::vector<CellVertex>> shapes;
    const ConvexBuildStatus status = build_convex_shapes(data, model_index, contents_filter, shapes, limits);
    if (status == ConvexBuildStatus::too_large) {
        UtilityFunctions::printerr("[Tessark] Convex collision too complex, not built: model ", model_index);
    }
    // On any status but ok the parent is left untouched, and the caller learns why from the
    // returned value.
    if (status != ConvexBuildStatus::ok) {
        return status;
    }
    int64_t shape_count = 0;
    for (const std::vector<CellVertex> &corners : shapes) {
        PackedVector3Array points;
        points.resize(static_cast<int64_t>(corners.size()));
        Vector3 *out = points.ptrw();
        for (const CellVertex &c : corners) {
            *out++ = source_point_to_engine(c.tk[0], c.tk[1], c.tk[2], scale);
        }
        // Cells whose points collapse to a spot or a line are skipped without changing the status,
        // so ok can come back with fewer nodes than cells, or none.
        if (!points_span_a_plane(points)) {
            continue;
        }
        Ref<ConvexPolygonShape3D> shape;
        shape.instantiate();
        shape->set_points(points);
        CollisionShape3D *shape_node = memnew(CollisionShape3D);
        shape_node->set_name(String("ConvexShape_") + String::num_int64(shape_count));
        shape_node->set_shape(shape);
        parent->add_child(shape_node);
        // Counts added nodes, not cells, so the numbers in the names run without gaps.
        ++shape_count;
    }
    return status;
}

} // namespace tessark
