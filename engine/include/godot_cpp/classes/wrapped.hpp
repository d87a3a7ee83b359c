/*
 * Defines the root class and the macro that gives a derived class its name, its parent type and
 * its link to ClassDB. The static name getter answers for the type written in the source, while
 * the virtual one answers for the object's real type. The macro also makes ClassDB a friend, which
 * lets it reach the protected _bind_methods.
 */
#pragma once

#include <godot_cpp/variant/string_name.hpp>

namespace godot {

// Needed before GDCLASS is used, because a friend declaration with a qualified name must refer to
// a class already declared.
class ClassDB;

// Root of the binding layer's classes.
class Wrapped {
public:
	static const StringName &get_class_static();
	// The most derived class's registered name (GDCLASS overrides it).
	virtual const StringName &_get_class_name() const;

	// Deleting these stops implicit copies of derived classes as well, so objects are passed by
	// pointer or Ref.
	Wrapped(const Wrapped &) = delete;
	Wrapped &operator=(const Wrapped &) = delete;
	// Virtual so that deleting through a base pointer runs the derived destructors.
	virtual ~Wrapped() = default;

protected:
	Wrapped() = default;
};

} // namespace godot

// Opens a class body; what follows it is private.
#define GDCLASS(m_class, m_inherits)                                                  \
	friend class ::godot::ClassDB;                                                     \
                                                                                       \
public:                                                                                \
	typedef m_class self_type;                                                         \
	typedef m_inherits parent_type;                                                    \
	static const ::godot::StringName &get_class_static() {                             \
		static const ::godot::StringName string_name = ::godot::StringName(#m_class); \
		return string_name;                                                            \
	}                                                                                  \
	static const ::godot::StringName &get_parent_class_static() {                      \
		return m_inherits::get_class_static();                                         \
	}                                                                                  \
	const ::godot::StringName &_get_class_name() const override {                      \
		return get_class_static();                                                     \
	}                                                                                  \
                                                                                       \
private:
