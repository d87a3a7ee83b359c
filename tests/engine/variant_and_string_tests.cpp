/*
 * Pins how the engine's value types behave: Variant conversion, string decoding, printed text,
 * containers and rotations. The five fixture names are aliases of one fixture, which empties the
 * logs before each test, so a check on the engine messages sees only what that test caused. Many
 * cases sit in tables that a loop walks, with the expected result beside the input. Within a test
 * the messages pile up, so a check that the log is empty has to come before the calls that are
 * meant to write to it.
 */
#include "standin_test.hpp"

#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <cmath>
#include <limits>
#include <vector>

using namespace godot;

namespace {

using VariantTests = StandinTest;
using StringTests = StandinTest;
using PrintTests = StandinTest;
using ContainerTests = StandinTest;
using MathTests = StandinTest;

// Copies by length(), so the terminator is left out, and as uint8_t, so that 0xE9 compares as 233
// even where char is signed.
std::vector<uint8_t> bytes(const CharString &p_cs) {
	return std::vector<uint8_t>(p_cs.get_data(), p_cs.get_data() + p_cs.length());
}

// Compares strings by number, which shows characters such as 0xFFFD or 5 that are hard to tell
// apart in printed text.
std::vector<char32_t> code_points(const String &p_s) { return std::vector<char32_t>(p_s.ptr(), p_s.ptr() + p_s.length()); }

} // namespace

TEST_F(VariantTests, ConstructorsGiveTheEngineTypes) {
	const struct {
		Variant value;
		Variant::Type type;
		// The number is checked apart from the enumerator: if the enum shifted, a value and its
		// named type would still agree, but this column would fail.
		int number;
	} cases[] = {
		{ Variant(), Variant::NIL, 0 },
		{ Variant(nullptr), Variant::NIL, 0 },
		{ Variant(Variant::NIL), Variant::INT, 2 }, // no constructor from Type: the enum is an int
		{ Variant(true), Variant::BOOL, 1 },
		{ Variant(uint8_t(7)), Variant::INT, 2 },
		{ Variant(std::numeric_limits<uint64_t>::max()), Variant::INT, 2 },
		{ Variant(0.5f), Variant::FLOAT, 3 },
		{ Variant("a"), Variant::STRING, 4 },
		{ Variant(StringName("a")), Variant::STRING_NAME, 21 },
		{ Variant(NodePath("a:b")), Variant::NODE_PATH, 22 },
		{ Variant(Vector2i(1, 2)), Variant::VECTOR2I, 6 },
		{ Variant(Vector3()), Variant::VECTOR3, 9 },
		{ Variant(Quaternion()), Variant::QUATERNION, 15 },
		{ Variant(AABB()), Variant::AABB, 16 },
		{ Variant(Basis()), Variant::BASIS, 17 },
		{ Variant(Transform3D()), Variant::TRANSFORM3D, 18 },
		{ Variant(Color()), Variant::COLOR, 20 },
		{ Variant(static_cast<Object *>(nullptr)), Variant::OBJECT, 24 },
		{ Variant(Dictionary()), Variant::DICTIONARY, 27 },
		{ Variant(Array()), Variant::ARRAY, 28 },
		{ Variant(PackedByteArray()), Variant::PACKED_BYTE_ARRAY, 29 },
		{ Variant(PackedInt32Array()), Variant::PACKED_INT32_ARRAY, 30 },
		{ Variant(PackedFloat32Array()), Variant::PACKED_FLOAT32_ARRAY, 32 },
		{ Variant(PackedStringArray()), Variant::PACKED_STRING_ARRAY, 34 },
		{ Variant(PackedVector2Array()), Variant::PACKED_VECTOR2_ARRAY, 35 },
		{ Variant(PackedVector3Array()), Variant::PACKED_VECTOR3_ARRAY, 36 },
		{ Variant(PackedColorArray()), Variant::PACKED_COLOR_ARRAY, 37 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.value.get_type(), c.type) << standin::to_utf8(c.value.stringify());
		EXPECT_EQ(int(c.type), c.number);
	}
	// One past the last type, so a type added or removed is noticed even if no row above uses it.
	EXPECT_EQ(int(Variant::VARIANT_MAX), 39);
	// An integer Variant reads back as signed 64-bit: the largest uint64_t has all bits set, which
	// is -1.
	EXPECT_EQ(int64_t(Variant(std::numeric_limits<uint64_t>::max())), -1);
}

