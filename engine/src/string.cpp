/*
 * Implements a string of 32-bit code points, with conversion from Latin-1, UTF-8, UTF-16 and
 * UTF-32, conversion back to bytes, number formatting and comparison. The buffer is either empty
 * or ends in a 0 that length() leaves out, so "ab" takes three cells and an empty string has none
 * or one. Converted text goes in through append_code_point, which keeps that terminator and
 * replaces values that are not valid characters. Faulty text is reported as an engine message and
 * reading goes on, while a bad index in operator[] ends the process.
 */
#include <godot_cpp/core/engine_message.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace godot {

namespace {

constexpr char32_t REPLACEMENT_CHAR = 0xfffd;

std::string hex(uint32_t p_value) {
	char buf[16];
	std::snprintf(buf, sizeof(buf), "%x", p_value);
	return buf;
}

void unicode_error(const std::string &p_message) {
	internal::record_engine_message("Unicode parsing error: " + p_message);
}

} // namespace

// Refuses NUL, since the terminator is a 0 too, and surrogates, which the mask test finds as
// U+D800 to U+DFFF. The new character overwrites the old terminator and a fresh one follows, so an
// empty buffer first gets one to overwrite.
void String::append_code_point(char32_t p_char) {
	char32_t c = p_char;
	if (c == 0) {
		unicode_error("Unexpected NUL character");
		c = REPLACEMENT_CHAR;
	} else if ((c & 0xfffff800) == 0xd800) {
		unicode_error("Unpaired surrogate (" + hex(c) + ")");
		c = REPLACEMENT_CHAR;
	} else if (c > 0x10ffff) {
		unicode_error("Invalid unicode codepoint (" + hex(c) + ")");
		c = REPLACEMENT_CHAR;
	}
	if (_data.empty()) {
		_data.push_back(0);
	}
	_data.back() = c;
	_data.push_back(0);
}

// Each byte becomes one character, so UTF-8 input is not decoded: the bytes c3 a9 give two
// characters. Reading them as unsigned keeps bytes from 0x80 up at 0x80 to 0xff. Null adds
// nothing.
void String::append_latin1(const char *p_from) {
	if (!p_from) {
		return;
	}
	for (const unsigned char *s = reinterpret_cast<const unsigned char *>(p_from); *s; s++) {
		append_code_point(char32_t(*s));
	}
}

String::String() {}

String::String(const char *p_from) { append_latin1(p_from); }

String::String(const wchar_t *p_from) {
	for (; p_from && *p_from; p_from++) {
		append_code_point(char32_t(*p_from));
	}
}

String::String(const char16_t *p_from) {
	for (; p_from && *p_from; p_from++) {
		const char32_t c = *p_from;
		// Reading p_from[1] stays inside the text, because at worst it is the terminating 0. A
		// pair is joined into one code point: d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 =
		// 0x1f600. A half without its partner goes to append_code_point, which replaces it.
		if ((c & 0xfc00) == 0xd800 && (p_from[1] & 0xfc00) == 0xdc00) {
			append_code_point(0x10000 + ((c - 0xd800) << 10) + (char32_t(p_from[1]) - 0xdc00));
			p_from++;
		} else {
			append_code_point(c);
		}
	}
}

String::String(const char32_t *p_from) {
	for (; p_from && *p_from; p_from++) {
		append_code_point(*p_from);
	}
}

String::String(const StringName &p_from) : String(p_from._string) {}

String::String(const NodePath &p_from) {
	if (p_from._absolute) {
		*this += "/";
	}
	for (size_t i = 0; i < p_from._names.size(); i++) {
		if (i > 0) {
			*this += "/";
		}
		*this += String(p_from._names[i]);
	}
	for (const StringName &sub : p_from._subnames) {
		*this += ":";
		*this += String(sub);
	}
}

String String::utf8(const char *p_from, int64_t p_len) {
	String s;
	s.parse_utf8(p_from, p_len);
	return s;
}

