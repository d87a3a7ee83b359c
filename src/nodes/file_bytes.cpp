#include "nodes/file_bytes.h"

#include <godot_cpp/classes/file_access.hpp>

namespace tessark {

bool read_whole_file(const godot::String &path, godot::PackedByteArray &out) {
    godot::Ref<godot::FileAccess> file = godot::FileAccess::open(path, godot::FileAccess::READ);
    if (file.is_null()) {
        return false;
    }
    const uint64_t length = file->get_length();
    out = file->get_buffer(static_cast<int64_t>(length));
    return true; // the file closes when its last reference goes
}

} // namespace tessark
