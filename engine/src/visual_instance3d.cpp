/*
 * Keeps a visual node's layer mask exactly as given and binds no methods.
 */
#include <godot_cpp/classes/visual_instance3d.hpp>

namespace godot {

void VisualInstance3D::_bind_methods() {}

void VisualInstance3D::set_layer_mask(uint32_t p_mask) { _layer_mask = p_mask; }
uint32_t VisualInstance3D::get_layer_mask() const { return _layer_mask; }

} // namespace godot