// The old content is cleared even when p_from is null. Otherwise ERR_INVALID_DATA does not mean an
// empty result: the text is read on with U+FFFD in place of the faulty parts. A negative p_len
// means up to the terminating NUL, and a NUL within a given length ends the text as well.
Error String::parse_utf8(const char *p_from, int64_t p_len) {
	_data.clear();
	if (!p_from) {
		return ERR_INVALID_DATA;
	}
	const unsigned char *s = reinterpret_cast<const unsigned char *>(p_from);
	const int64_t len = p_len < 0 ? int64_t(std::char_traits<char>::length(p_from)) : p_len;
	// As the engine reads UTF-8: each lead byte allows only the well-formed ranges of its
	// continuation bytes (so surrogates and values past U+10FFFF fail at their second byte);
	// a bad continuation byte starts the next character, while after a missing one or an
	// overlong pair reading goes on right behind the lead byte.
	const auto bytes = [&](int64_t p_from, int64_t p_to) {
		std::string text;
		for (int64_t k = p_from; k < p_to; k++) {
			text += (k > p_from ? " " : "") + hex(s[k]);
		}
		return text;
	};
	const std::string replaced = "Unicode parsing error, some characters were replaced with \xEF\xBF\xBD (U+FFFD): ";
	bool failed = false;
	int64_t i = 0;
	while (i < len && s[i] != 0) {
		const unsigned char lead = s[i];
		if (lead < 0x80) {
			append_code_point(lead);
			i++;
			continue;
		}
		int extra = 0;
		char32_t cp = 0;
		// These bounds hold for the first continuation byte; later ones may be 80 to bf. e0 needs
		// at least a0 and f0 at least 90, because less would be overlong.
		unsigned char low = 0x80, high = 0xbf;
		if (lead >= 0xc0 && lead <= 0xdf) {
			extra = 1;
			cp = lead & 0x1f;
		} else if (lead >= 0xe0 && lead <= 0xef) {
			extra = 2;
			cp = lead & 0x0f;
			low = lead == 0xe0 ? 0xa0 : 0x80;
			high = lead == 0xed ? 0x9f : 0xbf;
		} else if (lead >= 0xf0 && lead <= 0xf4) {
			extra = 3;
			cp = lead & 0x07;
			low = lead == 0xf0 ? 0x90 : 0x80;
			high = lead == 0xf4 ? 0x8f : 0xbf;
		} else {
			internal::record_engine_message(replaced + "Invalid UTF-8 leading byte (" + hex(lead) + ")");
			append_code_point(REPLACEMENT_CHAR);
			failed = true;
			i++;
			continue;
		}
		int64_t next = -1; // where reading goes on after a failure
		for (int taken = 0; taken < extra; taken++) {
			const int64_t at = i + 1 + taken;
			if (at >= len || s[at] == 0) {
				internal::record_engine_message(replaced + "Missing " + bytes(i, at) + " UTF-8 continuation byte");
				// The bytes already taken are read again as lead bytes: e2 82 at the end of the
				// text gives two replacement characters.
				next = i + 1;
				break;
			}
			if (s[at] < (taken == 0 ? low : 0x80) || s[at] > (taken == 0 ? high : 0xbf)) {
				unicode_error("Byte " + hex(s[at]) + " is not a correct continuation byte after " + bytes(i, at));
				next = at;
				break;
			}
			// Each continuation byte adds six bits: e2 82 ac goes 0x2, 0x82, 0x20ac.
			cp = (cp << 6) | (s[at] & 0x3f);
		}
		// Leads c0 and c1 can encode just values below 0x80, which fit in one byte. Tested after
		// the loop, so a bad or missing second byte is reported as such instead.
		if (next < 0 && lead < 0xc2) {
			unicode_error("Overlong encoding (" + bytes(i, i + 2) + ")");
			next = i + 1;
		}
		if (next >= 0) {
			append_code_point(REPLACEMENT_CHAR);
			failed = true;
			i = next;
			continue;
		}
		append_code_point(cp);
		i += 1 + extra;
	}
	return failed ? ERR_INVALID_DATA : OK;
}

