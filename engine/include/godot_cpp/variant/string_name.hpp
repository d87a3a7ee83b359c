/*
 * Wraps a String as a distinct name type that compares with names, strings and variants. String is
 * a friend, which gives its members access to the private text.
 */
#pragma once

#include <godot_cpp/variant/string.hpp>

namespace godot {

// Incomplete here because variant.hpp includes this header.
class Variant;

class StringName {
	String _string;

	friend class String;

public:
	StringName();
	StringName(const String &p_from);
	StringName(const char *p_from, bool p_static = false);

	bool operator==(const StringName &p_other) const;
	bool operator==(const String &p_other) const;
	bool operator==(const Variant &p_other) const;
	bool operator!=(const StringName &p_other) const;
	bool operator!=(const String &p_other) const;
	bool operator!=(const Variant &p_other) const;
	bool operator<(const StringName &p_other) const;

	bool is_empty() const;
};

} // namespace godot
