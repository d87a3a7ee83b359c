#pragma once

// Test-only view into the stand-in binding layer. Never include this from library code.

#include <godot_cpp/variant/string.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace godot {
class Node;
}

namespace standin {

// One print/printerr call: error=true for printerr; text is the UTF-8 of the joined arguments, no newline.
struct LogLine {
	bool error;
	std::string text;
};
const std::vector<LogLine> &log_lines();
void clear_log();
// Called with every print/printerr line as it is logged (benchmarks time stages by them); null for none.
void set_log_observer(void (*p_observer)(const LogLine &));

// What the real engine would print as errors or warnings of its own classes (and push_error/push_warning).
const std::vector<std::string> &engine_messages();
void clear_engine_messages();

// Whether print/printerr and engine messages are also written to stdout/stderr (default true).
void set_echo(bool p_echo);

struct MethodRecord {
	std::string name;
	std::vector<std::string> args;
	bool is_static;
	int param_count;
};
struct PropertyRecord {
	std::string name;
	int type;
	uint32_t hint;
	std::string hint_string;
	uint32_t usage;
	std::string setter;
	std::string getter;
};
struct ClassRecord {
	std::string name;
	std::string parent;
	bool is_virtual;
	bool is_abstract;
	bool is_exposed;
	bool is_runtime;
	int level;
	std::vector<MethodRecord> methods;
	std::vector<PropertyRecord> properties;
};
const std::vector<ClassRecord> &registered_classes(); // in registration order
const ClassRecord *find_class(const std::string &name);
void reset_class_db();

size_t live_object_count(); // Objects constructed and not yet destroyed

// Whether Script::reload() compiles a script (default true); false answers ERR_PARSE_ERROR, as the
// engine does for a text it refuses.
void set_scripts_compile(bool p_compile);

// Frees the nodes queue_free() asked for, as the engine does at the end of a frame.
void flush_queued_frees();

std::string to_utf8(const godot::String &);

// The node that stands for the scene tree's root: it and every node below it are inside the
// tree (Node::is_inside_tree); null (the default) for no tree.
void set_scene_root(const godot::Node *p_root);

} // namespace standin