// Splits a code point into groups of six bits, the top group sharing its byte with the length
// mark: 0x20ac gives e2 82 ac. For an empty string the CharString is returned without being
// resized.
CharString String::utf8() const {
	std::string out;
	for (int64_t i = 0; i < length(); i++) {
		const char32_t c = _data[size_t(i)];
		if (c < 0x80) {
			out += char(c);
		} else if (c < 0x800) {
			out += char(0xc0 | (c >> 6));
			out += char(0x80 | (c & 0x3f));
		} else if (c < 0x10000) {
			out += char(0xe0 | (c >> 12));
			out += char(0x80 | ((c >> 6) & 0x3f));
			out += char(0x80 | (c & 0x3f));
		} else {
			out += char(0xf0 | (c >> 18));
			out += char(0x80 | ((c >> 12) & 0x3f));
			out += char(0x80 | ((c >> 6) & 0x3f));
			out += char(0x80 | (c & 0x3f));
		}
	}
	CharString cs;
	if (!out.empty()) {
		cs.resize(int64_t(out.size()) + 1);
		std::copy(out.begin(), out.end(), cs.ptrw());
		cs.ptrw()[out.size()] = 0;
	}
	return cs;
}

CharString String::ascii() const {
	CharString cs;
	if (is_empty()) {
		return cs;
	}
	cs.resize(length() + 1);
	for (int64_t i = 0; i < length(); i++) {
		const char32_t c = _data[size_t(i)];
		// Latin-1 ends at 0xff; a character above it becomes a space, so the result keeps one byte
		// per character.
		if (c > 0xff) {
			unicode_error("Invalid unicode codepoint (" + hex(c) + "), cannot represent as ASCII/Latin-1");
			cs.ptrw()[i] = 0x20;
		} else {
			cs.ptrw()[i] = char(c);
		}
	}
	cs.ptrw()[length()] = 0;
	return cs;
}

int64_t String::length() const { return _data.empty() ? 0 : int64_t(_data.size()) - 1; }

bool String::is_empty() const { return length() == 0; }

String String::to_lower() const {
	String s = *this;
	for (int64_t i = 0; i < s.length(); i++) {
		char32_t &c = s._data[size_t(i)];
		// ASCII and Latin-1 capitals (U+00D7 is the multiplication sign).
		if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7)) {
			c += 0x20;
		}
	}
	return s;
}

String String::replace(const String &p_what, const String &p_forwhat) const {
	if (p_what.is_empty()) {
		return *this;
	}
	String out;
	const int64_t n = length();
	const int64_t w = p_what.length();
	int64_t i = 0;
	while (i < n) {
		// Compares without the terminator of p_what. After a match the search goes on behind it
		// and does not look at the inserted text: replacing "aa" by "b" in "aaa" gives "ba".
		if (i + w <= n && std::equal(p_what._data.begin(), p_what._data.end() - 1, _data.begin() + i)) {
			out += p_forwhat;
			i += w;
		} else {
			out += _data[size_t(i)];
			i++;
		}
	}
	return out;
}

String String::validate_node_name() const {
	String s = *this;
	for (int64_t i = 0; i < s.length(); i++) {
		char32_t &c = s._data[size_t(i)];
		if (c == '.' || c == ':' || c == '@' || c == '/' || c == '"' || c == '%') {
			c = '_';
		}
	}
	return s;
}

String String::num_int64(int64_t p_number, int64_t p_base, bool p_capitalize_hex) {
	if (p_base < 2 || p_base > 36) {
		internal::record_engine_message("Condition \"base < 2 || base > 36\" is true. Returning: \"\"");
		return String();
	}
	const bool negative = p_number < 0;
	// Negating in unsigned arithmetic also handles the smallest int64_t, whose magnitude of 2^63
	// does not fit the signed type.
	uint64_t n = negative ? uint64_t(0) - uint64_t(p_number) : uint64_t(p_number);
	std::string digits;
	// Digits come out lowest first and are reversed below, with the sign added last: -255 in base
	// 16 collects "ff-" and becomes "-ff". The body runs at least once, so 0 gives "0".
	do {
		const int d = int(n % uint64_t(p_base));
		digits += char(d < 10 ? '0' + d : (p_capitalize_hex ? 'A' : 'a') + d - 10);
		n /= uint64_t(p_base);
	} while (n);
	if (negative) {
		digits += '-';
	}
	std::reverse(digits.begin(), digits.end());
	return String(digits.c_str());
}