// INT and FLOAT never meet here even when the numbers agree, nor do String and StringName. Arrays
// compare by content: the two made here are separate objects with equal elements.
TEST_F(VariantTests, EqualityNeedsTheSameType) {
	EXPECT_TRUE(Variant(1) == Variant(int64_t(1)));
	EXPECT_FALSE(Variant(1) == Variant(1.0));
	EXPECT_FALSE(Variant("a") == Variant(StringName("a")));
	EXPECT_TRUE(Variant(Array::make(1, "x")) == Variant(Array::make(1, "x")));
	EXPECT_FALSE(Variant() == Variant(0));
}

TEST_F(VariantTests, ConversionsFollowTheEngine) {
	// Values read from Godot 4.6 through packed arrays built from a generic array.
	const struct {
		Variant value;
		int64_t as_int;
		double as_float;
	} numbers[] = {
		{ "12", 12, 12.0 }, { "0x10", 10, 0.0 }, { " 7", 7, 7.0 }, { "3.9", 3, 3.9 }, { "1e3", 13, 1000.0 },
		{ "abc", 0, 0.0 }, { "-4", -4, -4.0 }, { 3.7, 3, 3.7 }, { -3.7, -3, -3.7 }, { true, 1, 1.0 },
		{ Variant(), 0, 0.0 }, { Vector2(1, 1), 0, 0.0 }, { "-1.5e2x", -1, -150.0 }, { ".5", 0, 0.5 }, { "1,5", 15, 1.0 },
		{ "inf", 0, 0.0 }, { "--4", 4, 0.0 }, { "0-4", -4, 0.0 },
	};
	// Integer and float parsing of text differ. The integer reader stops at a dot but skips other
	// characters: "1e3" gives 13, "1,5" gives 15 and "0x10" gives 10. A minus sign flips the
	// result wherever it stands, so "--4" is 4 and "0-4" is -4. The float reader takes the longest
	// number at the start: 1000, 1 and 0 for the first three.
	for (const auto &c : numbers) {
		EXPECT_EQ(int64_t(c.value), c.as_int) << standin::to_utf8(c.value.stringify());
		EXPECT_DOUBLE_EQ(double(c.value), c.as_float) << standin::to_utf8(c.value.stringify());
	}
	// Narrowing keeps the low bits instead of clamping: 300 - 256 = 44, -1 becomes 255, and
	// 2147483648, one past the int32_t maximum, wraps to the minimum.
	EXPECT_EQ(uint8_t(Variant(300)), 44);
	EXPECT_EQ(uint8_t(Variant(-1)), 255);
	EXPECT_EQ(int32_t(Variant(int64_t(2147483648))), INT32_MIN);
	EXPECT_EQ(Vector3(Variant(Vector2(1, 2))), Vector3(1, 2, 0));
	EXPECT_EQ(String(Variant(Array::make(1, "x"))), String("[1, \"x\"]"));
	// Must stay ahead of the next conversions, which do log. It shows that even unparsable text
	// such as "abc" turns into 0 silently.
	EXPECT_TRUE(standin::engine_messages().empty());
	// Text beyond 64 bits clamps to the nearest limit and logs, unlike the narrowing casts above,
	// which wrap.
	EXPECT_EQ(int64_t(Variant("99999999999999999999")), INT64_MAX);
	EXPECT_TRUE(logged("Cannot represent 99999999999999999999 as a 64-bit signed integer, since the value is too large."));
	EXPECT_EQ(int64_t(Variant("-99999999999999999999")), INT64_MIN);
	EXPECT_TRUE(logged("Cannot represent -99999999999999999999 as a 64-bit signed integer, since the value is too small."));
	// The exact minimum: its magnitude is one more than INT64_MAX, so a parser that built the
	// positive number first and then negated it would overflow.
	EXPECT_EQ(int64_t(Variant("-9223372036854775808")), INT64_MIN);
}

