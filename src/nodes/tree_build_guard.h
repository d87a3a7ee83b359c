#pragma once

namespace godot {
class Node;
}

namespace tessark {

// The engine lets only the main thread change a node inside the scene tree: a build there
// from a worker would have its add_child calls refused and leave a half-built tree. True,
// with one error line naming `method`, when `node` is inside the tree and the caller is not
// the main thread; a node outside the tree may be built on any thread.
bool refuse_tree_build_off_main_thread(const godot::Node &node, const char *method);

} // namespace tessark
