/*
 * Process-wide store for log lines and engine error messages, which other code reads back through
 * the standin accessors. Both lists live in one LogState that is created on first use; an entry is
 * stored first and then printed if echo is on. Echo controls printing alone, so the lists grow
 * either way until they are cleared, each by its own call.
 */
#include "log_store.hpp"

#include <godot_cpp/core/engine_message.hpp>
#include <standin/inspect.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

struct LogState {
	std::vector<standin::LogLine> lines;
	std::vector<std::string> messages;
	bool echo = true;
	void (*observer)(const standin::LogLine &) = nullptr;
};

// Never destroyed: objects freed while the process shuts down may still report.
LogState &state() {
	static LogState *s = new LogState;
	return *s;
}

} // namespace

namespace standin {

const std::vector<LogLine> &log_lines() { return state().lines; }
void clear_log() { state().lines.clear(); }
const std::vector<std::string> &engine_messages() { return state().messages; }
void clear_engine_messages() { state().messages.clear(); }
void set_echo(bool p_echo) { state().echo = p_echo; }
void set_log_observer(void (*p_observer)(const LogLine &)) { state().observer = p_observer; }

std::string to_utf8(const godot::String &p_string) {
	const godot::CharString cs = p_string.utf8();
	return std::string(cs.get_data(), size_t(cs.length()));
}

namespace detail {

// The line is stored before the observer runs, so an observer that reads log_lines() already finds
// it there.
void append_log_line(bool p_error, const std::string &p_text) {
	state().lines.push_back({ p_error, p_text });
	if (state().observer != nullptr) {
		state().observer(state().lines.back());
	}
	if (state().echo) {
		std::fprintf(p_error ? stderr : stdout, "%s\n", p_text.c_str());
	}
}

} // namespace detail
} // namespace standin

namespace godot::internal {

void record_engine_message(const std::string &p_message) {
	state().messages.push_back(p_message);
	if (state().echo) {
		std::fprintf(stderr, "ERROR: %s\n", p_message.c_str());
	}
}

// The text of the engine's get and set of arrays and packed arrays.
void record_index_error(int64_t p_index, int64_t p_size) {
	record_engine_message("Index p_index = " + std::to_string(p_index) + " is out of bounds (p_instance->size() = " + std::to_string(p_size) + ").");
}

// Does not return: callers such as String::operator[] rely on the abort to keep them from reading
// out of bounds. The FATAL line is printed even with echo off.
void fatal_index_error(int64_t p_index, int64_t p_size) {
	record_index_error(p_index, p_size);
	std::fprintf(stderr, "FATAL: element access out of bounds (index %lld, size %lld)\n", (long long)p_index, (long long)p_size);
	std::abort();
}

} // namespace godot::internal
