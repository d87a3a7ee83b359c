/*
 * Gives the build tests a model node to work on, small model parts to feed it and lookups to
 * inspect the result. A test assembles parts into bytes, load_and_build passes them through a
 * temporary file into the node, and the child lookups then walk the tree that was built. Log state
 * is shared between tests, so the fixture clears it before each one.
 */
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/string.hpp>
#include <standin/inspect.hpp>

#include "nodes/tessark_mdl.h"
#include "support/bytes.h"
#include "support/fixtures.h"
#include "support/mdl_writer.h"

namespace mdl_build_tests {

using namespace tessark_test;
using testsupport::Bytes;

inline std::string utf8(const godot::String &text) { return standin::to_utf8(text); }

inline std::string name_of(const godot::Node *node) { return utf8(godot::String(node->get_name())); }

// The child of `parent` with the given name, or null.
inline godot::Node *child_named(const godot::Node *parent, const std::string &name) {
    // Accepting null lets lookups be nested without a check at each step. If several children
    // share a name, the first one is returned.
    if (parent == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < parent->get_child_count(); ++i) {
        godot::Node *child = parent->get_child(i);
        if (name_of(child) == name) {
            return child;
        }
    }
    return nullptr;
}

template <typename T>
T *typed_child(const godot::Node *parent, const std::string &name) {
    // Null means either that no child has the name or that the child is of another type.
    return godot::Object::cast_to<T>(child_named(parent, name));
}

// Unlike the lookups above, this needs a parent that is not null.
inline std::vector<std::string> child_names(const godot::Node *parent) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < parent->get_child_count(); ++i) {
        names.push_back(name_of(parent->get_child(i)));
    }
    return names;
}

// A model node freed with the test, with quiet logs.
class ModelBuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::set_echo(false);
        standin::clear_log();
        standin::clear_engine_messages();
        node = memnew(godot::TessarkMDL);
    }
    void TearDown() override {
        memdelete(node);
        standin::set_echo(true);
    }

    // Loads the bytes through a file and builds them.
    void load_and_build(const Bytes &bytes, const std::string &file_name) {
        const std::string path = testsupport::write_temp_file(file_name, bytes);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test runs
        // on with a node that was never built.
        ASSERT_EQ(node->load_mdl(godot::String::utf8(path.c_str())), godot::OK);
        // Drops what loading logged, so that printed() reports the build alone.
        standin::clear_log();
        node->build_model();
    }

    std::vector<std::string> printed() const {
        std::vector<std::string> out;
        for (const standin::LogLine &line : standin::log_lines()) {
            out.push_back((line.error ? "E: " : "") + line.text);
        }
        return out;
    }

    godot::TessarkMDL *node = nullptr;
};

// A sub-model of `count` vertices spread along model x, normals along model z, every
// bone byte `bone`.
inline MDLTestSubModel strip_submodel(const std::string &name, int count, uint8_t bone = 0) {
    MDLTestSubModel model;
    model.name = name;
    for (int i = 0; i < count; ++i) {
        // Alternating y between 0 and 1 keeps three neighbouring vertices off one line: (0, 0),
        // (1, 1), (2, 0).
        model.vertices.insert(model.vertices.end(), {static_cast<float>(i), static_cast<float>(i % 2), 0.0f});
        model.normals.insert(model.normals.end(), {0.0f, 0.0f, 1.0f});
        model.vert_bone.push_back(bone);
        model.norm_bone.push_back(bone);
    }
    return model;
}

// One index serves as both vertex and normal, which fits strip_submodel because it adds one normal
// per vertex.
inline MDLTestCorner at(int16_t vertex, int16_t s = 0, int16_t t = 0) { return MDLTestCorner{vertex, vertex, s, t}; }

// One mesh of the given skin reference drawing a strip over the given corners.
inline MDLTestMesh strip_mesh(int32_t skinref, const std::vector<MDLTestCorner> &corners) {
    MDLTestMesh mesh;
    mesh.skinref = skinref;
    add_strip(mesh.commands, corners);
    end_commands(mesh.commands);
    return mesh;
}

inline MDLTestTexture small_texture(const std::string &name, int32_t flags = 0) {
    MDLTestTexture texture;
    texture.name = name;
    texture.flags = flags;
    texture.width = 2;
    texture.height = 2;
    // One palette index per pixel, so the four entries must keep matching the 2 by 2 size.
    texture.pixels = {0, 1, 2, 255};
    texture.palette = mdl_test_palette();
    return texture;
}

} // namespace mdl_build_tests
