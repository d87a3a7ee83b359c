/*
 * Cuts a node tree into groups of parsed faces, each paired with the leaves below the same node.
 * collect_spatial_groups descends by depth and, wherever it forms a group, starts the two
 * collectors, which share walk_subtree. The walks use an explicit stack instead of recursion, so a
 * long chain of nodes cannot exhaust the call stack. Groups and leaf groups grow together, so
 * equal positions belong together if both lists start at the same length.
 */
#include "map/spatial_groups.h"

#include <cstddef>
#include <utility>

namespace tessark {

namespace {

bool is_node(int32_t index, const std::vector<BSPNode> &nodes) {
    return index >= 0 && static_cast<size_t>(index) < nodes.size();
}

// Appends the mapped parsed faces stored on one node.
bool append_node_faces(const BSPNode &node, const std::vector<int32_t> &raw_to_parsed, std::vector<int32_t> &out) {
    const size_t before = out.size();
    for (uint32_t i = 0; i < node.numfaces; ++i) {
        const size_t raw = static_cast<size_t>(node.firstface) + i;
        // A negative entry marks a raw face that has no parsed face; it is skipped, as is an index
        // past the table.
        if (raw < raw_to_parsed.size() && raw_to_parsed[raw] >= 0) {
            out.push_back(raw_to_parsed[raw]);
        }
    }
    // Comparing sizes tells whether this call added anything, even when `out` already held faces
    // from other nodes.
    return out.size() > before;
}

// Depth-first over a subtree, front before back, entering each node once; `visit` sees
// every node, `leaf` every negative child reached.
template <typename VisitNode, typename VisitLeaf>
void walk_subtree(const std::vector<BSPNode> &nodes, int32_t start, VisitNode visit, VisitLeaf leaf) {
    std::vector<uint8_t> entered(nodes.size(), 0);
    std::vector<int32_t> stack{start};
    while (!stack.empty()) {
        const int32_t index = stack.back();
        stack.pop_back();
        if (index < 0) {
            // Leaves are not marked as entered, so one reached through two nodes is reported
            // twice.
            leaf(index);
            continue;
        }
        if (!is_node(index, nodes) || entered[static_cast<size_t>(index)]) {
            continue;
        }
        // Marked when popped, not when pushed: a node may wait on the stack twice, but the second
        // copy is dropped above. Each entered node pushes two entries, which bounds the loop.
        entered[static_cast<size_t>(index)] = 1;
        const BSPNode &node = nodes[static_cast<size_t>(index)];
        visit(node);
        // The stack is last in, first out, so pushing the back child first makes the front child
        // come out next.
        stack.push_back(node.children[1]);
        stack.push_back(node.children[0]);
    }
}

} // namespace

void collect_faces_recursive(const std::vector<BSPNode> &nodes, const std::vector<int32_t> &raw_to_parsed,
                             int32_t node_index, std::vector<int32_t> &out_faces) {
    walk_subtree(
        nodes, node_index, [&](const BSPNode &node) { append_node_faces(node, raw_to_parsed, out_faces); },
        [](int32_t) {});
}

void collect_leaves_recursive(const std::vector<BSPNode> &nodes, const std::vector<BSPLeaf> &leafs,
                              int32_t node_index, std::vector<int32_t> &out_leaves) {
    walk_subtree(
        nodes, node_index, [](const BSPNode &) {},
        [&](int32_t child) {
            const int32_t leaf = -1 - child;
            if (static_cast<size_t>(leaf) < leafs.size()) {
                out_leaves.push_back(leaf);
            }
        });
}

void collect_spatial_groups(const std::vector<BSPNode> &nodes, const std::vector<BSPLeaf> &leafs,
                            const std::vector<int32_t> &raw_to_parsed, int32_t node_index, int32_t current_depth,
                            int32_t target_depth, std::vector<std::vector<int32_t>> &groups,
                            std::vector<std::vector<int32_t>> &leaf_groups) {
    // Covers only the nodes popped in this function. The collectors keep marks of their own, so a
    // subtree shared by two grouped nodes can appear in both groups.
    std::vector<uint8_t> entered(nodes.size(), 0);
    std::vector<std::pair<int32_t, int32_t>> stack{{node_index, current_depth}};
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        if (!is_node(index, nodes) || entered[static_cast<size_t>(index)]) {
            continue; // leaves never form groups
        }
        entered[static_cast<size_t>(index)] = 1;
        const BSPNode &node = nodes[static_cast<size_t>(index)];
        // With current_depth 0 and target_depth 2, the start node and its children can give groups
        // of their own faces, and each grandchild node takes its whole subtree. Such a group is
        // added even if it turns out to hold no faces.
        if (depth >= target_depth) {
            groups.emplace_back();
            collect_faces_recursive(nodes, raw_to_parsed, index, groups.back());
            leaf_groups.emplace_back();
            collect_leaves_recursive(nodes, leafs, index, leaf_groups.back());
            continue;
        }
        std::vector<int32_t> own;
        // A shallow node without mapped faces makes no group, but the descent still goes on to its
        // children.
        if (append_node_faces(node, raw_to_parsed, own)) {
            groups.push_back(std::move(own));
            leaf_groups.emplace_back();
            collect_leaves_recursive(nodes, leafs, index, leaf_groups.back());
        }
        stack.emplace_back(node.children[1], depth + 1);
        stack.emplace_back(node.children[0], depth + 1);
    }
}

} // namespace tessark
