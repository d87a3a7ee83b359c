#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parsers/mdl_parser.h"
#include "support/bytes.h"
#include "support/mdl_writer.h"

namespace mdl_tests {

using testsupport::Bytes;
using testsupport::put;
using namespace tessark_test;

// Parses bytes with a fresh reader; the reader stays alive with the returned object.
struct Parsed {
    tessark::MDLParser parser;
    bool ok = false;
    const tessark::MDLData &data() const { return parser.get_data(); }
};

inline std::unique_ptr<Parsed> parse_bytes(const Bytes &bytes) {
    auto parsed = std::make_unique<Parsed>();
    parsed->ok = parsed->parser.parse(bytes.data(), bytes.size());
    return parsed;
}

inline void put_i32(Bytes &bytes, size_t offset, int32_t value) { put(bytes, offset, value); }

// A sub-model of `count` vertices and normals spread along x, every bone byte 0.
inline MDLTestSubModel make_submodel(const std::string &name, int count) {
    MDLTestSubModel model;
    model.name = name;
    for (int i = 0; i < count; ++i) {
        model.vertices.insert(model.vertices.end(), {static_cast<float>(i), 0.0f, 1.0f});
        model.normals.insert(model.normals.end(), {0.0f, 0.0f, 1.0f});
        model.vert_bone.push_back(0);
        model.norm_bone.push_back(0);
    }
    return model;
}

inline MDLTestCorner corner(int16_t vertex, int16_t s = 0, int16_t t = 0) {
    return MDLTestCorner{vertex, vertex, s, t};
}

// The vertex indices of a mesh's corners, in order.
inline std::vector<int> corner_vertices(const tessark::ParsedMDLMesh &mesh) {
    std::vector<int> out;
    for (const tessark::ParsedTriVertex &tv : mesh.triangle_verts) {
        out.push_back(tv.vertex_index);
    }
    return out;
}

} // namespace mdl_tests
