/*
 * Parses a path text such as "/root/a:b:c" into names, subnames and an absolute flag, and gives
 * bounds-checked access to the parts. The constructors from text go through parse, which appends
 * to the lists and so relies on their being empty. Equality compares the parts, not the source
 * text, so "a//b" equals "a/b".
 */
#include <godot_cpp/core/engine_message.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

namespace {

// Empty pieces ("a//b") are dropped, as the engine does.
void split_into(const String &p_text, int64_t p_from, int64_t p_to, char32_t p_separator, std::vector<StringName> &r_out) {
	String piece;
	// Runs one step past the last character, to p_to itself, so that the final piece is stored
	// without a separator behind it. The test for p_to comes first, so p_text[p_to] is not read.
	for (int64_t i = p_from; i <= p_to; i++) {
		if (i == p_to || p_text[i] == p_separator) {
			if (!piece.is_empty()) {
				r_out.push_back(piece);
			}
			piece = String();
		} else {
			piece += p_text[i];
		}
	}
}

} // namespace

// The first colon ends the names: "a/b:c:d" gives the names a, b and the subnames c, d. A slash
// behind it is an ordinary character of a subname.
void NodePath::parse(const String &p_from) {
	const int64_t n = p_from.length();
	int64_t colon = n;
	for (int64_t i = 0; i < n; i++) {
		if (p_from[i] == ':') {
			colon = i;
			break;
		}
	}
	_absolute = n > 0 && p_from[0] == '/';
	split_into(p_from, 0, colon, '/', _names);
	if (colon < n) {
		split_into(p_from, colon + 1, n, ':', _subnames);
	}
}

NodePath::NodePath() {}
NodePath::NodePath(const String &p_from) { parse(p_from); }
NodePath::NodePath(const char *p_from) { parse(String(p_from)); }
NodePath::NodePath(const NodePath &p_from) = default;
NodePath &NodePath::operator=(const NodePath &p_from) = default;
NodePath::~NodePath() = default;

// "/" has no names but is absolute, so it does not count as empty.
bool NodePath::is_empty() const { return !_absolute && _names.empty() && _subnames.empty(); }
int64_t NodePath::get_name_count() const { return int64_t(_names.size()); }
int64_t NodePath::get_subname_count() const { return int64_t(_subnames.size()); }

StringName NodePath::get_name(int64_t p_idx) const {
	if (p_idx < 0 || p_idx >= get_name_count()) {
		internal::record_engine_message("Index p_idx = " + std::to_string(p_idx) + " is out of bounds (data->path.size() = " + std::to_string(get_name_count()) + ").");
		return StringName();
	}
	return _names[size_t(p_idx)];
}

StringName NodePath::get_subname(int64_t p_idx) const {
	if (p_idx < 0 || p_idx >= get_subname_count()) {
		internal::record_engine_message("Index p_idx = " + std::to_string(p_idx) + " is out of bounds (data->subpath.size() = " + std::to_string(get_subname_count()) + ").");
		return StringName();
	}
	return _subnames[size_t(p_idx)];
}

bool NodePath::operator==(const NodePath &p_other) const {
	return _absolute == p_other._absolute && _names == p_other._names && _subnames == p_other._subnames;
}
bool NodePath::operator!=(const NodePath &p_other) const { return !(*this == p_other); }

} // namespace godot
