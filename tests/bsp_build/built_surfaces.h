/*
 * Lets tests look at built geometry: collect the mesh instances under a node, then fetch the
 * material or vertex arrays of one. The returned pointers do not own anything and last only as
 * long as the nodes do.
 */
#pragma once

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/array.hpp>

#include <vector>

namespace builtsurfaces {

// Every mesh instance beneath `node`, depth first in child order.
inline void collect_instances(godot::Node *node, std::vector<godot::MeshInstance3D *> &out) {
    for (int32_t i = 0; i < node->get_child_count(); ++i) {
        godot::Node *child = node->get_child(i);
        if (godot::MeshInstance3D *mi = godot::Object::cast_to<godot::MeshInstance3D>(child)) {
            out.push_back(mi);
        }
        // Also descends below a mesh instance, so nested ones are found after their parent.
        collect_instances(child, out);
    }
}

inline std::vector<godot::MeshInstance3D *> instances_under(godot::Node *node) {
    std::vector<godot::MeshInstance3D *> out;
    collect_instances(node, out);
    return out;
}

inline godot::Ref<godot::Material> material_of(godot::MeshInstance3D *mi) {
    // Reads surface 0 only, and needs an instance that has a mesh.
    return mi->get_mesh()->surface_get_material(0);
}

// The result is indexed by the Mesh::ARRAY_ constants.
inline godot::Array arrays_of(godot::MeshInstance3D *mi) { return mi->get_mesh()->surface_get_arrays(0); }

} // namespace builtsurfaces