TEST_F(VariantTests, HoldsARefCountedObjectAliveAndForgetsAFreedOne) {
	// Objects may already be alive when the test starts, so the checks compare with this count and
	// not with zero.
	size_t before = standin::live_object_count();
	Variant held;
	{
		Ref<Resource> r;
		r.instantiate();
		// The Variant takes its own reference, so the resource outlives r, which is released at
		// the closing brace.
		held = r;
	}
	EXPECT_EQ(standin::live_object_count(), before + 1);
	Ref<Resource> back = held;
	ASSERT_TRUE(back.is_valid());
	// Two owners: held and back.
	EXPECT_EQ(back->get_reference_count(), 2);
	// Both owners have to let go before the count can return to its start; with back still set,
	// clearing held would free nothing.
	back.unref();
	held = Variant();
	EXPECT_EQ(standin::live_object_count(), before);

	// A plain Object has no reference count, so the Variant does not keep it alive and memdelete
	// frees it while v still refers to it.
	Object *plain = memnew(Object);
	const Variant v = plain;
	EXPECT_EQ(v.get_validated_object(), plain);
	memdelete(plain);
	EXPECT_EQ(v.get_validated_object(), nullptr);
	// Copied after the object is gone: the copy has to report null as well, and not bring back the
	// old pointer.
	const Variant copy = v;
	EXPECT_EQ(copy.get_validated_object(), nullptr);
	EXPECT_EQ(standin::to_utf8(v.stringify()), "<Freed Object>");
}

TEST_F(StringTests, CharPointerIsLatin1AndUtf8IsExplicit) {
	// The last two bytes would be one character in UTF-8. The char constructor maps each byte to
	// one code point, so they stay two.
	const char raw[] = { 0x41, char(0xE9), 0x42, char(0xC3), char(0xA9), 0 };
	const String latin1(raw);
	EXPECT_EQ(code_points(latin1), (std::vector<char32_t>{ 0x41, 0xE9, 0x42, 0xC3, 0xA9 }));
	// Each code point above 0x7F takes two bytes here: 0xE9 becomes C3 A9, 0xC3 becomes C3 83 and
	// 0xA9 becomes C2 A9.
	EXPECT_EQ(bytes(latin1.utf8()), (std::vector<uint8_t>{ 0x41, 0xC3, 0xA9, 0x42, 0xC3, 0x83, 0xC2, 0xA9 }));
	EXPECT_EQ(bytes(latin1.ascii()), (std::vector<uint8_t>{ 0x41, 0xE9, 0x42, 0xC3, 0xA9 }));

	EXPECT_EQ(code_points(String::utf8("\xE2\x82\xAC\xC3\xA9")), (std::vector<char32_t>{ 0x20AC, 0xE9 }));
	EXPECT_TRUE(standin::engine_messages().empty());

	// U+20AC does not fit in one byte. It is replaced by a space, 0x20, and not cut to its low
	// byte 0xAC.
	EXPECT_EQ(bytes(String::utf8("\xE2\x82\xAC").ascii()), (std::vector<uint8_t>{ 0x20 }));
	EXPECT_TRUE(logged("Unicode parsing error: Invalid unicode codepoint (20ac), cannot represent as ASCII/Latin-1"));
}

