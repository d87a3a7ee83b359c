#pragma once

#include <cstdint>
#include <vector>

#include "parsers/bsp_records.h"

namespace tessark {

// Splitting the world's node tree into render groups. Every walk enters a node at most
// once, so a damaged node graph that loops or shares subtrees ends the branch that comes
// back, and each walk is bounded by the node count.

// The parsed faces stored on a node and its whole subtree, node first, front before back.
void collect_faces_recursive(const std::vector<BSPNode> &nodes, const std::vector<int32_t> &raw_to_parsed,
                             int32_t node_index, std::vector<int32_t> &out_faces);

// Every leaf reached below a node, each time it is reached (no sorting, no de-duplication).
void collect_leaves_recursive(const std::vector<BSPNode> &nodes, const std::vector<BSPLeaf> &leafs,
                              int32_t node_index, std::vector<int32_t> &out_leaves);

// Groups of parsed faces with the leaves under them: a node at the target depth makes one
// group of its whole subtree; a shallower node makes one of the faces stored on it, with
// the leaves of its whole subtree.
void collect_spatial_groups(const std::vector<BSPNode> &nodes, const std::vector<BSPLeaf> &leafs,
                            const std::vector<int32_t> &raw_to_parsed, int32_t node_index, int32_t current_depth,
                            int32_t target_depth, std::vector<std::vector<int32_t>> &groups,
                            std::vector<std::vector<int32_t>> &leaf_groups);

} // namespace tessark
