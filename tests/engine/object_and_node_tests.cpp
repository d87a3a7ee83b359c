/*
 * Checks the rules for objects, nodes, skeletons and file access that calling code relies on:
 * metadata, reference counts, naming, ownership, bone hierarchy and open errors. Nodes are raw
 * pointers, and deleting a parent frees its whole subtree, so most tests delete just the root they
 * built. Where a node is already gone, the tests look it up by instance id instead of touching the
 * pointer. Error cases check both the returned value and the logged text.
 */
#include "standin_test.hpp"

#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/object.hpp>

#include <cstdio>
#include <fstream>
#include <string>

using namespace godot;

namespace {

using ObjectTests = StandinTest;
using NodeTests = StandinTest;
using FileTests = StandinTest;
using SkeletonTests = StandinTest;

std::string name_of(const Node *p_node) { return standin::to_utf8(p_node->get_name()); }

// Reads N from a generated name of the form "@Class@N", so "@Node3D@3" with class "Node3D" gives
// 3. A name without that prefix gives -1. If no digits follow the prefix, std::stoll throws.
int64_t generated_number(const std::string &p_name, const std::string &p_class) {
	const std::string prefix = "@" + p_class + "@";
	if (p_name.rfind(prefix, 0) != 0) {
		return -1;
	}
	return std::stoll(p_name.substr(prefix.size()));
}

} // namespace

TEST_F(ObjectTests, MetadataKeepsTypesAndReportsMissingKeys) {
	Node *n = memnew(Node);
	n->set_meta("count", 3);
	n->set_meta("ratio", 0.5f);
	EXPECT_EQ(n->get_meta("count").get_type(), Variant::INT);
	EXPECT_EQ(n->get_meta("ratio").get_type(), Variant::FLOAT);
	EXPECT_TRUE(n->has_meta("count"));

	// With a default the miss is silent and returns 7; without one, the next read returns nil and
	// logs an error.
	EXPECT_EQ(int64_t(n->get_meta("absent", 7)), 7);
	EXPECT_TRUE(standin::engine_messages().empty());
	EXPECT_EQ(n->get_meta("absent").get_type(), Variant::NIL);
	EXPECT_TRUE(logged("The object does not have any 'meta' values with the key 'absent'."));

	// Storing a nil Variant removes the key instead of keeping an empty value.
	n->set_meta("count", Variant());
	EXPECT_FALSE(n->has_meta("count"));
	memdelete(n);
}

TEST_F(ObjectTests, RefCountsAndChecksConversions) {
	// The inner scope must end before the count is compared, since the Refs release the texture
	// there.
	const size_t before = standin::live_object_count();
	{
		Ref<ImageTexture> texture;
		texture.instantiate();
		// Assigning between Ref types checks the real class of the object. The texture converts to
		// its base and back, while the conversion to Image leaves a null Ref. That makes three
		// holders, so the count below is 3.
		Ref<Texture2D> as_base = texture;
		Ref<ImageTexture> as_derived = as_base;
		Ref<Image> wrong = as_base;
		EXPECT_TRUE(as_derived == texture);
		EXPECT_TRUE(wrong.is_null());
		EXPECT_EQ(texture->get_reference_count(), 3);
		EXPECT_EQ(Object::cast_to<Resource>(texture.ptr()), texture.ptr());
		EXPECT_EQ(Object::cast_to<Node>(texture.ptr()), nullptr);
		EXPECT_EQ(Object::cast_to<Node>(static_cast<Object *>(nullptr)), nullptr);
	}
	EXPECT_EQ(standin::live_object_count(), before);
}

TEST_F(NodeTests, DeletingANodeFreesItsSubtree) {
	Node *root = memnew(Node);
	Node *child = memnew(Node3D);
	Node *grandchild = memnew(Node);
	root->add_child(child);
	child->add_child(grandchild);
	// The ids are taken before the delete, because the pointers dangle afterwards and can no
	// longer be asked.
	const uint64_t ids[] = { root->get_instance_id(), child->get_instance_id(), grandchild->get_instance_id() };
	memdelete(root);
	for (uint64_t id : ids) {
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	}

	Node *parent = memnew(Node);
	Node *doomed = memnew(Node);
	parent->add_child(doomed);
	const uint64_t doomed_id = doomed->get_instance_id();
	doomed->queue_free();
	EXPECT_EQ(parent->get_child_count(), 1); // gone only at the end of the frame
	standin::flush_queued_frees();
	EXPECT_EQ(ObjectDB::get_instance(doomed_id), nullptr);
	EXPECT_EQ(parent->get_child_count(), 0);

	Node *queued = memnew(Node);
	parent->add_child(queued);
	queued->queue_free();
	memdelete(parent); // takes the queued child with it; the flush must not free it again
	standin::flush_queued_frees();
}

