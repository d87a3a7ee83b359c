#pragma once

#include <godot_cpp/core/defs.hpp>

#include <cstdint>
#include <vector>

namespace godot {

class String;
class StringName;

// "a/b:c:d" is the names a, b and the subnames c, d; a leading "/" makes the path absolute.
class NodePath {
	bool _absolute = false;
	std::vector<StringName> _names;
	std::vector<StringName> _subnames;

	void parse(const String &p_from);

public:
	NodePath();
	NodePath(const String &p_from);
	NodePath(const char *p_from);
	NodePath(const NodePath &p_from);
	NodePath &operator=(const NodePath &p_from);
	~NodePath();

	bool is_empty() const;
	int64_t get_name_count() const;
	StringName get_name(int64_t p_idx) const;
	int64_t get_subname_count() const;
	StringName get_subname(int64_t p_idx) const;

	bool operator==(const NodePath &p_other) const;
	bool operator!=(const NodePath &p_other) const;

	friend class String;
};

} // namespace godot
