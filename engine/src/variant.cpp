/*
 * Implements the tagged value that can hold any of the engine's types: constructors set a type tag
 * together with the matching alternative in _data, and conversion operators read it back through
 * get_if. A conversion the code does not support yields a default value instead of an error.
 * Objects are held in an ObjectSlot, which owns a reference for counted objects and remembers the
 * instance id, so that liveness can be looked up in ObjectDB before the object is touched. Arrays
 * and dictionaries are held by shared pointer, so copies of a Variant refer to the same container.
 */
#include "container_data.hpp"

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/engine_message.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <standin/inspect.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

namespace godot {

namespace internal {

// The id is read now, while the object is known to be alive, since it is what later lookups rely
// on. _counted becomes true only if the object is a RefCounted and reference() succeeded, so
// release() gives back exactly what was taken. A null object leaves the slot uncounted.
ObjectSlot::ObjectSlot(const Object *p_object) : _object(const_cast<Object *>(p_object)) {
	if (_object) {
		_id = _object->get_instance_id();
		RefCounted *rc = Object::cast_to<RefCounted>(_object);
		_counted = rc && rc->reference();
	}
}

// The object may be gone already (a freed Node); copy what is known about it without touching it.
ObjectSlot::ObjectSlot(const ObjectSlot &p_other) : _object(p_other._object), _id(p_other._id), _counted(p_other._counted) {
	// A counted slot keeps its object alive, so the pointer may be used here; an uncounted one may
	// be stale and is only copied.
	if (_counted) {
		static_cast<RefCounted *>(_object)->reference();
	}
}

ObjectSlot &ObjectSlot::operator=(const ObjectSlot &p_other) {
	if (this != &p_other) {
		// The new reference is taken before the old one is dropped. If both slots hold the same
		// object, or the old object keeps the new one alive, releasing first could delete what is
		// about to be stored.
		ObjectSlot copy(p_other);
		release();
		_object = copy._object;
		_id = copy._id;
		_counted = copy._counted;
		// The reference now belongs to this slot; without clearing the flag, the temporary's
		// destructor would give it back a second time.
		copy._counted = false;
	}
	return *this;
}

ObjectSlot::~ObjectSlot() { release(); }

void ObjectSlot::release() {
	if (_counted) {
		RefCounted *rc = static_cast<RefCounted *>(_object);
		// unreference() returns true when the last reference goes, and then this slot must delete
		// the object. Uncounted objects, such as nodes, are not deleted here.
		if (rc->unreference()) {
			memdelete(rc);
		}
	}
	// Resetting the fields makes a repeated release() do nothing.
	_counted = false;
	_object = nullptr;
	_id = 0;
}

} // namespace internal

Variant::Variant() {}
Variant::Variant(std::nullptr_t) {}
Variant::Variant(bool p_v) : _type(BOOL), _data(p_v) {}
Variant::Variant(int64_t p_v) : _type(INT), _data(p_v) {}
Variant::Variant(int32_t p_v) : Variant(int64_t(p_v)) {}
Variant::Variant(int16_t p_v) : Variant(int64_t(p_v)) {}
Variant::Variant(int8_t p_v) : Variant(int64_t(p_v)) {}
// Values above INT64_MAX wrap: UINT64_MAX is stored as -1, and the uint64_t conversion turns it
// back into UINT64_MAX.
Variant::Variant(uint64_t p_v) : Variant(int64_t(p_v)) {}
Variant::Variant(uint32_t p_v) : Variant(int64_t(p_v)) {}
Variant::Variant(uint16_t p_v) : Variant(int64_t(p_v)) {}
Variant::Variant(uint8_t p_v) : Variant(int64_t(p_v)) {}
Variant::Variant(double p_v) : _type(FLOAT), _data(p_v) {}
Variant::Variant(float p_v) : Variant(double(p_v)) {}
Variant::Variant(const String &p_v) : _type(STRING), _data(p_v) {}
Variant::Variant(const char *p_v) : Variant(String(p_v)) {}
Variant::Variant(const char16_t *p_v) : Variant(String(p_v)) {}
Variant::Variant(const char32_t *p_v) : Variant(String(p_v)) {}
Variant::Variant(const wchar_t *p_v) : Variant(String(p_v)) {}
Variant::Variant(const StringName &p_v) : _type(STRING_NAME), _data(p_v) {}
Variant::Variant(const NodePath &p_v) : _type(NODE_PATH), _data(p_v) {}
Variant::Variant(const Vector2 &p_v) : _type(VECTOR2), _data(p_v) {}
Variant::Variant(const Vector2i &p_v) : _type(VECTOR2I), _data(p_v) {}
Variant::Variant(const Vector3 &p_v) : _type(VECTOR3), _data(p_v) {}
Variant::Variant(const Vector3i &p_v) : _type(VECTOR3I), _data(p_v) {}
Variant::Variant(const Quaternion &p_v) : _type(QUATERNION), _data(p_v) {}
Variant::Variant(const ::godot::AABB &p_v) : _type(AABB), _data(p_v) {}
Variant::Variant(const Basis &p_v) : _type(BASIS), _data(p_v) {}
Variant::Variant(const Transform3D &p_v) : _type(TRANSFORM3D), _data(p_v) {}
Variant::Variant(const Color &p_v) : _type(COLOR), _data(p_v) {}
// A null pointer still gives a Variant of type OBJECT, not NIL, and therefore does not compare
// equal to Variant().
Variant::Variant(const Object *p_v) : _type(OBJECT), _data(internal::ObjectSlot(p_v)) {}
// Stores the container's data pointer rather than its entries, so a change made through the
// variant shows in the original dictionary. The Array constructor below does the same.
Variant::Variant(const Dictionary &p_v) : _type(DICTIONARY), _data(p_v._p) {}
Variant::Variant(const Array &p_v) : _type(ARRAY), _data(p_v._p) {}
Variant::Variant(const PackedByteArray &p_v) : _type(PACKED_BYTE_ARRAY), _data(p_v) {}
Variant::Variant(const PackedInt32Array &p_v) : _type(PACKED_INT32_ARRAY), _data(p_v) {}
Variant::Variant(const PackedFloat32Array &p_v) : _type(PACKED_FLOAT32_ARRAY), _data(p_v) {}
Variant::Variant(const PackedStringArray &p_v) : _type(PACKED_STRING_ARRAY), _data(p_v) {}
Variant::Variant(const PackedVector2Array &p_v) : _type(PACKED_VECTOR2_ARRAY), _data(p_v) {}
Variant::Variant(const PackedVector3Array &p_v) : _type(PACKED_VECTOR3_ARRAY), _data(p_v) {}
Variant::Variant(const PackedColorArray &p_v) : _type(PACKED_COLOR_ARRAY), _data(p_v) {}

namespace {

// The engine's reading of a string as an integer: the digits before the first '.', run
// together whatever stands between them ("1e3" is 13); a '-' before any digit other than 0
// turns the sign.
int64_t string_to_int(const String &p_text) {
	uint64_t value = 0;
	int64_t sign = 1;
	const uint64_t limit = uint64_t(INT64_MAX) / 10;
	for (int64_t i = 0; i < p_text.length() && p_text[i] != '.'; i++) {
		const char32_t c = p_text[i];
		if (c >= '0' && c <= '9') {
			// The test comes before the multiplication so that value cannot overflow. INT64_MAX
			// ends in 7 and the magnitude of INT64_MIN in 8, so at value == limit the highest last
			// digit allowed depends on the sign. Input beyond that records a message and gives the
			// nearest bound.
			if (value > limit || (value == limit && c > (sign == 1 ? '7' : '8'))) {
				internal::record_engine_message("Cannot represent " + standin::to_utf8(p_text) + " as a 64-bit signed integer, since the value is " + (sign == 1 ? "too large." : "too small."));
				return sign == 1 ? INT64_MAX : INT64_MIN;
			}
			value = value * 10 + uint64_t(c - '0');
		} else if (value == 0 && c == '-') {
			// Each '-' flips the sign again while the value is still 0: "--5" gives 5 and "0-5"
			// gives -5, while "5-3" gives 53.
			sign = -sign;
		}
	}
	// Negating in unsigned arithmetic avoids signed overflow for the magnitude
	// 9223372036854775808, which has no positive int64_t and must become INT64_MIN.
	return sign == 1 ? int64_t(value) : int64_t(~value + 1);
}

// The engine's reading of a string as a float: the longest decimal number at its start, after
// blanks (no hexadecimal, "inf" or "nan"); none gives 0.
double string_to_float(const String &p_text) {
	const CharString utf8 = p_text.utf8();
	const char *s = utf8.get_data();
	size_t i = 0;
	while (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r') {
		i++;
	}
	const size_t start = i;
	// Advances i over a run of digits and reports whether there were any; the zero byte that ends
	// the text stops the scan.
	const auto digits = [&] {
		const size_t from = i;
		while (s[i] >= '0' && s[i] <= '9') {
			i++;
		}
		return i > from;
	};
	if (s[i] == '+' || s[i] == '-') {
		i++;
	}
	bool any = digits();
	if (s[i] == '.') {
		i++;
		// digits() has to stand first: with the operands swapped, "1.5" would skip the call
		// because any is already true, and the fraction would be lost.
		any = digits() || any;
	}
	if (!any) {
		return 0.0;
	}
	// end moves past an exponent only if digits follow it, so "2e" and "2e+" are read as 2, while
	// "2e3" is read as 2000.
	size_t end = i;
	if (s[i] == 'e' || s[i] == 'E') {
		i++;
		if (s[i] == '+' || s[i] == '-') {
			i++;
		}
		if (digits()) {
			end = i;
		}
	}
	// strtod gets only the scanned range, because on the full text it would also accept forms such
	// as hexadecimal: "0x10" is cut to "0".
	return std::strtod(std::string(s + start, end - start).c_str(), nullptr);
}

} // namespace

// True unless the value is its type's zero: false, 0, an empty string or container, a default math value, no object.
Variant::operator bool() const {
	return std::visit([this](const auto &v) -> bool {
		using T = std::decay_t<decltype(v)>;
		if constexpr (std::is_same_v<T, std::monostate>) {
			return false;
		} else if constexpr (std::is_same_v<T, internal::ObjectSlot>) {
			// The lookup goes by id, so a variant whose object has been freed is false, just like
			// a null one.
			return get_validated_object() != nullptr;
		} else if constexpr (std::is_same_v<T, std::shared_ptr<internal::ArrayData>>) {
			return !v->items.empty();
		} else if constexpr (std::is_same_v<T, std::shared_ptr<internal::DictionaryData>>) {
			return !v->entries.empty();
		} else {
			return !(v == T());
		}
	},
			_data);
}

Variant::operator int64_t() const {
	switch (_type) {
		case BOOL:
			return *get_if<bool>() ? 1 : 0;
		case INT:
			return *get_if<int64_t>();
		case FLOAT:
			// The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
			return int64_t(*get_if<double>());
		case STRING:
			return string_to_int(*get_if<String>());
		default:
			return 0;
	}
}

// The narrow conversions go through int64_t and keep the low bits without clamping, so 300 read as
// uint8_t is 44.
Variant::operator int32_t() const { return int32_t(operator int64_t()); }
Variant::operator int16_t() const { return int16_t(operator int64_t()); }
Variant::operator int8_t() const { return int8_t(operator int64_t()); }
Variant::operator uint64_t() const { return uint64_t(operator int64_t()); }
Variant::operator uint32_t() const { return uint32_t(operator int64_t()); }
Variant::operator uint16_t() const { return uint16_t(operator int64_t()); }
Variant::operator uint8_t() const { return uint8_t(operator int64_t()); }

Variant::operator double() const {
	switch (_type) {
		case BOOL:
			return *get_if<bool>() ? 1.0 : 0.0;
		case INT:
			return double(*get_if<int64_t>());
		case FLOAT:
			return *get_if<double>();
		case STRING:
			return string_to_float(*get_if<String>());
		default:
			return 0.0;
	}
}

Variant::operator float() const { return float(operator double()); }

Variant::operator String() const {
	if (const String *s = get_if<String>()) {
		return *s;
	}
	// Every other type becomes its printed form; a NIL variant gives "<null>", not an empty
	// string.
	return stringify();
}

// Unlike the String conversion, this does not fall back to stringify(): a value that is neither
// kind of text, such as the number 5, gives an empty name. NodePath below follows the same
// pattern.
Variant::operator StringName() const {
	if (const StringName *s = get_if<StringName>()) {
		return *s;
	}
	if (const String *s = get_if<String>()) {
		return *s;
	}
	return StringName();
}

Variant::operator NodePath() const {
	if (const NodePath *p = get_if<NodePath>()) {
		return *p;
	}
	if (const String *s = get_if<String>()) {
		return NodePath(*s);
	}
	return NodePath();
}

Variant::operator Vector2() const {
	if (const Vector2i *v = get_if<Vector2i>()) {
		return Vector2(real_t(v->x), real_t(v->y));
	}
	const Vector2 *v = get_if<Vector2>();
	return v ? *v : Vector2();
}

Variant::operator Vector2i() const {
	if (const Vector2 *v = get_if<Vector2>()) {
		// Components are cut toward zero, so (1.7, -1.7) becomes (1, -1).
		return Vector2i(int32_t(v->x), int32_t(v->y));
	}
	const Vector2i *v = get_if<Vector2i>();
	return v ? *v : Vector2i();
}

Variant::operator Vector3() const {
	if (const Vector3i *v = get_if<Vector3i>()) {
		return Vector3(real_t(v->x), real_t(v->y), real_t(v->z));
	}
	// A Vector2 is widened with z = 0. A Vector2i is not handled here and gives the default
	// Vector3.
	if (const Vector2 *v = get_if<Vector2>()) {
		return Vector3(v->x, v->y, 0);
	}
	const Vector3 *v = get_if<Vector3>();
	return v ? *v : Vector3();
}

Variant::operator Vector3i() const {
	if (const Vector3 *v = get_if<Vector3>()) {
		return Vector3i(int32_t(v->x), int32_t(v->y), int32_t(v->z));
	}
	const Vector3i *v = get_if<Vector3i>();
	return v ? *v : Vector3i();
}

// For types that convert from nothing but themselves: a variant holding another type gives a
// default-constructed value.
#define STANDIN_PLAIN_CONVERSION(m_type)        \
	Variant::operator m_type() const {           \
		const m_type *v = get_if<m_type>();      \
		return v ? *v : m_type();                \
	}

STANDIN_PLAIN_CONVERSION(Quaternion)
STANDIN_PLAIN_CONVERSION(::godot::AABB)
STANDIN_PLAIN_CONVERSION(Basis)
STANDIN_PLAIN_CONVERSION(Transform3D)
STANDIN_PLAIN_CONVERSION(Color)

#undef STANDIN_PLAIN_CONVERSION

Variant::operator Object *() const {
	// Asks the slot alone and does no ObjectDB lookup; get_validated_object() is the one that
	// checks whether the object still exists.
	const internal::ObjectSlot *slot = get_if<internal::ObjectSlot>();
	return slot ? slot->object() : nullptr;
}

Variant::operator Dictionary() const {
	const auto *p = get_if<std::shared_ptr<internal::DictionaryData>>();
	return p ? Dictionary(*p) : Dictionary();
}

// An ARRAY is rewrapped around its existing shared data, packed arrays go through Array's
// converting constructors, and other types give an empty Array.
Variant::operator Array() const {
	if (const auto *p = get_if<std::shared_ptr<internal::ArrayData>>()) {
		return Array(*p);
	}
	switch (_type) {
		case PACKED_BYTE_ARRAY:
			return Array(*get_if<PackedByteArray>());
		case PACKED_INT32_ARRAY:
			return Array(*get_if<PackedInt32Array>());
		case PACKED_FLOAT32_ARRAY:
			return Array(*get_if<PackedFloat32Array>());
		case PACKED_STRING_ARRAY:
			return Array(*get_if<PackedStringArray>());
		case PACKED_VECTOR2_ARRAY:
			return Array(*get_if<PackedVector2Array>());
		case PACKED_VECTOR3_ARRAY:
			return Array(*get_if<PackedVector3Array>());
		case PACKED_COLOR_ARRAY:
			return Array(*get_if<PackedColorArray>());
		default:
			return Array();
	}
}

// Accepts the exact packed type or a generic Array. One packed type does not convert to another: a
// PackedInt32Array read as PackedFloat32Array gives an empty array.
#define STANDIN_PACKED_CONVERSION(m_type)                              \
	Variant::operator m_type() const {                                  \
		if (const m_type *v = get_if<m_type>()) {                       \
			return *v;                                                  \
		}                                                               \
		if (const auto *a = get_if<std::shared_ptr<internal::ArrayData>>()) { \
			return m_type(Array(*a));                                   \
		}                                                               \
		return m_type();                                                \
	}

STANDIN_PACKED_CONVERSION(PackedByteArray)
STANDIN_PACKED_CONVERSION(PackedInt32Array)
STANDIN_PACKED_CONVERSION(PackedFloat32Array)
STANDIN_PACKED_CONVERSION(PackedStringArray)
STANDIN_PACKED_CONVERSION(PackedVector2Array)
STANDIN_PACKED_CONVERSION(PackedVector3Array)
STANDIN_PACKED_CONVERSION(PackedColorArray)

#undef STANDIN_PACKED_CONVERSION

Variant::Type Variant::get_type() const { return _type; }

Object *Variant::get_validated_object() const {
	const internal::ObjectSlot *slot = get_if<internal::ObjectSlot>();
	// Id 0 marks a slot without an object, so it is not looked up.
	return slot && slot->id() ? ObjectDB::get_instance(slot->id()) : nullptr;
}

bool Variant::operator==(const Variant &other) const {
	// There is no numeric coercion: INT 1 and FLOAT 1.0 are unequal. The early return also
	// guarantees that the get_if calls on other below are not null.
	if (_type != other._type) {
		return false;
	}
	// Comparing _data directly would compare shared pointers, making equal contents in two
	// separate arrays unequal; rewrapping lets Array and Dictionary equality decide.
	if (const auto *a = get_if<std::shared_ptr<internal::ArrayData>>()) {
		return Array(*a) == Array(*other.get_if<std::shared_ptr<internal::ArrayData>>());
	}
	if (const auto *a = get_if<std::shared_ptr<internal::DictionaryData>>()) {
		return Dictionary(*a) == Dictionary(*other.get_if<std::shared_ptr<internal::DictionaryData>>());
	}
	return _data == other._data;
}

bool Variant::operator!=(const Variant &other) const { return !(*this == other); }

} // namespace godot