TEST_F(NodeTests, AddChildNamesClashesAndUnnamedNodes) {
	Node *root = memnew(Node);
	Node *unnamed = memnew(MeshInstance3D);
	root->add_child(unnamed);
	// Without the readable flag, an unnamed node gets its class and a running number as its name.
	const int64_t first = generated_number(name_of(unnamed), "MeshInstance3D");
	EXPECT_GE(first, 2) << name_of(unnamed);

	Node *a = memnew(Node);
	a->set_name("Dup");
	root->add_child(a);
	Node *b = memnew(Node3D);
	b->set_name("Dup");
	root->add_child(b);
	// The clashing "Dup" is replaced by a generated name, not by "Dup2", and its number follows on
	// from the MeshInstance3D one, so the counter is shared between classes.
	EXPECT_EQ(generated_number(name_of(b), "Node3D"), first + 1) << name_of(b);
	EXPECT_EQ(name_of(a), "Dup");

	// The rows build on each other, as the nodes all become children of one root. A trailing
	// number is counted up with its width kept, so "A009" leads to "A010", and it may grow, as the
	// long run of nines shows, which is too large for a 64-bit integer.
	const struct {
		const char *name;
		const char *expected;
	} readable[] = {
		{ "Dup", "Dup2" }, { "Dup", "Dup3" }, { "Num1", "Num1" }, { "Num1", "Num2" }, { "A09", "A09" }, { "A09", "A10" },
		{ "A009", "A009" }, { "A009", "A010" }, { "C99999999999999999999", "C99999999999999999999" },
		{ "C99999999999999999999", "C100000000000000000000" }, { "", "Node" }, { "", "Node2" },
	};
	for (const auto &c : readable) {
		Node *n = memnew(Node);
		// An empty entry leaves the node unnamed, so that add_child picks the class name.
		if (*c.name) {
			n->set_name(c.name);
		}
		root->add_child(n, true);
		EXPECT_EQ(name_of(n), c.expected);
	}
	// Three nodes from above plus the twelve rows.
	EXPECT_EQ(root->get_child_count(), 15);
	EXPECT_EQ(root->get_child(0), unnamed);
	// A negative index counts from the end, so -1 is the last child added.
	EXPECT_EQ(name_of(root->get_child(-1)), "Node2");
	memdelete(root);
}

TEST_F(NodeTests, SetNameReplacesReservedCharactersAndAvoidsSiblings) {
	Node *root = memnew(Node);
	Node *a = memnew(Node);
	Node *b = memnew(Node);
	root->add_child(a, true);
	root->add_child(b, true);
	a->set_name("Taken");
	// Renaming a node that already has a parent resolves clashes in the readable style, without a
	// flag.
	b->set_name("Taken");
	EXPECT_EQ(name_of(b), "Taken2");
	// Six characters become underscores: dot, colon, at sign, slash, quote and percent. Spaces,
	// brackets and non-ASCII letters stay. String::utf8 is needed because a plain char pointer is
	// read as Latin-1.
	b->set_name(String::utf8("a.b:c@d/e\"f%g [é€]"));
	EXPECT_EQ(name_of(b), "a_b_c_d_e_f_g [é€]");
	b->set_name("");
	EXPECT_TRUE(logged("Condition \"p_name.is_empty()\" is true."));
	EXPECT_EQ(name_of(b), "a_b_c_d_e_f_g [é€]");
	EXPECT_EQ(root->get_child(1), b); // renaming does not move a node
	memdelete(root);

	Node *loose = memnew(Node);
	EXPECT_TRUE(loose->get_name().is_empty()); // never added, never named
	memdelete(loose);
}

TEST_F(NodeTests, ChildIndexingOwnersAndInternalChildren) {
	Node *root = memnew(Node);
	Node *mid = memnew(Node);
	Node *leaf = memnew(Node);
	Node *internal = memnew(Node);
	root->add_child(mid);
	mid->add_child(leaf);
	// Internal children are left out of counts and indices unless the call asks for them; with
	// them, the front one takes index 0 ahead of mid.
	root->add_child(internal, false, Node::INTERNAL_MODE_FRONT);
	EXPECT_EQ(root->get_child_count(), 1);
	EXPECT_EQ(root->get_child_count(true), 2);
	EXPECT_EQ(root->get_child(0, true), internal);
	EXPECT_EQ(root->get_children().size(), 1);

	// The engine's messages name its own size expressions.
	EXPECT_EQ(root->get_child(5), nullptr);
	// The message shows the index after the child count is added: -7 + 2 = -5.
	EXPECT_EQ(root->get_child(-7, true), nullptr);
	root->add_child(nullptr);
	EXPECT_EQ(standin::engine_messages(), (std::vector<std::string>{
			"Index p_index = 5 is out of bounds ((int)data.children_cache.size() - data.internal_children_front_count_cache - data.internal_children_back_count_cache = 1).",
			"Index p_index = -5 is out of bounds ((int)data.children_cache.size() = 2).",
			"Required object \"rp_child\" is null.",
	}));

	leaf->set_owner(root);
	EXPECT_EQ(leaf->get_owner(), root);
	// leaf lies below mid, so it cannot own it, and the owner stays null.
	mid->set_owner(leaf);
	EXPECT_TRUE(logged("Invalid owner. Owner must be an ancestor in the tree."));
	EXPECT_EQ(mid->get_owner(), nullptr);

	EXPECT_FALSE(leaf->is_processing());
	leaf->set_process(true);
	EXPECT_TRUE(leaf->is_processing());
	memdelete(root);
}

