#include "nodes/tessark_wad.h"

namespace godot {

void TessarkWAD::_bind_methods() {}

} // namespace godot
