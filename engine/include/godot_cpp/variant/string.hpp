/*
 * Declares the engine's Unicode string, held as char32_t code points, with its conversions to and
 * from narrow, wide, UTF-16 and UTF-8 text. The buffer has two states: text followed by a NUL, or
 * no elements at all, so code that touches it directly must handle both.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/char_string.hpp>

#include <cstdint>
#include <vector>

namespace godot {

// Forward declared because string_name.hpp includes this header and stores a String by value;
// references to an incomplete type are enough here.
class StringName;
class NodePath;

class String {
	// Code points followed by a NUL; an empty string holds nothing at all.
	std::vector<char32_t> _data;

	void append_code_point(char32_t p_char);
	void append_latin1(const char *p_from);

public:
	String();
	String(const char *p_from);
	String(const wchar_t *p_from);
	String(const char16_t *p_from);
	String(const char32_t *p_from);
	String(const StringName &p_from);
	String(const NodePath &p_from);

	// Decodes UTF-8 into a new String; the overload without parameters goes the other way and
	// encodes this one.
	static String utf8(const char *p_from, int64_t p_len = -1);
	Error parse_utf8(const char *p_from, int64_t p_len = -1);
	CharString utf8() const;
	CharString ascii() const;

	int64_t length() const;
	bool is_empty() const;
	String to_lower() const;
	String replace(const String &p_what, const String &p_forwhat) const;
	String validate_node_name() const;

	static String num_int64(int64_t p_number, int64_t p_base = 10, bool p_capitalize_hex = false);
	static String num(double p_number, int64_t p_decimals = -1);

	Error resize(int64_t p_size);
	const char32_t &operator[](int64_t p_index) const;
	char32_t &operator[](int64_t p_index);
	const char32_t *ptr() const;
	char32_t *ptrw();

	String operator+(const String &p_other) const;
	// Not const, unlike the String overload, so a const String plus a literal first converts the
	// literal to a String.
	String operator+(const char *p_str);
	String operator+(char32_t p_char);
	String &operator+=(const String &p_str);
	String &operator+=(const char *p_str);
	String &operator+=(char32_t p_char);

	bool operator==(const String &p_other) const;
	bool operator==(const char *p_str) const;
	bool operator==(const StringName &p_other) const;
	bool operator!=(const String &p_other) const;
	bool operator!=(const char *p_str) const;
	bool operator!=(const StringName &p_other) const;
	bool operator<(const String &p_other) const;
};

// Free functions let a literal stand on the left, where no member operator of String could apply.
String operator+(const char *p_chr, const String &p_str);
bool operator==(const char *p_chr, const String &p_str);
bool operator!=(const char *p_chr, const String &p_str);

} // namespace godot