TEST_F(SkeletonTests, BonesFollowTheEngineRules) {
	Skeleton3D *s = memnew(Skeleton3D);
	s->set_name("Skel");
	EXPECT_EQ(s->add_bone("a"), 0);
	EXPECT_EQ(s->add_bone("b.c"), 1);
	EXPECT_EQ(s->add_bone("a"), -1);
	// The engine names the skeleton as it prints a node: name, then class and id.
	EXPECT_TRUE(logged("Skeleton3D \"Skel:<Skeleton3D#" + std::to_string(s->get_instance_id()) + ">\" already has a bone with name \"a\"."));
	// These names are refused like the duplicate, and the bone count stays at two.
	for (const char *bad : { "", "x:y", "x/y" }) {
		EXPECT_EQ(s->add_bone(bad), -1);
	}
	EXPECT_EQ(s->get_bone_count(), 2);
	EXPECT_EQ(s->find_bone("b.c"), 1);

	s->set_bone_parent(1, 1);
	EXPECT_TRUE(logged("Condition \"p_bone == p_parent\" is true."));
	EXPECT_EQ(s->get_bone_parent(1), -1);
	// Only bones 0 and 1 exist, so the parent is refused and bone 1 stays a root.
	s->set_bone_parent(1, 7);
	EXPECT_EQ(s->get_bone_parent(1), -1);
	EXPECT_TRUE(logged("Bone 1 has invalid parent: 7"));
	// Bone 1 has no parent at this point, so this makes no cycle.
	s->set_bone_parent(0, 1); // a higher-index parent is fine
	EXPECT_EQ(s->get_bone_parent(0), 1);

	const Transform3D rest(Basis(Vector3(0, 0, 1), 0.5f), Vector3(1, 2, 3));
	s->set_bone_rest(0, rest);
	// Setting the rest does not move the bone; the pose takes it over when the poses are reset.
	EXPECT_EQ(s->get_bone_pose(0), Transform3D());
	s->reset_bone_poses();
	const Transform3D pose = s->get_bone_pose(0);
	EXPECT_EQ(pose.origin, rest.origin);
	// Godot holds a pose as position, rotation and scale, so the basis is rebuilt and compared
	// with a tolerance, while the origin is exact.
	EXPECT_NEAR(pose.basis.rows[0].y, rest.basis.rows[0].y, 1e-6f);
	memdelete(s);
}

TEST_F(FileTests, OpenReportsTheEngineErrors) {
	EXPECT_TRUE(FileAccess::open("/nonexistent/file.bin", FileAccess::READ).is_null());
	EXPECT_EQ(FileAccess::get_open_error(), ERR_FILE_NOT_FOUND);
	EXPECT_TRUE(FileAccess::open("", FileAccess::READ).is_null());
	EXPECT_EQ(FileAccess::get_open_error(), ERR_FILE_NOT_FOUND);
	// A directory exists but cannot be opened as a file, hence the different error code.
	EXPECT_TRUE(FileAccess::open("/tmp", FileAccess::READ).is_null());
	EXPECT_EQ(FileAccess::get_open_error(), ERR_FILE_CANT_OPEN);

	const std::string path = testing::TempDir() + "standin_file_test.bin";
	// The temporary stream is closed at the end of this statement, so the bytes are on disk before
	// the file is opened.
	std::ofstream(path, std::ios::binary) << "abcde";
	Ref<FileAccess> f = FileAccess::open(String::utf8(path.c_str()), FileAccess::READ);
	ASSERT_TRUE(f.is_valid());
	EXPECT_EQ(f->get_length(), 5u);
	// Reads move on through the five bytes: three, then the two that are left of the ten asked
	// for, then none at the end. Short reads shrink the buffer rather than pad it.
	EXPECT_EQ(f->get_buffer(3).size(), 3);
	EXPECT_EQ(f->get_buffer(10).size(), 2);
	EXPECT_EQ(f->get_buffer(1).size(), 0);
	EXPECT_EQ(f->get_buffer(-1).size(), 0);
	EXPECT_TRUE(logged("Length of buffer cannot be smaller than 0."));
	// Releasing the last reference closes the file before it is removed.
	f.unref();
	std::remove(path.c_str());
}
