/*
 * Keeps a tree of nodes in which a parent owns its children: destroying a node destroys everything
 * below it. Each child is held in one of three groups (front, ordinary, back) and points back to
 * its parent, so attaching and detaching must change both sides together. Names are made unique
 * among siblings when a child is added or renamed. Refused calls record an engine message and
 * return instead of throwing. Deferred frees go through the queue by instance id, and tree
 * membership is judged by walking up to one designated root.
 */
#include "queued_frees.hpp"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/engine_message.hpp>
#include <godot_cpp/core/memory.hpp>
#include <standin/inspect.hpp>

#include <algorithm>

namespace godot {

namespace {

// The engine numbers generated names with one counter for the whole process; the first name it hands out is seen as 2.
int64_t next_generated_name_number() {
	static int64_t counter = 2;
	return counter++;
}

std::string utf8(const StringName &p_name) { return standin::to_utf8(p_name); }

} // namespace

void Node::_bind_methods() {}

// Works on a copy of the child list and frees the whole subtree recursively. With its parent
// pointer cleared, a child's own destructor returns early from remove_from_parent. This node
// leaves its parent last.
Node::~Node() {
	for (Node *child : all_children()) {
		// Children detach from this node first, so none of them touches the half-destroyed parent.
		child->_parent = nullptr;
		memdelete(child);
	}
	remove_from_parent();
}

// The order front, ordinary, back defines the indices get_child uses when internal children are
// included. The result is a copy, so it stays valid while the groups change.
std::vector<Node *> Node::all_children() const {
	std::vector<Node *> all = _children[INTERNAL_MODE_FRONT];
	all.insert(all.end(), _children[INTERNAL_MODE_DISABLED].begin(), _children[INTERNAL_MODE_DISABLED].end());
	all.insert(all.end(), _children[INTERNAL_MODE_BACK].begin(), _children[INTERNAL_MODE_BACK].end());
	return all;
}

// Searches internal children too, so a name must be unique across all three groups. The excepted
// node lets a child be tested against its siblings without clashing with itself.
bool Node::has_child_named(const StringName &p_name, const Node *p_except) const {
	for (const std::vector<Node *> &group : _children) {
		for (const Node *c : group) {
			if (c != p_except && c->_name == p_name) {
				return true;
			}
		}
	}
	return false;
}

// "Dup" becomes "Dup2", "Num1" becomes "Num2": the trailing number counts up until the name is free.
StringName Node::readable_child_name(const Node *p_child, StringName p_name) const {
	if (p_name.is_empty()) {
		p_name = p_child->_get_class_name();
	}
	if (!has_child_named(p_name, p_child)) {
		return p_name;
	}
	// As the engine counts: the trailing digits go up as a decimal string that keeps its width
	// ("A09" then "A10", "A009" then "A010") and grows at the front; a name without them goes on at 2.
	const String name = p_name;
	// Find where the trailing digits start: for "A09" this stops at 1, giving base "A" and digits
	// "09". A name made only of digits leaves an empty base.
	int64_t digits_at = name.length();
	while (digits_at > 0 && name[digits_at - 1] >= '0' && name[digits_at - 1] <= '9') {
		digits_at--;
	}
	String base;
	for (int64_t i = 0; i < digits_at; i++) {
		base += name[i];
	}
	std::string digits;
	for (int64_t i = digits_at; i < name.length(); i++) {
		digits += char(name[i]);
	}
	for (;;) {
		// Reached only on the first pass, for a name without trailing digits; if "Dup2" is taken,
		// the next pass counts on to "Dup3".
		if (digits.empty()) {
			digits = "2";
		} else {
			// Add one with carry, from the right: each 9 turns to 0 and the digit before it goes
			// up. "09" becomes "10"; in "99" the carry runs off the front, so a 1 is inserted and
			// gives "100". Working on text means a long run of digits cannot overflow an integer.
			size_t i = digits.size();
			while (i > 0 && digits[i - 1] == '9') {
				digits[--i] = '0';
			}
			if (i == 0) {
				digits.insert(digits.begin(), '1');
			} else {
				digits[i - 1]++;
			}
		}
		const StringName attempt = base + String(digits.c_str());
		if (!has_child_named(attempt, p_child)) {
			return attempt;
		}
	}
}

// Starts at the parent, so a node is not its own ancestor.
bool Node::is_ancestor_of(const Node *p_node) const {
	for (const Node *p = p_node->_parent; p; p = p->_parent) {
		if (p == this) {
			return true;
		}
	}
	return false;
}

void Node::remove_from_parent() {
	if (!_parent) {
		return;
	}
	for (std::vector<Node *> &group : _parent->_children) {
		// The node does not record its group, so all three are searched; the remaining siblings
		// keep their order.
		group.erase(std::remove(group.begin(), group.end(), this), group.end());
	}
	_parent = nullptr;
}

void Node::set_name(const StringName &p_name) {
	if (p_name.is_empty()) {
		internal::record_engine_message("Condition \"p_name.is_empty()\" is true.");
		return;
	}
	// Validate before the uniqueness test, since validation may change the text into a name a
	// sibling already has.
	const StringName validated = String(p_name).validate_node_name();
	_name = _parent ? _parent->readable_child_name(this, validated) : validated;
}

StringName Node::get_name() const { return _name; }

void Node::add_child(Node *p_node, bool p_force_readable_name, Node::InternalMode p_internal) {
	if (!p_node) {
		internal::record_engine_message("Required object \"rp_child\" is null.");
		return;
	}
	if (p_node == this) {
		internal::record_engine_message("Can't add child '" + utf8(p_node->_name) + "' to itself.");
		return;
	}
	if (p_node->_parent) {
		internal::record_engine_message("Can't add child '" + utf8(p_node->_name) + "' to '" + utf8(_name) +
				"', already has a parent '" + utf8(p_node->_parent->_name) + "'.");
		return;
	}
	// The node has no parent here, so a cycle can arise only if it is the topmost ancestor of this
	// one. If A holds B, B.add_child(A) is refused.
	if (p_node->is_ancestor_of(this)) {
		internal::record_engine_message("Can't add child '" + utf8(p_node->_name) + "' to '" + utf8(_name) +
				"' as it would result in a cyclic dependency since '" + utf8(p_node->_name) + "' is already a parent of '" + utf8(_name) + "'.");
		return;
	}
	if (p_force_readable_name) {
		// The readable form counts up from the wanted name; the other branch replaces a missing or
		// taken name with a generated one such as "@Node@2". A free name is kept in both cases and
		// uses up no number.
		p_node->_name = readable_child_name(p_node, p_node->_name);
	} else if (p_node->_name.is_empty() || has_child_named(p_node->_name, p_node)) {
		p_node->_name = "@" + String(p_node->_get_class_name()) + "@" + String::num_int64(next_generated_name_number());
	}
	p_node->_parent = this;
	// Any mode other than front or back lands in the ordinary group, which keeps the array index
	// in range.
	const int group = (p_internal == INTERNAL_MODE_FRONT || p_internal == INTERNAL_MODE_BACK) ? p_internal : INTERNAL_MODE_DISABLED;
	_children[group].push_back(p_node);
}

int32_t Node::get_child_count(bool p_include_internal) const {
	size_t count = _children[INTERNAL_MODE_DISABLED].size();
	if (p_include_internal) {
		count += _children[INTERNAL_MODE_FRONT].size() + _children[INTERNAL_MODE_BACK].size();
	}
	return int32_t(count);
}

Node *Node::get_child(int32_t p_idx, bool p_include_internal) const {
	const int64_t count = get_child_count(p_include_internal);
	// Negative indices count from the end: with 3 children, -1 becomes 2, while -4 becomes -1 and
	// is refused. The message reports the shifted index.
	const int64_t idx = p_idx < 0 ? p_idx + count : p_idx;
	if (idx < 0 || idx >= count) {
		const char *size = p_include_internal ? "(int)data.children_cache.size()"
											  : "(int)data.children_cache.size() - data.internal_children_front_count_cache - data.internal_children_back_count_cache";
		internal::record_engine_message("Index p_index = " + std::to_string(idx) + " is out of bounds (" + size + " = " + std::to_string(count) + ").");
		return nullptr;
	}
	if (!p_include_internal) {
		return _children[INTERNAL_MODE_DISABLED][size_t(idx)];
	}
	return all_children()[size_t(idx)];
}

TypedArray<Node> Node::get_children(bool p_include_internal) const {
	TypedArray<Node> a;
	for (Node *c : p_include_internal ? all_children() : _children[INTERNAL_MODE_DISABLED]) {
		a.push_back(c);
	}
	return a;
}

Node *Node::get_parent() const { return _parent; }

namespace {

// The stand-in has no scene tree: the node a test names stands for the tree's root.
const Node *scene_root = nullptr;

} // namespace

bool Node::is_inside_tree() const {
	// With no root set the loop ends at once and the answer is false; the root itself counts as
	// inside.
	for (const Node *n = this; n != nullptr && scene_root != nullptr; n = n->_parent) {
		if (n == scene_root) {
			return true;
		}
	}
	return false;
}

void Node::set_owner(Node *p_owner) {
	// Cleared before the checks, so a refused owner leaves the node with none rather than the
	// previous one.
	_owner = nullptr;
	if (p_owner == this) {
		internal::record_engine_message("Condition \"p_owner == this\" is true.");
		return;
	}
	if (!p_owner) {
		return;
	}
	if (!p_owner->is_ancestor_of(this)) {
		internal::record_engine_message("Invalid owner. Owner must be an ancestor in the tree.");
		return;
	}
	_owner = p_owner;
}

Node *Node::get_owner() const { return _owner; }

void Node::set_process(bool p_enable) { _processing = p_enable; }

bool Node::is_processing() const { return _processing; }

void Node::queue_free() { standin::detail::queue_free(get_instance_id()); }

} // namespace godot

void standin::set_scene_root(const godot::Node *p_root) { godot::scene_root = p_root; }
