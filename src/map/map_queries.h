#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parsers/bsp_data.h"

namespace tessark {

// Spatial questions on a parsed map, in source coordinates. Every walk ends: indices out
// of range end a branch, and no walk visits more nodes than the map has, so damaged
// trees (loops included) answer in time bounded by the node count.

// Index of the world leaf holding p, or -1 when the point cannot be placed.
int32_t find_point_leaf(const BSPData &data, const float p[3]);

// Appends the world leaves that the box [mins, maxs] reaches, depth first and front
// before back, with repeats. Returns false (and leaves `out` as it was) when the walk
// would visit more nodes than the map has, i.e. the node graph loops. The box is used
// as given: an inverted axis is not swapped.
// `Out` is any array with push_back, size and resize (std::vector, a packed array).
template <typename Out>
bool collect_leaves_in_box(const BSPData &data, int32_t root, const float mins[3], const float maxs[3], Out &out);

// Root of the world's drawing tree, or false when the map cannot answer point or box
// queries (no nodes, leaves or models).
bool world_root(const BSPData &data, int32_t &root);

// The world face turned within about 25.8 degrees of `normal` whose nearest corner is
// nearest p; -1 when none qualifies. Ties go to the face stored first.
int32_t find_face_for_axes(const BSPData &data, const float p[3], const float normal[3]);

namespace detail {

// Leaf index of a negative child: its bitwise complement.
inline int32_t child_leaf(int32_t child) { return -1 - child; }

// Depth of a well-formed tree stays far below this; a deeper walk spills to the heap.
constexpr size_t INLINE_STACK = 256;

class NodeStack {
public:
    void push(int32_t v) {
        if (size_ < INLINE_STACK) {
            inline_[size_] = v;
        } else {
            spill_.push_back(v);
        }
        ++size_;
    }
    int32_t pop() {
        --size_;
        if (size_ < INLINE_STACK) {
            return inline_[size_];
        }
        const int32_t v = spill_.back();
        spill_.pop_back();
        return v;
    }
    bool empty() const { return size_ == 0; }

private:
    int32_t inline_[INLINE_STACK];
    size_t size_ = 0;
    std::vector<int32_t> spill_;
};

} // namespace detail

// Collects the leaves of a box walk without touching the heap for the usual handful of
// leaves, so a query allocates only its final result.
class LeafBuffer {
public:
    void push_back(int32_t leaf) {
        if (size_ < INLINE) {
            inline_[size_] = leaf;
        } else {
            if (spill_.empty()) {
                spill_.assign(inline_, inline_ + INLINE);
            }
            spill_.push_back(leaf);
        }
        ++size_;
    }
    size_t size() const { return size_; }
    void resize(size_t n) {
        if (!spill_.empty()) {
            if (n <= INLINE) {
                std::copy(spill_.begin(), spill_.begin() + static_cast<std::ptrdiff_t>(n), inline_);
                spill_.clear();
            } else {
                spill_.resize(n);
            }
        }
        size_ = n;
    }
    const int32_t *data() const { return spill_.empty() ? inline_ : spill_.data(); }

private:
    static constexpr size_t INLINE = 64;
    int32_t inline_[INLINE];
    size_t size_ = 0;
    std::vector<int32_t> spill_;
};

template <typename Out>
bool collect_leaves_in_box(const BSPData &data, int32_t root, const float mins[3], const float maxs[3], Out &out) {
    const auto first_appended = out.size();
    const size_t node_count = data.nodes.size();
    const size_t plane_count = data.planes.size();
    const size_t leaf_count = data.leafs.size();
    size_t visited = 0;

    detail::NodeStack stack;
    stack.push(root);
    while (!stack.empty()) {
        const int32_t index = stack.pop();
        if (index < 0) {
            const int32_t leaf = detail::child_leaf(index);
            if (static_cast<size_t>(leaf) < leaf_count) {
                out.push_back(leaf);
            }
            continue;
        }
        if (static_cast<size_t>(index) >= node_count) {
            continue;
        }
        if (visited == node_count) {
            out.resize(first_appended); // the graph loops back on itself
            return false;
        }
        ++visited;
        const BSPNode &node = data.nodes[static_cast<size_t>(index)];
        if (node.planenum < 0 || static_cast<size_t>(node.planenum) >= plane_count) {
            continue;
        }
        const BSPPlane &plane = data.planes[static_cast<size_t>(node.planenum)];
        float lo = 0.0f;
        float hi = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float n = plane.normal[axis];
            if (n >= 0.0f) {
                lo += n * mins[axis];
                hi += n * maxs[axis];
            } else {
                lo += n * maxs[axis];
                hi += n * mins[axis];
            }
        }
        if (hi < plane.dist) {
            stack.push(node.children[1]);
        } else if (lo >= plane.dist) {
            stack.push(node.children[0]);
        } else {
            // Back first so that the front subtree is walked first.
            stack.push(node.children[1]);
            stack.push(node.children[0]);
        }
    }
    return true;
}

} // namespace tessark
