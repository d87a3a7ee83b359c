#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "parsers/bsp_records.h"

namespace tessark {

// Point walks down a map's node tree, as the faces step uses them to find what lies
// beside a face. Every walk ends: an index out of range ends it, and a walk longer than
// the map has nodes has met a cycle and reaches no leaf. All walks of one walker also
// share a work budget, because a crafted map can ask for a walk per liquid model for
// every face; once the budget is spent, walks reach no leaf.
class BSPTreeWalker {
public:
    BSPTreeWalker(const std::vector<BSPNode> &nodes, const std::vector<BSPPlane> &planes,
                  const std::vector<BSPLeaf> &leafs, uint64_t work_budget)
        : nodes_(nodes), planes_(planes), leafs_(leafs), work_left_(work_budget) {}

    // Index of the leaf that holds p, starting at node `head`; -1 when the walk reaches
    // no valid leaf.
    int64_t find_leaf(int32_t head, const float p[3]);

    // The contents of that leaf, 0 when there is none.
    int32_t contents_at(int32_t head, const float p[3]);

    // contents_at for each of `count` points (three floats each), all from `head`, in
    // order. Each answer equals that of its own walk; several walks advance side by side
    // so that their waits for memory overlap.
    void contents_at_each(int32_t head, const float *points, size_t count, int32_t *contents);

    // Like contents_at_each, but answers only liquids: water, slime or lava where the
    // walk ends in such a leaf, 0 for any other end. Walks stop as soon as they enter a
    // subtree without liquid leaves, which on real maps is most of the world.
    void liquid_at_each(int32_t head, const float *points, size_t count, int32_t *liquid);

    // True when p lies in a solid leaf of the model's own tree.
    bool point_in_model(const BSPModel &model, const float p[3]);

private:
    void walk_each(int32_t head, const float *points, size_t count, int32_t *contents, const uint8_t *dry);
    std::vector<uint8_t> dry_subtrees() const;
    int64_t leaf_of(int64_t index) const;
    int32_t contents_of(int64_t leaf) const { return leaf < 0 ? 0 : leafs_[static_cast<size_t>(leaf)].contents; }

    const std::vector<BSPNode> &nodes_;
    const std::vector<BSPPlane> &planes_;
    const std::vector<BSPLeaf> &leafs_;
    uint64_t work_left_;
};

} // namespace tessark
