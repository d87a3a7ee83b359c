/*
 * Builds the tree that scene objects live in: each node keeps raw pointers to its parent, its
 * owner and its children. Parent and child links describe the same edge from both ends, so they
 * have to change together, and deleting a node takes its children with it.
 */
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <cstdint>
#include <vector>

namespace godot {

class Node : public Object {
	GDCLASS(Node, Object)

public:
	enum InternalMode {
		INTERNAL_MODE_DISABLED = 0,
		INTERNAL_MODE_FRONT = 1,
		INTERNAL_MODE_BACK = 2,
	};

private:
	StringName _name;
	Node *_parent = nullptr;
	// Separate from the parent: it has its own setter and may name a node further up.
	Node *_owner = nullptr;
	bool _processing = false;
	// Indexed by InternalMode: front internal children, ordinary children, back internal children.
	std::vector<Node *> _children[3];

	// Returned by value, so a caller can walk the result while the child lists change.
	std::vector<Node *> all_children() const;
	// p_except leaves one node out of the search, so a node need not clash with its own name.
	bool has_child_named(const StringName &p_name, const Node *p_except) const;
	StringName readable_child_name(const Node *p_child, StringName p_name) const;
	bool is_ancestor_of(const Node *p_node) const;
	void remove_from_parent();

protected:
	static void _bind_methods();

public:
	~Node() override;

	void set_name(const StringName &p_name);
	StringName get_name() const;
	void add_child(Node *p_node, bool p_force_readable_name = false, Node::InternalMode p_internal = (Node::InternalMode)0);
	int32_t get_child_count(bool p_include_internal = false) const;
	// The index depends on p_include_internal, so pass the same flag here as to get_child_count.
	Node *get_child(int32_t p_idx, bool p_include_internal = false) const;
	TypedArray<Node> get_children(bool p_include_internal = false) const;
	Node *get_parent() const;
	bool is_inside_tree() const;
	void set_owner(Node *p_owner);
	Node *get_owner() const;
	void set_process(bool p_enable);
	bool is_processing() const;
	void queue_free();
};

} // namespace godot
