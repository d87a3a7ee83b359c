/*
 * Defines the value type that can carry the different engine types: a Type tag beside a
 * std::variant that holds the payload. Constructors take concrete types in and conversion
 * operators bring them out. Dictionaries and arrays sit behind a shared_ptr, so copies of a
 * Variant share one container, while packed arrays are stored by value and copied. The enum names
 * more types than the storage can hold.
 */
#pragma once

#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/quaternion.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector2i.hpp>
#include <godot_cpp/variant/vector3.hpp>
#include <godot_cpp/variant/vector3i.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

namespace godot {

class Object;
class Array;
class Dictionary;

namespace internal {
// Left incomplete: std::shared_ptr accepts that, which lets Variant's storage name containers that
// themselves hold Variants.
struct ArrayData;
struct DictionaryData;

// An object slot; it keeps a RefCounted object alive like a Ref does.
class ObjectSlot {
	Object *_object = nullptr;
	// Kept beside the pointer so that id() can answer without touching the object.
	uint64_t _id = 0;
	bool _counted = false;

	void release();

public:
	explicit ObjectSlot(const Object *p_object);
	// Copying, assigning and destroying are written by hand because a slot may hold a reference;
	// copying a Variant that contains an object runs this constructor through std::variant.
	ObjectSlot(const ObjectSlot &p_other);
	ObjectSlot &operator=(const ObjectSlot &p_other);
	~ObjectSlot();

	Object *object() const { return _object; }
	uint64_t id() const { return _id; }
	// Identity, not content: two slots are equal when they point at the same object, and the ids
	// are not consulted.
	bool operator==(const ObjectSlot &p_other) const { return _object == p_other._object; }
};
} // namespace internal

class Variant {
public:
	// Values follow from position, so inserting or moving an entry renumbers those after it: NIL
	// is 0, STRING 4, OBJECT 24.
	enum Type {
		NIL,
		BOOL,
		INT,
		FLOAT,
		STRING,
		VECTOR2,
		VECTOR2I,
		RECT2,
		RECT2I,
		VECTOR3,
		VECTOR3I,
		TRANSFORM2D,
		VECTOR4,
		VECTOR4I,
		PLANE,
		QUATERNION,
		// Inside Variant this enumerator hides the class of the same name, which is why the class
		// is written ::godot::AABB below.
		AABB,
		BASIS,
		TRANSFORM3D,
		PROJECTION,
		COLOR,
		STRING_NAME,
		NODE_PATH,
		RID,
		OBJECT,
		CALLABLE,
		SIGNAL,
		DICTIONARY,
		ARRAY,
		PACKED_BYTE_ARRAY,
		PACKED_INT32_ARRAY,
		PACKED_INT64_ARRAY,
		PACKED_FLOAT32_ARRAY,
		PACKED_FLOAT64_ARRAY,
		PACKED_STRING_ARRAY,
		PACKED_VECTOR2_ARRAY,
		PACKED_VECTOR3_ARRAY,
		PACKED_COLOR_ARRAY,
		PACKED_VECTOR4_ARRAY,
		// The number of types, 39, and not a type itself.
		VARIANT_MAX
	};

private:
	using Storage = std::variant<std::monostate, bool, int64_t, double, String, Vector2, Vector2i, Vector3, Vector3i,
			Quaternion, ::godot::AABB, Basis, Transform3D, Color, StringName, NodePath, internal::ObjectSlot,
			std::shared_ptr<internal::DictionaryData>, std::shared_ptr<internal::ArrayData>, PackedByteArray,
			PackedInt32Array, PackedFloat32Array, PackedStringArray, PackedVector2Array, PackedVector3Array,
			PackedColorArray>;

	// Must be kept in step with _data. It is not the index of the alternative, since Storage
	// leaves out types such as RECT2: VECTOR3 is 9 here but alternative 7 there.
	Type _type = NIL;
	// Starts as std::monostate, the first alternative, which matches NIL.
	Storage _data;

	// Gives null when another alternative is held. T must be one of Storage's alternatives or the
	// call does not compile, so an integer is looked up as int64_t, not int32_t.
	template <typename T>
	const T *get_if() const { return std::get_if<T>(&_data); }

public:
	Variant();
	// Without this overload nullptr would be ambiguous among the pointer constructors below.
	Variant(std::nullptr_t);
	Variant(bool p_v);
	// Each width has its own overload, because an integer with no exact or promoted match would be
	// ambiguous among the numeric constructors.
	Variant(int64_t p_v);
	Variant(int32_t p_v);
	Variant(int16_t p_v);
	Variant(int8_t p_v);
	Variant(uint64_t p_v);
	Variant(uint32_t p_v);
	Variant(uint16_t p_v);
	Variant(uint8_t p_v);
	Variant(double p_v);
	Variant(float p_v);
	Variant(const String &p_v);
	// Without the character pointer overloads a literal would select the bool constructor, since
	// pointer to bool is a standard conversion and beats the user-defined one to String.
	Variant(const char *p_v);
	Variant(const char16_t *p_v);
	Variant(const char32_t *p_v);
	Variant(const wchar_t *p_v);
	Variant(const StringName &p_v);
	Variant(const NodePath &p_v);
	Variant(const Vector2 &p_v);
	Variant(const Vector2i &p_v);
	Variant(const Vector3 &p_v);
	Variant(const Vector3i &p_v);
	Variant(const Quaternion &p_v);
	Variant(const ::godot::AABB &p_v);
	Variant(const Basis &p_v);
	Variant(const Transform3D &p_v);
	Variant(const Color &p_v);
	Variant(const Object *p_v);
	Variant(const Dictionary &p_v);
	Variant(const Array &p_v);
	Variant(const PackedByteArray &p_v);
	Variant(const PackedInt32Array &p_v);
	Variant(const PackedFloat32Array &p_v);
	Variant(const PackedStringArray &p_v);
	Variant(const PackedVector2Array &p_v);
	Variant(const PackedVector3Array &p_v);
	Variant(const PackedColorArray &p_v);

	// None of these operators is explicit, so a Variant converts without a cast where one of the
	// types is expected.
	operator bool() const;
	operator int64_t() const;
	operator int32_t() const;
	operator int16_t() const;
	operator int8_t() const;
	operator uint64_t() const;
	operator uint32_t() const;
	operator uint16_t() const;
	operator uint8_t() const;
	operator double() const;
	operator float() const;
	operator String() const;
	operator StringName() const;
	operator NodePath() const;
	operator Vector2() const;
	operator Vector2i() const;
	operator Vector3() const;
	operator Vector3i() const;
	operator Quaternion() const;
	operator ::godot::AABB() const;
	operator Basis() const;
	operator Transform3D() const;
	operator Color() const;
	operator Object *() const;
	operator Dictionary() const;
	operator Array() const;
	operator PackedByteArray() const;
	operator PackedInt32Array() const;
	operator PackedFloat32Array() const;
	operator PackedStringArray() const;
	operator PackedVector2Array() const;
	operator PackedVector3Array() const;
	operator PackedColorArray() const;

	Type get_type() const;
	Object *get_validated_object() const;
	String stringify() const;

	bool operator==(const Variant &other) const;
	bool operator!=(const Variant &other) const;
};

} // namespace godot

// Variant, Array and Dictionary form one unit: whichever is included first brings the others.
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
