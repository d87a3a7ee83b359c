#include "parsers/bsp_tree_walk.h"

namespace tessark {

namespace {

// Which child a point goes to: front (0) when its signed distance is >= 0, else back (a
// distance that is not a number goes to the back).
inline int side_of(const BSPPlane &plane, const float p[3]) {
    const float d = (plane.normal[0] * p[0] + plane.normal[1] * p[1]) + plane.normal[2] * p[2] - plane.dist;
    return d >= 0.0f ? 0 : 1;
}

} // namespace

// The leaf that a walk ended on: a negative child names leaf -(c + 1); a node index past
// the end names none.
int64_t BSPTreeWalker::leaf_of(int64_t index) const {
    if (index >= 0) {
        return -1;
    }
    const int64_t leaf = -(index + 1);
    return static_cast<uint64_t>(leaf) < leafs_.size() ? leaf : -1;
}

int64_t BSPTreeWalker::find_leaf(int32_t head, const float p[3]) {
    // Each walk costs at least one unit, so that even walks that end at once are paid for.
    if (work_left_ == 0) {
        return -1;
    }
    --work_left_;
    const size_t node_count = nodes_.size();
    const size_t plane_count = planes_.size();
    int64_t index = head;
    size_t steps = 0;
    while (index >= 0 && static_cast<uint64_t>(index) < node_count) {
        if (steps == node_count || work_left_ == 0) {
            return -1; // longer than any walk from a root (a cycle), or the budget is spent
        }
        ++steps;
        --work_left_;
        const BSPNode &node = nodes_[static_cast<size_t>(index)];
        if (node.planenum < 0 || static_cast<uint64_t>(node.planenum) >= plane_count) {
            return -1;
        }
        index = node.children[side_of(planes_[static_cast<size_t>(node.planenum)], p)];
    }
    return leaf_of(index);
}

int32_t BSPTreeWalker::contents_at(int32_t head, const float p[3]) { return contents_of(find_leaf(head, p)); }

void BSPTreeWalker::contents_at_each(int32_t head, const float *points, size_t count, int32_t *contents) {
    walk_each(head, points, count, contents, nullptr);
}

void BSPTreeWalker::liquid_at_each(int32_t head, const float *points, size_t count, int32_t *liquid) {
    const std::vector<uint8_t> dry = dry_subtrees();
    walk_each(head, points, count, liquid, dry.data());
    for (size_t i = 0; i < count; ++i) {
        if (!is_liquid_contents(liquid[i])) {
            liquid[i] = 0;
        }
    }
}

// Marks the nodes from which every walk ends without reaching a liquid leaf: a leaf of
// other contents, a leaf or node index out of range, or a node with a bad plane. Nodes on
// a cycle are left unmarked, so walks through them behave as before.
std::vector<uint8_t> BSPTreeWalker::dry_subtrees() const {
    const size_t node_count = nodes_.size();
    const size_t plane_count = planes_.size();
    enum : uint8_t { UNSEEN, OPEN, WET, DRY };
    std::vector<uint8_t> mark(node_count, UNSEEN);
    auto child_is_dry = [&](int64_t child) {
        if (child < 0) {
            const int64_t leaf = leaf_of(child);
            return leaf < 0 || !is_liquid_contents(leafs_[static_cast<size_t>(leaf)].contents);
        }
        if (static_cast<uint64_t>(child) >= node_count) {
            return true;
        }
        return mark[static_cast<size_t>(child)] == DRY;
    };
    std::vector<size_t> stack;
    for (size_t root = 0; root < node_count; ++root) {
        if (mark[root] != UNSEEN) {
            continue;
        }
        stack.push_back(root);
        mark[root] = OPEN;
        while (!stack.empty()) {
            const size_t at = stack.back();
            const BSPNode &node = nodes_[at];
            if (node.planenum < 0 || static_cast<uint64_t>(node.planenum) >= plane_count) {
                mark[at] = DRY; // every walk stops here without a leaf
                stack.pop_back();
                continue;
            }
            bool descended = false;
            for (const int16_t child : node.children) {
                if (child >= 0 && static_cast<size_t>(child) < node_count && mark[static_cast<size_t>(child)] == UNSEEN) {
                    mark[static_cast<size_t>(child)] = OPEN;
                    stack.push_back(static_cast<size_t>(child));
                    descended = true;
                    break;
                }
            }
            if (descended) {
                continue;
            }
            // Both children are settled (or open, on a cycle, which counts as wet).
            mark[at] = child_is_dry(node.children[0]) && child_is_dry(node.children[1]) ? DRY : WET;
            stack.pop_back();
        }
    }
    std::vector<uint8_t> dry(node_count);
    for (size_t i = 0; i < node_count; ++i) {
        dry[i] = mark[i] == DRY;
    }
    return dry;
}

void BSPTreeWalker::walk_each(int32_t head, const float *points, size_t count, int32_t *contents,
                              const uint8_t *dry) {
    constexpr size_t LANES = 16;
    int64_t index[LANES];
    size_t steps[LANES];
    size_t point[LANES];
    // Kept in a local while the lanes run: a shared counter in memory would chain every
    // step of every lane to the one before.
    uint64_t work_left = work_left_;
    size_t active = 0;
    size_t next = 0;
    // Starts the next walk in lane l; false when no walk is left to start.
    auto start = [&](size_t l) {
        while (next < count) {
            if (work_left == 0) {
                contents[next++] = 0;
                continue;
            }
            --work_left;
            index[l] = head;
            steps[l] = 0;
            point[l] = next++;
            return true;
        }
        return false;
    };
    while (active < LANES && start(active)) {
        ++active;
    }

    const size_t node_count = nodes_.size();
    const size_t plane_count = planes_.size();
    const BSPNode *nodes = nodes_.data();
    const BSPPlane *planes = planes_.data();
    while (active > 0) {
        for (size_t l = 0; l < active;) {
            const int64_t at = index[l];
            int64_t leaf = -1;
            if (at >= 0 && static_cast<uint64_t>(at) < node_count) {
                if (steps[l] != node_count && work_left != 0 && (dry == nullptr || dry[at] == 0)) {
                    const BSPNode &node = nodes[at];
                    if (node.planenum >= 0 && static_cast<uint64_t>(node.planenum) < plane_count) {
                        ++steps[l];
                        --work_left;
                        index[l] = node.children[side_of(planes[node.planenum], points + 3 * point[l])];
                        ++l;
                        continue;
                    }
                }
            } else {
                leaf = leaf_of(at);
            }
            contents[point[l]] = contents_of(leaf);
            if (!start(l)) {
                --active;
                index[l] = index[active];
                steps[l] = steps[active];
                point[l] = point[active];
                continue;
            }
            ++l;
        }
    }
    work_left_ = work_left;
}

bool BSPTreeWalker::point_in_model(const BSPModel &model, const float p[3]) {
    return contents_at(model.headnode[0], p) == CONTENTS_SOLID;
}

} // namespace tessark
