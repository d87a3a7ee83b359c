/*
 * Loads and builds the real fixture maps in shader mode and then in CPU mode, and checks the
 * meshes that come out. The test builds one node per map and mode, then walks its tree
 * recursively, tests the vertex arrays of each drawn surface and adds to one running tally. That
 * tally, the line the build logged and the build time are printed for reading; no limit is put on
 * them. The log is shared between maps, so it is emptied just before a build and read right after
 * it.
 */
#include <gtest/gtest.h>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "nodes/tessark_bsp.h"
#include "support/engine_log.h"
#include "support/fixtures.h"
#include "support/node_helpers.h"

using namespace godot;

namespace {

bool finite(const Vector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Vector2 &v) { return std::isfinite(v.x) && std::isfinite(v.y); }

struct Totals {
    int instances = 0;
    // Counted apart because a depth instance has no surface of its own to check; it is also
    // included in `instances`.
    int depth_instances = 0;
    int surfaces = 0;
    int animated = 0;
    // Pointers serve as identities here, so a material shared by several surfaces counts once;
    // they are compared but not followed.
    std::set<const Material *> materials;
};

// Descends into a child before looking at it, so meshes under bodies or group nodes are reached at
// any depth. A failed ASSERT returns from the current call, which skips the remaining siblings,
// while the callers carry on with theirs.
void check_instances(Node *node, bool shader_mode, Totals &totals) {
    for (int32_t i = 0; i < node->get_child_count(); ++i) {
        Node *child = node->get_child(i);
        check_instances(child, shader_mode, totals);
        MeshInstance3D *mi = Object::cast_to<MeshInstance3D>(child);
        if (mi == nullptr) {
            continue;
        }
        const std::string name = standin::to_utf8(String(mi->get_name()));
        SCOPED_TRACE(name);
        ++totals.instances;
        // A material override is what marks a depth instance here, so an ordinary surface must
        // carry its material on the mesh instead.
        if (mi->get_material_override().is_valid()) {
            ++totals.depth_instances;
            continue; // shares its surface instance's mesh
        }
        totals.animated += mi->has_meta("tex_anim_frames") ? 1 : 0;
        const Ref<ArrayMesh> mesh = mi->get_mesh();
        ASSERT_TRUE(mesh.is_valid());
        ASSERT_EQ(mesh->get_surface_count(), 1);
        ++totals.surfaces;
        ASSERT_TRUE(mesh->surface_get_material(0).is_valid());
        totals.materials.insert(mesh->surface_get_material(0).ptr());
        const Array arrays = mesh->surface_get_arrays(0);
        const PackedVector3Array pos = arrays[Mesh::ARRAY_VERTEX];
        const PackedVector3Array nrm = arrays[Mesh::ARRAY_NORMAL];
        const PackedVector2Array uv = arrays[Mesh::ARRAY_TEX_UV];
        const PackedVector2Array uv2 = arrays[Mesh::ARRAY_TEX_UV2];
        const PackedInt32Array idx = arrays[Mesh::ARRAY_INDEX];
        ASSERT_GT(pos.size(), 0);
        // The vertices are a plain triangle list with one index per vertex, so the count is a
        // multiple of three and the index array is just as long.
        ASSERT_EQ(pos.size() % 3, 0);
        ASSERT_EQ(nrm.size(), pos.size());
        ASSERT_EQ(uv.size(), pos.size());
        ASSERT_EQ(uv2.size(), pos.size());
        ASSERT_EQ(idx.size(), pos.size());
        if (shader_mode) {
            ASSERT_EQ(PackedColorArray(arrays[Mesh::ARRAY_COLOR]).size(), pos.size());
        }
        for (int64_t k = 0; k < pos.size(); ++k) {
            ASSERT_TRUE(finite(pos[k]) && finite(nrm[k]) && finite(uv[k]) && finite(uv2[k])) << k;
            ASSERT_GE(uv2[k].x, 0.0f);
            ASSERT_LE(uv2[k].x, 1.0f);
            ASSERT_GE(uv2[k].y, 0.0f);
            ASSERT_LE(uv2[k].y, 1.0f);
            ASSERT_TRUE(idx[k] >= 0 && idx[k] < pos.size());
        }
    }
}

} // namespace

TEST(SurfaceRealMaps, EveryMapBuildsFiniteMeshesInBothModes) {
    SKIP_WITHOUT_FIXTURES();
    const auto maps = testsupport::fixture_files("maps", ".bsp");
    ASSERT_FALSE(maps.empty());
    standin::set_echo(false);
    for (const bool shader_mode : {true, false}) {
        for (const std::string &path : maps) {
            SCOPED_TRACE(path + (shader_mode ? " (shader mode)" : " (CPU mode)"));
            TessarkBSP *bsp = memnew(TessarkBSP);
            bsp->set_shader_lightstyles(shader_mode);
            ASSERT_EQ(bsp->load_bsp_from_data(testsupport::packed(testsupport::read_file(path))), OK);
            // Drops what loading logged, so the lines read below come from the build alone.
            standin::clear_log();
            const auto start = std::chrono::steady_clock::now();
            bsp->build_mesh();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::string built;
            for (const standin::LogLine &l : testsupport::take_log()) {
                // `rfind` from position 0 tests for a prefix; that prefix has 21 characters, so
                // `substr(21)` keeps what follows it. `built` stays empty if the line was not
                // logged.
                if (l.text.rfind("[Tessark] Built BSP: ", 0) == 0) {
                    built = l.text.substr(21);
                }
            }
            EXPECT_FALSE(built.empty());
            Totals totals;
            check_instances(bsp, shader_mode, totals);
            std::printf("%s %s: %d mesh instances (%d depth), %d surfaces, %zu "
                        "materials, %d animated; %s; %.0f ms\n",
                        path.substr(path.rfind('/') + 1).c_str(), shader_mode ? "shader" : "cpu", totals.instances,
                        totals.depth_instances, totals.surfaces, totals.materials.size(), totals.animated,
                        built.c_str(), ms);
            memdelete(bsp);
        }
    }
    standin::set_echo(true);
}
