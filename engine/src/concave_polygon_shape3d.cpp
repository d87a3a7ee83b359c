#include <godot_cpp/classes/concave_polygon_shape3d.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/core/engine_message.hpp>

namespace godot {

void Shape3D::_bind_methods() {}
void ConcavePolygonShape3D::_bind_methods() {}

// Stored as given; the physics server is what complains about a partial triangle.
void ConcavePolygonShape3D::set_faces(const PackedVector3Array &p_faces) {
	if (p_faces.size() % 3) {
		internal::record_engine_message("Condition \"src_face_count % 3\" is true.");
	}
	_faces = p_faces;
}

PackedVector3Array ConcavePolygonShape3D::get_faces() const { return _faces; }

} // namespace godot