TEST_F(StringTests, Utf8DecodingReplacesBadBytesAndStopsAtNul) {
	// The literal is split because a hex escape takes every hex digit that follows, and B is one.
	// E9 announces a three-byte sequence that 0x42 cannot continue, so E9 alone is replaced and B
	// is kept.
	EXPECT_EQ(code_points(String::utf8("A\xE9" "B")), (std::vector<char32_t>{ 'A', 0xFFFD, 'B' }));
	EXPECT_TRUE(logged("Unicode parsing error: Byte 42 is not a correct continuation byte after e9"));

	const char with_nul[] = { 'a', 'b', 0, 'c' };
	// The given length is only an upper limit: decoding ends at the NUL in third place, so c is
	// never read.
	EXPECT_EQ(String::utf8(with_nul, 4).length(), 2);

	// Read from Godot 4.6 through PackedByteArray.get_string_from_utf8.
	const std::string E = "Unicode parsing error: ";
	// Two prefixes are in use: a wrong continuation byte or an overlong form gets E, while a bad
	// leading byte or input that ends too early gets R.
	const std::string R = "Unicode parsing error, some characters were replaced with \xEF\xBF\xBD (U+FFFD): ";
	const struct {
		const char *bytes;
		// The number of replacements depends on where decoding resumes. E2 82 followed by A gives
		// one for both bytes, but E2 82 at the end of the input gives two, as 82 is then tried
		// again as a leading byte.
		std::vector<char32_t> points;
		std::vector<std::string> messages;
	} cases[] = {
		{ "\xFF", { 0xFFFD }, { R + "Invalid UTF-8 leading byte (ff)" } },
		{ "\xC0\x80", { 0xFFFD, 0xFFFD }, { E + "Overlong encoding (c0 80)", R + "Invalid UTF-8 leading byte (80)" } },
		{ "\xC0" "A", { 0xFFFD, 'A' }, { E + "Byte 41 is not a correct continuation byte after c0" } },
		{ "\xED\xA0\x80", { 0xFFFD, 0xFFFD, 0xFFFD }, { E + "Byte a0 is not a correct continuation byte after ed", R + "Invalid UTF-8 leading byte (a0)", R + "Invalid UTF-8 leading byte (80)" } },
		{ "A\xE2\x82", { 'A', 0xFFFD, 0xFFFD }, { R + "Missing e2 82 UTF-8 continuation byte", R + "Invalid UTF-8 leading byte (82)" } },
		{ "\xE2\x82" "A", { 0xFFFD, 'A' }, { E + "Byte 41 is not a correct continuation byte after e2 82" } },
		{ "\xF0\x90\x80" "A", { 0xFFFD, 'A' }, { E + "Byte 41 is not a correct continuation byte after f0 90 80" } },
		{ "\xF4\x90\x80\x80", { 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD }, { E + "Byte 90 is not a correct continuation byte after f4", R + "Invalid UTF-8 leading byte (90)", R + "Invalid UTF-8 leading byte (80)", R + "Invalid UTF-8 leading byte (80)" } },
		{ "\xC2", { 0xFFFD }, { R + "Missing c2 UTF-8 continuation byte" } },
		{ "\xF0\x9F\x98\x80", { 0x1F600 }, {} },
	};
	for (const auto &c : cases) {
		// The whole message list is compared for each case, so what earlier cases logged has to go
		// first.
		standin::clear_engine_messages();
		EXPECT_EQ(code_points(String::utf8(c.bytes)), c.points) << c.bytes;
		EXPECT_EQ(standin::engine_messages(), c.messages) << c.bytes;
	}

	String s;
	// Unlike String::utf8, parse_utf8 returns a status. The second call reuses the same string to
	// show that an earlier error does not stick.
	EXPECT_EQ(s.parse_utf8("\xFF"), ERR_INVALID_DATA);
	EXPECT_EQ(s.parse_utf8("ok"), OK);
	EXPECT_EQ(PackedByteArray({ 'h', 0xE9, 0, 'x' }).get_string_from_ascii(), String("h\xE9"));
}

