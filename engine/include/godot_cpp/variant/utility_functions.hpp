/*
 * Turns argument lists into text and routes it to one of three sinks. The variadic functions pack
 * their arguments into an Array of Variants, join() makes one text of it and emit() sends that on,
 * while str() stops after join() and returns the text. The separator sets print, prints and printt
 * apart: 1 and 2 give "12", "1 2", or the two with a tab between.
 */
#pragma once

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstdint>

namespace godot {

class UtilityFunctions {
	enum class Sink { PRINT, PRINTERR, ENGINE_MESSAGE };

	static void emit(Sink p_sink, const String &p_text);
	static String join(const Array &p_args, const char *p_separator);

	// The first argument is a parameter of its own, so a call without arguments does not compile.
	template <typename... Args>
	static Array pack(const Variant &p_arg1, const Args &...p_args) {
		Array a;
		// The first value goes in before the comma fold, which runs left to right, so the array
		// keeps the argument order.
		a.push_back(p_arg1);
		(a.push_back(Variant(p_args)), ...);
		return a;
	}

public:
	template <typename... Args>
	static void print(const Variant &p_arg1, const Args &...p_args) {
		emit(Sink::PRINT, join(pack(p_arg1, p_args...), ""));
	}
	template <typename... Args>
	static void printerr(const Variant &p_arg1, const Args &...p_args) {
		emit(Sink::PRINTERR, join(pack(p_arg1, p_args...), ""));
	}
	template <typename... Args>
	static void prints(const Variant &p_arg1, const Args &...p_args) {
		emit(Sink::PRINT, join(pack(p_arg1, p_args...), " "));
	}
	template <typename... Args>
	static void printt(const Variant &p_arg1, const Args &...p_args) {
		emit(Sink::PRINT, join(pack(p_arg1, p_args...), "\t"));
	}
	// Markup is kept as it is: nothing here renders it.
	template <typename... Args>
	static void print_rich(const Variant &p_arg1, const Args &...p_args) {
		emit(Sink::PRINT, join(pack(p_arg1, p_args...), ""));
	}
	// Verbose output is off, as in an engine started without --verbose.
	template <typename... Args>
	static void print_verbose(const Variant &, const Args &...) {}
	template <typename... Args>
	static void push_error(const Variant &p_arg1, const Args &...p_args) {
		emit(Sink::ENGINE_MESSAGE, join(pack(p_arg1, p_args...), ""));
	}
	template <typename... Args>
	static void push_warning(const Variant &p_arg1, const Args &...p_args) {
		// Goes to the same sink as push_error(), with no mark added here to tell the two apart.
		emit(Sink::ENGINE_MESSAGE, join(pack(p_arg1, p_args...), ""));
	}
	template <typename... Args>
	static String str(const Variant &p_arg1, const Args &...p_args) {
		return join(pack(p_arg1, p_args...), "");
	}
	static bool is_instance_id_valid(int64_t p_id);
};

} // namespace godot
