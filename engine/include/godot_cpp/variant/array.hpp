/*
 * Declares an array of Variants whose state sits behind a shared pointer, so a change made through
 * one copy shows in the others. Variant, the packed arrays and the data struct are only forward
 * declared, which keeps the headers from including each other.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace godot {

class PackedByteArray;
class PackedColorArray;
class PackedFloat32Array;
class PackedInt32Array;
class PackedStringArray;
class PackedVector2Array;
class PackedVector3Array;
class Variant;

namespace internal {
struct ArrayData;
} // namespace internal

// Copies share their elements, as in the engine.
class Array {
	std::shared_ptr<internal::ArrayData> _p;

	// Private, so that Variant, as a friend, can wrap existing data and go on sharing it, while
	// other code can't.
	explicit Array(std::shared_ptr<internal::ArrayData> p_data);
	friend class Variant;

public:
	Array();
	Array(const Array &p_from);
	Array(std::initializer_list<Variant> p_init);
	Array(const PackedByteArray &p_from);
	Array(const PackedInt32Array &p_from);
	Array(const PackedFloat32Array &p_from);
	Array(const PackedStringArray &p_from);
	Array(const PackedVector2Array &p_from);
	Array(const PackedVector3Array &p_from);
	Array(const PackedColorArray &p_from);
	Array &operator=(const Array &p_from);
	~Array();

	int64_t size() const;
	bool is_empty() const;
	int64_t resize(int64_t p_size);
	void push_back(const Variant &p_value);
	void append(const Variant &p_value);
	// Returns a Variant by value, whereas operator[] returns a reference to the element.
	Variant get(int64_t p_index) const;
	void set(int64_t p_index, const Variant &p_value);
	const Variant &operator[](int64_t p_index) const;
	Variant &operator[](int64_t p_index);

	template <typename... Args>
	static Array make(Args... p_args) {
		// The fold below appends from left to right, so make(1, 2, 3) keeps that order.
		Array a;
		(a.push_back(p_args), ...);
		return a;
	}

	bool operator==(const Array &p_other) const;
	bool operator!=(const Array &p_other) const;
};

} // namespace godot