TEST_F(StringTests, EditingAndComparing) {
	EXPECT_EQ(String::utf8("ÀÉÎ Abc").to_lower(), String::utf8("àéî abc"));
	// Only . : @ / " and % turn into underscores; the space, brackets and comma stay.
	EXPECT_EQ(String("a.b:c@d/e\"f%g [,]").validate_node_name(), String("a_b_c_d_e_f_g [,]"));
	EXPECT_EQ(String("aXbXc").replace("X", "--"), String("a--b--c"));
	EXPECT_EQ(code_points(String("a") + 5), (std::vector<char32_t>{ 'a', 5 })); // a character code, not "5"
	EXPECT_EQ("x" + String("y"), String("xy"));
	EXPECT_TRUE("xy" == String("xy"));
	EXPECT_EQ(String::num_int64(255, 16), String("ff"));
	EXPECT_EQ(String::num_int64(255, 16, true), String("FF"));
	EXPECT_EQ(String::num_int64(-42), String("-42"));

	String appended;
	// NUL would end the string, so U+FFFD is appended in its place and a message logged.
	appended += char32_t(0);
	EXPECT_EQ(code_points(appended), (std::vector<char32_t>{ 0xFFFD }));
	EXPECT_TRUE(logged("Unexpected NUL character"));

	String sized;
	// resize counts the terminator: three slots hold two characters and the closing 0, which has
	// to be written by hand.
	sized.resize(3);
	sized.ptrw()[0] = 'o';
	sized.ptrw()[1] = 'k';
	sized.ptrw()[2] = 0;
	EXPECT_EQ(sized, String("ok"));
}

TEST_F(StringTests, NodePathSplitsNamesAndSubnames) {
	const NodePath p("Skeleton3D:bone1");
	EXPECT_EQ(p.get_name_count(), 1);
	EXPECT_EQ(p.get_subname_count(), 1);
	EXPECT_EQ(String(p.get_subname(0)), String("bone1"));
	// Slashes divide names and colons divide subnames: "..", "a" and "b", then "c" and "d".
	const NodePath q("../a/b:c:d");
	EXPECT_EQ(q.get_name_count(), 3);
	EXPECT_EQ(q.get_subname_count(), 2);
	EXPECT_EQ(String(q), String("../a/b:c:d"));
	EXPECT_TRUE(NodePath().is_empty());
	// An index past the end yields an empty name and one message; the list below checks both
	// messages and their order.
	EXPECT_TRUE(q.get_name(5) == StringName());
	EXPECT_TRUE(q.get_subname(3) == StringName());
	EXPECT_EQ(standin::engine_messages(), (std::vector<std::string>{
			"Index p_idx = 5 is out of bounds (data->path.size() = 3).",
			"Index p_idx = 3 is out of bounds (data->subpath.size() = 2).",
	}));
}

