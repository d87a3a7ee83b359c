#pragma once

#include <deque>
#include <utility>
#include <vector>

#include "parsers/bsp_data.h"

namespace testsupport {

// Faces made by hand read their vertices in place, as parsed faces read the map's store;
// this keeps each hand-made list alive until the test program ends.
inline tessark::VertexRange kept_vertices(std::vector<tessark::ParsedVertex> vertices) {
    static std::deque<std::vector<tessark::ParsedVertex>> kept;
    kept.push_back(std::move(vertices));
    return tessark::VertexRange(kept.back().data(), kept.back().size());
}

} // namespace testsupport
