/*
 * Sends finished text to the log or to the engine message record, joins arguments into one string,
 * and tests whether an object id still resolves.
 */
#include "log_store.hpp"

#include <godot_cpp/core/engine_message.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/utility_functions.hpp>
#include <standin/inspect.hpp>

namespace godot {

void UtilityFunctions::emit(Sink p_sink, const String &p_text) {
	const std::string text = standin::to_utf8(p_text);
	switch (p_sink) {
		case Sink::PRINT:
			standin::detail::append_log_line(false, text);
			break;
		case Sink::PRINTERR:
			standin::detail::append_log_line(true, text);
			break;
		case Sink::ENGINE_MESSAGE:
			internal::record_engine_message(text);
			break;
	}
}

String UtilityFunctions::join(const Array &p_args, const char *p_separator) {
	String s;
	for (int64_t i = 0; i < p_args.size(); i++) {
		if (i > 0) {
			s += p_separator;
		}
		// stringify() leaves top-level strings unquoted, so 1 and "a" with a space between give: 1
		// a. An empty array gives an empty string.
		s += p_args[i].stringify();
	}
	return s;
}

bool UtilityFunctions::is_instance_id_valid(int64_t p_id) { return ObjectDB::get_instance(uint64_t(p_id)) != nullptr; }

} // namespace godot