TEST_F(PrintTests, ArgumentsJoinWithoutSeparatorInEngineFormats) {
	const struct {
		Variant value;
		// A float widened to double shows its error, so 0.1f prints 0.10000000149012, while vector
		// components are printed at float precision: 0.3f gives 0.3, and 1e-7f gives 0.0. Strings
		// inside an array are quoted, and a StringName also gets an ampersand.
		const char *text;
	} cases[] = {
		{ 3, "3" },
		{ 2.5, "2.5" },
		{ 1.0, "1.0" },
		{ 0.1f, "0.10000000149012" },
		{ 1.0 / 3.0, "0.33333333333333" },
		{ 1e-5, "0.00001" },
		{ std::numeric_limits<uint64_t>::max(), "-1" },
		{ true, "true" },
		{ Variant(), "<null>" },
		{ Vector3(1, 2, 3), "(1.0, 2.0, 3.0)" },
		{ Vector2i(1, 2), "(1, 2)" },
		{ Color(1, 0, 0), "(1.0, 0.0, 0.0, 1.0)" },
		{ Quaternion(), "(0, 0, 0, 1)" },
		{ Array::make(1, 2), "[1, 2]" },
		{ Array::make("s", StringName("n")), "[\"s\", &\"n\"]" },
		{ Dictionary(), "{  }" },
		{ -0.0, "0.0" },
		{ 0.1 + 0.2, "0.3" },
		{ 1e-7, "0.0000001" },
		{ 1.0 / 3 * 1e10, "3333333333.33333" },
		{ 1e20, "100000000000000000000.0" },
		{ -std::numeric_limits<double>::infinity(), "-inf" },
		{ std::nan(""), "nan" },
		{ 5e-324, "0.0" },
		{ 2.5e-5, "0.000025" },
		{ 1234567.891, "1234567.891" },
		{ Vector3(-0.0f, 1e-7f, 123.456f), "(0.0, 0.0, 123.456)" },
		{ Vector2(1e20f, 0.3f), "(100000002004087734272.0, 0.3)" },
		{ Color(1e-7f, 0.5f, 2, 1), "(0.0, 0.5, 2.0, 1.0)" },
		{ Quaternion(0.5f, 1e-7f, 0, 1), "(0.5, 0.0, 0, 1)" },
		{ Variant(static_cast<const Object *>(nullptr)), "<Object#null>" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(standin::to_utf8(UtilityFunctions::str(c.value)), c.text);
	}
	// String::num as the engine writes it (read from Godot 4.6).
	const struct {
		double value;
		// With -1 the function chooses the decimals itself. A given count is a maximum, so 2.0
		// with three stays "2.0". String::num keeps the sign of -0.0, which str above drops.
		int64_t decimals;
		const char *text;
	} numbers[] = {
		{ 1e-7, 6, "0.0" }, { 2.0, 3, "2.0" }, { 5.0, -1, "5.0" }, { 2.5, 0, "2" }, { 0.25, 1, "0.2" }, { -0.0, -1, "-0.0" },
		{ 1e20, -1, "100000000000000000000.0" }, { 123456789012345.6, -1, "123456789012346" },
		{ 1234567890123456.7, -1, "1234567890123456.75" }, { 0.1 + 0.2, -1, "0.3" },
	};
	for (const auto &c : numbers) {
		EXPECT_EQ(standin::to_utf8(String::num(c.value, c.decimals)), c.text) << c.text;
	}
	// A resource prints its name (when it has one) and its path before the object.
	Ref<Resource> r;
	r.instantiate();
	// The id changes from run to run, so the expected text is built from it.
	const std::string id = std::to_string(r->get_instance_id());
	EXPECT_EQ(standin::to_utf8(UtilityFunctions::str(r)), "():<Resource#" + id + ">");
	r->set_name("nm");
	EXPECT_EQ(standin::to_utf8(UtilityFunctions::str(r)), "nm ():<Resource#" + id + ">");
	Dictionary d;
	d["k"] = 1;
	UtilityFunctions::print("a", 1, d);
	UtilityFunctions::printerr("e", 2.0);
	UtilityFunctions::prints("x", "y");
	UtilityFunctions::printt("x", "y");
	const auto &lines = standin::log_lines();
	// Stops the test if a line is missing, since the checks below index up to 3. Exactly four also
	// shows that str writes nothing to the log.
	ASSERT_EQ(lines.size(), 4u);
	EXPECT_EQ(lines[0].text, "a1{ \"k\": 1 }");
	EXPECT_FALSE(lines[0].error);
	EXPECT_EQ(lines[1].text, "e2.0");
	EXPECT_TRUE(lines[1].error);
	EXPECT_EQ(lines[2].text, "x y");
	EXPECT_EQ(lines[3].text, "x\ty");
}

TEST_F(ContainerTests, DictionaryKeepsInsertionOrder) {
	Dictionary d;
	d["b"] = 1;
	d["a"] = 2;
	d[3] = 3;
	d["b"] = 4; // keeps its place
	EXPECT_EQ(d.keys(), Array::make("b", "a", 3));
	EXPECT_TRUE(d.erase("b"));
	d["b"] = 5; // back at the end
	EXPECT_EQ(d.keys(), Array::make("a", 3, "b"));
	EXPECT_EQ(d.values(), Array::make(2, 3, 5));
	// Reading a missing key with a default does not insert it: the size checked below is still 3.
	EXPECT_EQ(int64_t(d.get("missing", -1)), -1);
	EXPECT_FALSE(d.has(3.0)); // 3 and 3.0 are different keys
	// A String and a StringName of one text are one key, which keeps its first form; NaN keys meet.
	d[StringName("a")] = 6;
	EXPECT_EQ(d.size(), 3);
	EXPECT_EQ(d.keys()[0].get_type(), Variant::STRING);
	EXPECT_EQ(int64_t(d["a"]), 6);
	d[std::nan("")] = 1;
	// NaN is not equal to itself, yet the second write finds the first key, so the size grows by
	// one, from 3 to 4.
	d[std::nan("")] = 2;
	EXPECT_EQ(d.size(), 4);
	EXPECT_TRUE(d.erase(StringName("b")));
	// Copying a Dictionary shares its contents, so the key added through one handle shows in the
	// other.
	Dictionary shared = d;
	shared["new"] = true;
	EXPECT_TRUE(d.has("new"));
}

TEST_F(ContainerTests, ResizeFillsAndPushBackReportsFailureAsFalse) {
	PackedInt32Array p = { 1, 2, 3 };
	// An ordinary append returns false, so the result cannot be read as a success flag.
	EXPECT_FALSE(p.push_back(4));
	// Shrinking to 1 and growing back to 3 must give zeros, not the old 2 and 3.
	EXPECT_EQ(p.resize(1), 0);
	EXPECT_EQ(p.resize(3), 0);
	EXPECT_EQ(p[1], 0);
	EXPECT_EQ(p[2], 0);
	EXPECT_EQ(Array(p), Array::make(1, 0, 0));

	Array a = { 1, "x" };
	a.resize(3);
	EXPECT_EQ(a[2].get_type(), Variant::NIL);
	Array shared = a;
	shared[0] = 9;
	EXPECT_EQ(int64_t(a[0]), 9);

	// Little-endian bytes: 00 00 80 3F is 0x3F800000, the float 1.0.
	EXPECT_EQ(PackedByteArray({ 0, 0, 0x80, 0x3f }).decode_float(0), 1.0);
	// An index past the end gives the element type's default, 0 here and a null Variant for Array,
	// and logs the index with the size.
	EXPECT_EQ(p.get(7), 0);
	EXPECT_TRUE(Array::make(1, 2).get(5) == Variant());
	EXPECT_EQ(standin::engine_messages(), (std::vector<std::string>{
			"Index p_index = 7 is out of bounds (p_instance->size() = 3).",
			"Index p_index = 5 is out of bounds (p_instance->size() = 2).",
	}));
}

TEST_F(MathTests, QuaternionsAndBasesFollowTheEngine) {
	// A quaternion of length 2 without rotation still gives the identity: the conversion divides
	// the length out, so no scale gets into the basis.
	const Basis from_long = Basis(Quaternion(0, 0, 0, 2));
	EXPECT_EQ(from_long, Basis());

	const Quaternion quarter(Vector3(0, 1, 0), float(M_PI / 2));
	// A quarter turn about Y carries +X to -Z. The checks allow a tolerance because the angle is
	// rounded to float.
	const Vector3 turned = Basis(quarter).xform(Vector3(1, 0, 0));
	EXPECT_NEAR(turned.z, -1.0f, 1e-6f);
	const Quaternion back = Basis(quarter).get_quaternion();
	EXPECT_NEAR(back.y, quarter.y, 1e-6f);
	EXPECT_NEAR(back.w, quarter.w, 1e-6f);

	const Basis scaled = Basis(quarter).scaled(Vector3(2, 2, 2));
	// The basis carries a scale of 2, so get_quaternion refuses it, returning the identity with a
	// message. get_rotation_quaternion removes the scale first and finds the quarter turn again.
	EXPECT_EQ(scaled.get_quaternion(), Quaternion());
	EXPECT_TRUE(logged("must be normalized in order to be casted to a Quaternion"));
	EXPECT_NEAR(scaled.get_rotation_quaternion().y, quarter.y, 1e-6f);

	const Transform3D t(Basis(quarter).scaled(Vector3(1, 2, 3)), Vector3(4, 5, 6));
	// With unequal scales the transpose of the basis is not its inverse, so this round trip works
	// only if affine_inverse does a true matrix inversion.
	const Vector3 p = t.affine_inverse().xform(t.xform(Vector3(1, 2, 3)));
	EXPECT_NEAR(p.x, 1, 1e-5f);
	EXPECT_NEAR(p.y, 2, 1e-5f);
	EXPECT_NEAR(p.z, 3, 1e-5f);
	// A zero vector has no direction; it stays zero where dividing by its length would give NaN.
	EXPECT_EQ(Vector3().normalized(), Vector3());
}
