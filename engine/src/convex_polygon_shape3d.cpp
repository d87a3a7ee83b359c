#include <godot_cpp/classes/convex_polygon_shape3d.hpp>
#include <godot_cpp/core/engine_message.hpp>

namespace godot {

void ConvexPolygonShape3D::_bind_methods() {}

namespace {

// True when every point lies on one line through the first two distinct points (or
// there are fewer than two distinct points): the engine cannot build a face from them.
bool collinear(const PackedVector3Array &p_points) {
	const int64_t count = p_points.size();
	int64_t second = -1;
	for (int64_t i = 1; i < count; i++) {
		if (p_points[i] != p_points[0]) {
			second = i;
			break;
		}
	}
	if (second < 0) {
		return true;
	}
	const Vector3 axis = p_points[second] - p_points[0];
	for (int64_t i = second + 1; i < count; i++) {
		if ((p_points[i] - p_points[0]).cross(axis).length_squared() > 1e-12f * axis.length_squared()) {
			return false;
		}
	}
	return true;
}

} // namespace

// Stored as given; the hull the physics server builds is what complains (a warning for
// too few distinct directions, an error for no point) about degenerate
// sets (coplanar points are accepted silently).
void ConvexPolygonShape3D::set_points(const PackedVector3Array &p_points) {
	if (p_points.is_empty()) {
		internal::record_engine_message("Failed to build convex hull");
	} else if (p_points.size() <= 2 || collinear(p_points)) {
		internal::record_engine_message("Too few vertices per face.");
	}
	_points = p_points;
}

PackedVector3Array ConvexPolygonShape3D::get_points() const { return _points; }

} // namespace godot
