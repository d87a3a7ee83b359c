/*
 * Guards tree builds by thread: a caller asks before it changes the node and must stop when the
 * answer is true.
 */
#include "nodes/tree_build_guard.h"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/thread.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

namespace tessark {

bool refuse_tree_build_off_main_thread(const godot::Node &node, const char *method) {
    // A detached node passes on any thread, without a message.
    if (!node.is_inside_tree() || godot::Thread::is_main_thread()) {
        return false;
    }
    godot::UtilityFunctions::printerr("[Tessark] ", method,
                                      ": refused on a worker thread, the node is inside the scene tree; "
                                      "build it on the main thread or before adding it to the tree");
    return true;
}

} // namespace tessark
