#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class TessarkWAD : public Resource {
    GDCLASS(TessarkWAD, Resource)

protected:
    static void _bind_methods();
};

} // namespace godot