String String::num(double p_number, int64_t p_decimals) {
	if (std::isnan(p_number)) {
		return "nan";
	}
	if (std::isinf(p_number)) {
		return std::signbit(p_number) ? "-inf" : "inf";
	}
	if (p_decimals < 0) {
		// Fourteen significant digits in all, fewer decimals for large numbers.
		p_decimals = 14;
		const double abs_num = std::fabs(p_number);
		if (abs_num > 10) {
			p_decimals -= int64_t(std::floor(std::log10(abs_num)));
		}
	}
	// The cap keeps the text within buf: the largest double has 309 digits before the point, which
	// with sign, point, 32 decimals and the NUL makes 344 characters.
	p_decimals = std::min<int64_t>(p_decimals, 32);
	// As in the engine, a precision still negative (a number of more than fifteen digits) is
	// no precision at all: printf's six decimals.
	char buf[400];
	std::snprintf(buf, sizeof(buf), "%.*f", p_decimals < 0 ? 6 : int(p_decimals), p_number);
	std::string s = buf;
	// Trailing zeros go, but one stays behind the point.
	if (s.find('.') != std::string::npos) {
		while (s.back() == '0' && s[s.size() - 2] != '.') {
			s.pop_back();
		}
	}
	return String(s.c_str());
}

// p_size counts the terminator: 4 makes room for three characters. Nothing is written at the end
// here, so after shrinking the caller has to put the 0 into the last cell.
Error String::resize(int64_t p_size) {
	if (p_size < 0) {
		return ERR_INVALID_PARAMETER;
	}
	_data.resize(size_t(p_size));
	return OK;
}

const char32_t &String::operator[](int64_t p_index) const {
	static const char32_t zero = 0;
	// Index length() reads as 0 even when the string has no buffer, so a loop may look one past
	// the last character.
	if (p_index == length()) {
		return zero;
	}
	if (p_index < 0 || p_index > length()) {
		internal::fatal_index_error(p_index, length());
	}
	return _data[size_t(p_index)];
}

char32_t &String::operator[](int64_t p_index) {
	if (p_index < 0 || p_index >= int64_t(_data.size())) {
		internal::fatal_index_error(p_index, length());
	}
	return _data[size_t(p_index)];
}

// Not null even for a string without a buffer, which yields a pointer to a static 0; the
// comparison operators rely on this. ptrw returns null in that case.
const char32_t *String::ptr() const {
	static const char32_t empty = 0;
	return _data.empty() ? &empty : _data.data();
}

char32_t *String::ptrw() { return _data.empty() ? nullptr : _data.data(); }

String String::operator+(const String &p_other) const {
	String s = *this;
	s += p_other;
	return s;
}

String String::operator+(const char *p_str) {
	String s = *this;
	s += p_str;
	return s;
}

String String::operator+(char32_t p_char) {
	String s = *this;
	s += p_char;
	return s;
}

String &String::operator+=(const String &p_str) {
	// Without this return, an empty p_str that has no buffer would take away the terminator below
	// and put none back.
	if (p_str.is_empty()) {
		return *this;
	}
	if (_data.empty()) {
		_data = p_str._data;
		return *this;
	}
	_data.pop_back();
	_data.insert(_data.end(), p_str._data.begin(), p_str._data.end());
	return *this;
}

String &String::operator+=(const char *p_str) {
	append_latin1(p_str);
	return *this;
}

String &String::operator+=(char32_t p_char) {
	append_code_point(p_char);
	return *this;
}

bool String::operator==(const String &p_other) const {
	return length() == p_other.length() && std::equal(ptr(), ptr() + length(), p_other.ptr());
}

bool String::operator==(const char *p_str) const { return *this == String(p_str); }
bool String::operator==(const StringName &p_other) const { return *this == String(p_other); }
bool String::operator!=(const String &p_other) const { return !(*this == p_other); }
bool String::operator!=(const char *p_str) const { return !(*this == p_str); }
bool String::operator!=(const StringName &p_other) const { return !(*this == p_other); }

// Orders by code point, not by alphabet: "Z" comes before "a", and a prefix before the longer
// string.
bool String::operator<(const String &p_other) const {
	return std::lexicographical_compare(ptr(), ptr() + length(), p_other.ptr(), p_other.ptr() + p_other.length());
}

String operator+(const char *p_chr, const String &p_str) { return String(p_chr) + p_str; }
bool operator==(const char *p_chr, const String &p_str) { return p_str == p_chr; }
bool operator!=(const char *p_chr, const String &p_str) { return p_str != p_chr; }

} // namespace godot
