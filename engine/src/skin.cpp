#include <godot_cpp/classes/skin.hpp>

namespace godot {

void Skin::_bind_methods() {}

} // namespace godot
