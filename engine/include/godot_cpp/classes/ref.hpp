/*
 * Implements an owning pointer to counted objects. Assignments and the constructors that take a
 * value go through ref_pointer, which counts the new object and gives up the old one through
 * unref.
 */
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

template <typename T>
class Ref {
	T *reference = nullptr;

	void ref_pointer(T *p_ref) {
		// Setting the same object again must leave its count alone.
		if (p_ref == reference) {
			return;
		}
		// Count the new object before releasing the old one: if the old object holds the last
		// other reference to the new one, the reverse order would free it too early.
		if (p_ref) {
			p_ref->reference();
		}
		unref();
		reference = p_ref;
	}

public:
	Ref() {}
	Ref(T *p_reference) { ref_pointer(p_reference); }
	Ref(const Ref &p_from) { ref_pointer(p_from.reference); }
	template <typename T_Other>
	Ref(const Ref<T_Other> &p_from) {
		// A failed cast gives null, so converting from an unrelated type leaves this Ref empty.
		ref_pointer(Object::cast_to<T>(p_from.ptr()));
	}
	Ref(const Variant &p_variant) { ref_pointer(Object::cast_to<T>(p_variant.get_validated_object())); }
	~Ref() { unref(); }

	void operator=(const Ref &p_from) { ref_pointer(p_from.reference); }
	template <typename T_Other>
	void operator=(const Ref<T_Other> &p_from) {
		ref_pointer(Object::cast_to<T>(p_from.ptr()));
	}
	void operator=(const Variant &p_variant) { ref_pointer(Object::cast_to<T>(p_variant.get_validated_object())); }

	T *operator->() const { return reference; }
	T *operator*() const { return reference; }
	T *ptr() const { return reference; }

	bool is_valid() const { return reference != nullptr; }
	bool is_null() const { return reference == nullptr; }

	// A new object's count starts at zero, and this Ref takes the first reference.
	void instantiate() { ref_pointer(memnew(T())); }
	void unref() {
		if (reference && reference->unreference()) {
			memdelete(reference);
		}
		// Cleared even when others still hold the object, so a second unref does nothing.
		reference = nullptr;
	}

	operator Variant() const { return Variant(reference); }

	bool operator==(const Ref<T> &p_r) const { return reference == p_r.reference; }
	bool operator!=(const Ref<T> &p_r) const { return reference != p_r.reference; }
	bool operator==(const T *p_ptr) const { return reference == p_ptr; }
	bool operator!=(const T *p_ptr) const { return reference != p_ptr; }
	bool operator<(const Ref<T> &p_r) const { return reference < p_r.reference; }

	template <typename T_Other>
	void reference_ptr(T_Other *p_ptr) {
		ref_pointer(Object::cast_to<T>(p_ptr));
	}
};

} // namespace godot
