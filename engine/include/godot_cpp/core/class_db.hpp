/*
 * Turns classes and their methods into registration records. The templates work out names, the
 * abstract flag and parameter counts at compile time, then pass them to plain functions that
 * needn't know the type. A class is registered together with a pointer to its _bind_methods, whose
 * body describes its methods and properties through the bind calls and add_property.
 */
#pragma once

#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <list>
#include <type_traits>

namespace godot {

// Yields the default value itself; bind_method takes defaults as trailing arguments.
#define DEFVAL(m_defval) (m_defval)

// Brings its own semicolon, so another one after it inside a function is just an empty statement.
#define GDREGISTER_CLASS(m_class) ::godot::ClassDB::register_class<m_class>();

struct MethodDefinition {
	StringName name;
	std::list<StringName> args;

	MethodDefinition() {}
	// Not explicit, so bind_method can build a definition from a bare name as well as from the
	// result of D_METHOD.
	MethodDefinition(StringName p_name) : name(p_name) {}
};

MethodDefinition D_METHOD(StringName p_name);
MethodDefinition D_METHOD(StringName p_name, StringName p_arg1);
template <typename... Args>
MethodDefinition D_METHOD(StringName p_name, StringName p_arg1, Args... args) {
	// With two arguments the non-template overload wins, so this call doesn't recurse. The fold
	// then adds the rest in order: D_METHOD("f", "a", "b", "c") yields the args a, b, c.
	MethodDefinition md = D_METHOD(p_name, p_arg1);
	(md.args.push_back(StringName(args)), ...);
	return md;
}

class MethodBind;

namespace internal {

template <typename M>
struct MemberSignature;
// Const is part of a member pointer's type, so const and non-const methods each need a
// specialization. A method taking (int, float) has a count of 2, as the object itself isn't
// counted.
template <typename R, typename C, typename... A>
struct MemberSignature<R (C::*)(A...)> {
	using Class = C;
	static constexpr int count = int(sizeof...(A));
};
template <typename R, typename C, typename... A>
struct MemberSignature<R (C::*)(A...) const> {
	using Class = C;
	static constexpr int count = int(sizeof...(A));
};

// Equal exactly when both name the same function (unlike comparing addresses, always a compile-time answer).
template <void (*F)()>
struct BindMethodsTag {};

template <typename F>
struct FunctionSignature;
// A static method's address is a plain function pointer, which names no class, so there is only a
// count to extract.
template <typename R, typename... A>
struct FunctionSignature<R (*)(A...)> {
	static constexpr int count = int(sizeof...(A));
};

} // namespace internal

class ClassDB {
	static void register_record(const StringName &p_name, const StringName &p_parent, bool p_virtual, bool p_abstract, bool p_runtime, void (*p_bind_methods)());
	static MethodBind *bind_record(const StringName &p_class, const MethodDefinition &p_definition, int p_param_count, bool p_static);

	template <typename T, bool is_abstract>
	static void _register_class(bool p_virtual, bool p_runtime) {
		static_assert(std::is_base_of<Object, T>::value, "Only Object classes can be registered.");
		// If T merely inherits _bind_methods, both tags name the same function and the build
		// stops. Without this check, T would be registered with its parent's binding function.
		static_assert(!std::is_same<internal::BindMethodsTag<&T::_bind_methods>, internal::BindMethodsTag<&T::parent_type::_bind_methods>>::value,
				"Class must declare its own 'static void _bind_methods()'.");
		register_record(T::get_class_static(), T::get_parent_class_static(), p_virtual, is_abstract, p_runtime, &T::_bind_methods);
	}

public:
	template <typename T>
	static void register_class(bool p_virtual = false) {
		_register_class<T, false>(p_virtual, false);
	}
	template <typename T>
	static void register_abstract_class() {
		_register_class<T, true>(false, false);
	}
	template <typename T>
	static void register_runtime_class() {
		_register_class<T, false>(false, true);
	}

	// Trailing arguments are default values of the last parameters; nothing here calls methods, so they are not kept.
	template <typename N, typename M, typename... VarArgs>
	static MethodBind *bind_method(N p_method_name, M p_method, VarArgs...) {
		using Signature = internal::MemberSignature<M>;
		(void)p_method;
		// Class is the one that declares the method, so an inherited method named through a
		// derived class is still recorded under its base.
		return bind_record(Signature::Class::get_class_static(), MethodDefinition(p_method_name), Signature::count, false);
	}
	template <typename N, typename M, typename... VarArgs>
	static MethodBind *bind_static_method(StringName p_class, N p_method_name, M p_method, VarArgs...) {
		(void)p_method;
		// The function pointer can't tell which class it belongs to, so the caller has to pass the
		// class name.
		return bind_record(p_class, MethodDefinition(p_method_name), internal::FunctionSignature<M>::count, true);
	}

	// Setter and getter are given by name, so the compiler can't catch a misspelt one.
	static void add_property(const StringName &p_class, const PropertyInfo &p_pinfo, const StringName &p_setter, const StringName &p_getter, int p_index = -1);
};

} // namespace godot
