/*
 * Implements StringName over a plain String member: equality and ordering between two names
 * compare that text, and each inequality operator negates the matching equality.
 */
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

StringName::StringName() {}
StringName::StringName(const String &p_from) : _string(p_from) {}
StringName::StringName(const char *p_from, bool) : _string(p_from) {}

bool StringName::operator==(const StringName &p_other) const { return _string == p_other._string; }
bool StringName::operator==(const String &p_other) const { return _string == p_other; }
// Wrapping this name in a Variant makes the comparison strict about type: a Variant holding a
// String with the same text is unequal, unlike the String overload.
bool StringName::operator==(const Variant &p_other) const { return Variant(*this) == p_other; }
bool StringName::operator!=(const StringName &p_other) const { return !(*this == p_other); }
bool StringName::operator!=(const String &p_other) const { return !(*this == p_other); }
bool StringName::operator!=(const Variant &p_other) const { return !(*this == p_other); }
bool StringName::operator<(const StringName &p_other) const { return _string < p_other._string; }

bool StringName::is_empty() const { return _string.is_empty(); }

} // namespace godot
