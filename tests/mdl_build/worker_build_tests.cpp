#include <string>
#include <thread>
#include <vector>

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/memory.hpp>
#include <standin/inspect.hpp>

#include "build_test_helpers.h"
#include "support/threads.h"

namespace mdl_build_tests {
namespace {

const char *const REFUSED_LINE = "E: [Tessark] build_model: refused on a worker thread, the node is inside the scene "
                                 "tree; build it on the main thread or before adding it to the tree";

MDLTestBone root_bone() {
    MDLTestBone bone;
    bone.name = "root";
    bone.parent = -1;
    return bone;
}

// The engine lets only the main thread change a node inside the tree; a worker may build a
// node that is not in it yet.
TEST_F(ModelBuildTest, AWorkerBuildsOnlyANodeOutsideTheTree) {
    MDLWriter writer;
    writer.bones = {root_bone()};
    const std::string path = testsupport::write_temp_file("worker_build.mdl", writer.build());
    for (const testsupport::WorkerBuildCase &c : testsupport::worker_build_cases()) {
        SCOPED_TRACE(c.what);
        godot::Node *root = memnew(godot::Node);
        godot::TessarkMDL *model = memnew(godot::TessarkMDL);
        root->add_child(model);
        standin::set_scene_root(c.in_tree ? root : nullptr);
        ASSERT_EQ(model->load_mdl(godot::String::utf8(path.c_str())), godot::OK);
        standin::clear_log();
        if (c.on_worker) {
            std::thread([model] { model->build_model(); }).join();
        } else {
            model->build_model();
        }
        if (c.refused) {
            EXPECT_EQ(printed(), (std::vector<std::string>{REFUSED_LINE}));
            EXPECT_EQ(model->get_child_count(), 0);
            // Nothing was marked built: the main thread's call builds.
            model->build_model();
        }
        EXPECT_EQ(child_names(model), (std::vector<std::string>{"Skeleton3D"}));
        standin::set_scene_root(nullptr);
        memdelete(root);
    }
}

} // namespace
} // namespace mdl_build_tests
