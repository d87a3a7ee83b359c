/*
 * Builds the printed form of a Variant. stringify() visits the stored alternative and picks a
 * formatter by its type at compile time; containers call element_text() for each item, which goes
 * back to stringify(), so nested values are handled by recursion. Strings stay bare at the top
 * level and are quoted inside containers. text_of() turns the result into UTF-8 for code that
 * works with std::string.
 */
#include "container_data.hpp"
#include "text.hpp"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cmath>
#include <type_traits>

namespace godot {

namespace {

// The range test must come first, since casting a double outside int64_t is undefined; 9.2e18 lies
// just below 2^63. NaN and infinity fail it and count as not whole.
bool is_whole(double p_num) { return std::fabs(p_num) < 9.2e18 && p_num == double(int64_t(p_num)); }

// A double: fourteen significant digits; a whole one keeps ".0" when asked to.
String num_real(double p_num, bool p_trailing) {
	if (is_whole(p_num)) {
		return String::num_int64(int64_t(p_num)) + (p_trailing ? ".0" : "");
	}
	return String::num(p_num);
}

// A single-precision component: six significant decimals.
String num_real(float p_num, bool p_trailing) {
	if (is_whole(p_num)) {
		return String::num_int64(int64_t(p_num)) + (p_trailing ? ".0" : "");
	}
	int64_t decimals = 6;
	const double abs_num = std::fabs(double(p_num));
	// Digits before the point use up the precision: for 123.456 the logarithm's floor is 2,
	// leaving 4 decimals.
	if (abs_num > 10) {
		decimals -= int64_t(std::floor(std::log10(abs_num)));
	}
	return String::num(double(p_num), decimals);
}

String text(const Vector2 &v) { return "(" + num_real(v.x, true) + ", " + num_real(v.y, true) + ")"; }
String text(const Vector2i &v) { return "(" + String::num_int64(v.x) + ", " + String::num_int64(v.y) + ")"; }
String text(const Vector3 &v) {
	return "(" + num_real(v.x, true) + ", " + num_real(v.y, true) + ", " + num_real(v.z, true) + ")";
}
String text(const Vector3i &v) {
	return "(" + String::num_int64(v.x) + ", " + String::num_int64(v.y) + ", " + String::num_int64(v.z) + ")";
}
// Quaternion components drop the ".0", so the identity prints as (0, 0, 0, 1), whereas a vector
// prints (0.0, 1.0).
String text(const Quaternion &q) {
	return "(" + num_real(q.x, false) + ", " + num_real(q.y, false) + ", " + num_real(q.z, false) + ", " + num_real(q.w, false) + ")";
}
String text(const Color &c) {
	return "(" + num_real(c.r, true) + ", " + num_real(c.g, true) + ", " + num_real(c.b, true) + ", " + num_real(c.a, true) + ")";
}
String text(const AABB &b) { return "[P: " + text(b.position) + ", S: " + text(b.size) + "]"; }
String text(const Basis &m) {
	// X, Y and Z are the columns of the matrix, while storage is by rows; transposing lets each
	// axis be read as one row.
	const Basis t = m.transposed();
	return "[X: " + text(t.rows[0]) + ", Y: " + text(t.rows[1]) + ", Z: " + text(t.rows[2]) + "]";
}
String text(const Transform3D &t) {
	const Basis c = t.basis.transposed();
	return "[X: " + text(c.rows[0]) + ", Y: " + text(c.rows[1]) + ", Z: " + text(c.rows[2]) + ", O: " + text(t.origin) + "]";
}

// Escapes the backslash along with the quote, so that text already containing \n as two characters
// stays distinct from a real line break.
String quoted(const String &p_s) {
	String out = "\"";
	for (int64_t i = 0; i < p_s.length(); i++) {
		const char32_t c = p_s[i];
		switch (c) {
			case '\\':
				out += "\\\\";
				break;
			case '"':
				out += "\\\"";
				break;
			case '\n':
				out += "\\n";
				break;
			case '\t':
				out += "\\t";
				break;
			case '\r':
				out += "\\r";
				break;
			default:
				out += c;
		}
	}
	return out + "\"";
}

// Inside containers, text values are quoted so that they cannot be mistaken for others.
String element_text(const Variant &p_v) {
	switch (p_v.get_type()) {
		case Variant::STRING:
			return quoted(p_v.stringify());
		case Variant::STRING_NAME:
			// The prefix tells the text types apart inside containers: a String prints as "a", a
			// StringName as &"a" and a NodePath as ^"a".
			return "&" + quoted(p_v.stringify());
		case Variant::NODE_PATH:
			return "^" + quoted(p_v.stringify());
		default:
			return p_v.stringify();
	}
}

template <typename T>
constexpr bool is_packed = std::is_same_v<T, PackedByteArray> || std::is_same_v<T, PackedInt32Array> ||
		std::is_same_v<T, PackedFloat32Array> || std::is_same_v<T, PackedStringArray> ||
		std::is_same_v<T, PackedVector2Array> || std::is_same_v<T, PackedVector3Array> || std::is_same_v<T, PackedColorArray>;

template <typename P>
String packed_text(const P &p_array) {
	String s = "[";
	for (int64_t i = 0; i < p_array.size(); i++) {
		// Wrapping each item in a Variant reuses the container rules, so packed strings are quoted
		// too.
		s += (i > 0 ? ", " : "") + element_text(Variant(p_array[i]));
	}
	return s + "]";
}

// Needs a live object, as it calls into it. A Node named Player with id 5 gives Player:<Node#5>,
// and an unnamed Resource with id 7 gives ():<Resource#7>.
String object_text(const Object *p_object) {
	String s = "<" + String(p_object->_get_class_name()) + "#" + String::num_int64(int64_t(p_object->get_instance_id())) + ">";
	if (const Node *n = Object::cast_to<Node>(p_object)) {
		if (!n->get_name().is_empty()) {
			s = String(n->get_name()) + ":" + s;
		}
	} else if (const Resource *r = Object::cast_to<Resource>(p_object)) {
		// A resource shows its name and its (here always empty) path before the object.
		s = (r->get_name().is_empty() ? String() : r->get_name() + " ") + "():" + s;
	}
	return s;
}

} // namespace

String Variant::stringify() const {
	return std::visit([this](const auto &v) -> String {
		using T = std::decay_t<decltype(v)>;
		if constexpr (std::is_same_v<T, std::monostate>) {
			return "<null>";
		} else if constexpr (std::is_same_v<T, bool>) {
			return v ? "true" : "false";
		} else if constexpr (std::is_same_v<T, int64_t>) {
			return String::num_int64(v);
		} else if constexpr (std::is_same_v<T, double>) {
			return num_real(v, true);
		} else if constexpr (std::is_same_v<T, String>) {
			return v;
		} else if constexpr (std::is_same_v<T, StringName> || std::is_same_v<T, NodePath>) {
			return String(v);
		} else if constexpr (std::is_same_v<T, internal::ObjectSlot>) {
			// A slot that never had an object is told apart from one whose object is gone; the
			// lookup by id must precede object_text(), which reads the object.
			if (!v.object()) {
				return "<Object#null>";
			}
			const Object *o = get_validated_object();
			return o ? object_text(o) : String("<Freed Object>");
		} else if constexpr (std::is_same_v<T, std::shared_ptr<internal::ArrayData>>) {
			String s = "[";
			for (size_t i = 0; i < v->items.size(); i++) {
				s += (i > 0 ? ", " : "") + element_text(v->items[i]);
			}
			return s + "]";
		} else if constexpr (std::is_same_v<T, std::shared_ptr<internal::DictionaryData>>) {
			// The padding is fixed, so an empty dictionary prints as braces with two spaces
			// between them.
			String s = "{ ";
			for (size_t i = 0; i < v->entries.size(); i++) {
				s += (i > 0 ? ", " : "") + element_text(v->entries[i].first) + ": " + element_text(v->entries[i].second);
			}
			return s + " }";
		} else if constexpr (is_packed<T>) {
			return packed_text(v);
		} else {
			// The remaining types are resolved by overload, so a new alternative in _data needs
			// its own text() or a branch above to compile.
			return text(v);
		}
	},
			_data);
}

} // namespace godot

namespace standin::detail {

std::string text_of(const godot::Variant &p_value) {
	const godot::CharString cs = p_value.stringify().utf8();
	// Passing the length keeps text after an embedded zero character, and the std::string owns its
	// bytes once cs is gone.
	return std::string(cs.get_data(), size_t(cs.length()));
}

} // namespace standin::detail
