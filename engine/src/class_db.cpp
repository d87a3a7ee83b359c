/*
 * Keeps a process-wide list of class records, each with its bound methods and properties, and
 * offers it for inspection through the standin functions. register_record adds a class and at once
 * runs its bind callback, which is expected to reach bind_record and add_property. The calls
 * depend on that order: a method needs its class, and a property needs its accessors. Failures are
 * recorded as engine messages and leave the list unchanged.
 */
#include "class_registry.hpp"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/engine_message.hpp>
#include <standin/inspect.hpp>

#include <algorithm>

namespace godot {

// Opaque to callers; a non-null result means the method was bound.
class MethodBind {};

namespace {

struct ClassRegistry {
	std::vector<standin::ClassRecord> classes;
	MethodBind bound; // the address handed out for every successful bind
	int current_level = 0;
};

// The function-local static is built on first use, so a caller running during static
// initialisation still finds a constructed registry.
ClassRegistry &registry() {
	static ClassRegistry r;
	return r;
}

// The pointer leads into the classes vector. Registering another class may reallocate it and
// unregistering shifts its elements, so do not hold the result across either.
standin::ClassRecord *find_record(const std::string &p_name) {
	for (standin::ClassRecord &c : registry().classes) {
		if (c.name == p_name) {
			return &c;
		}
	}
	return nullptr;
}

// A method of the class or of one of its registered ancestors.
const standin::MethodRecord *find_method(const std::string &p_class, const std::string &p_method) {
	// The walk starts at the class itself, so its own method wins over an ancestor's of the same
	// name. It ends at the first parent that has no record.
	for (const standin::ClassRecord *c = find_record(p_class); c; c = find_record(c->parent)) {
		for (const standin::MethodRecord &m : c->methods) {
			if (m.name == p_method) {
				return &m;
			}
		}
	}
	return nullptr;
}

void error(const std::string &p_message) { internal::record_engine_message(p_message); }

} // namespace

MethodDefinition D_METHOD(StringName p_name) { return MethodDefinition(p_name); }

MethodDefinition D_METHOD(StringName p_name, StringName p_arg1) {
	MethodDefinition md(p_name);
	md.args.push_back(p_arg1);
	return md;
}

void ClassDB::register_record(const StringName &p_name, const StringName &p_parent, bool p_virtual, bool p_abstract, bool p_runtime, void (*p_bind_methods)()) {
	const std::string name = standin::to_utf8(p_name);
	if (find_record(name)) {
		error("Class '" + name + "' already registered.");
		return;
	}
	registry().classes.push_back({ name, standin::to_utf8(p_parent), p_virtual, p_abstract, true, p_runtime, registry().current_level, {}, {} });
	// Must follow the push_back, because binding looks the class up by name. A duplicate
	// registration has returned earlier, so its methods are not bound twice.
	p_bind_methods();
}

MethodBind *ClassDB::bind_record(const StringName &p_class, const MethodDefinition &p_definition, int p_param_count, bool p_static) {
	const std::string class_name = standin::to_utf8(p_class);
	const std::string method = standin::to_utf8(p_definition.name);
	standin::ClassRecord *c = find_record(class_name);
	if (!c) {
		error("Class '" + class_name + "' doesn't exist.");
		return nullptr;
	}
	// Only the class's own methods are compared, so reusing an ancestor's method name is allowed.
	if (std::any_of(c->methods.begin(), c->methods.end(), [&](const auto &m) { return m.name == method; })) {
		error("Binding duplicate method: " + class_name + "::" + method + "().");
		return nullptr;
	}
	// Fewer names than parameters are accepted: one name for two parameters passes, and
	// param_count still records 2.
	if (int(p_definition.args.size()) > p_param_count) {
		error("Method '" + class_name + "::" + method + "()' definition has more arguments than the actual method.");
		return nullptr;
	}
	standin::MethodRecord record{ method, {}, p_static, p_param_count };
	for (const StringName &arg : p_definition.args) {
		record.args.push_back(standin::to_utf8(arg));
	}
	c->methods.push_back(record);
	return &registry().bound;
}

void ClassDB::add_property(const StringName &p_class, const PropertyInfo &p_pinfo, const StringName &p_setter, const StringName &p_getter, int p_index) {
	const std::string class_name = standin::to_utf8(p_class);
	const std::string name = standin::to_utf8(p_pinfo.name);
	const std::string setter = standin::to_utf8(p_setter);
	const std::string getter = standin::to_utf8(p_getter);
	standin::ClassRecord *c = find_record(class_name);
	if (!c) {
		error("Trying to add property '" + name + "' to non-existing class '" + class_name + "'.");
		return;
	}
	if (std::any_of(c->properties.begin(), c->properties.end(), [&](const auto &p) { return p.name == name; })) {
		error("Property '" + name + "' already exists in class '" + class_name + "'.");
		return;
	}
	// An index of 0 or more means the accessors take that index as an extra argument: the setter
	// then needs 2 parameters and the getter 1, instead of 1 and 0.
	const int indexed = p_index >= 0 ? 1 : 0;
	// The setter is optional, which allows read-only properties; the getter is not.
	if (!setter.empty()) {
		const standin::MethodRecord *m = find_method(class_name, setter);
		if (!m) {
			error("Setter method '" + class_name + "::" + setter + "()' not found for property '" + class_name + "::" + name + "'.");
			return;
		}
		if (m->param_count != 1 + indexed) {
			error("Setter method '" + class_name + "::" + setter + "()' must take a single argument.");
			return;
		}
	}
	if (getter.empty()) {
		error("Getter method must be specified for '" + class_name + "::" + name + "'.");
		return;
	}
	const standin::MethodRecord *m = find_method(class_name, getter);
	if (!m) {
		error("Getter method '" + class_name + "::" + getter + "()' not found for property '" + class_name + "::" + name + "'.");
		return;
	}
	if (m->param_count != indexed) {
		error("Getter method '" + class_name + "::" + getter + "()' must not take any argument.");
		return;
	}
	c->properties.push_back({ name, int(p_pinfo.type), p_pinfo.hint, standin::to_utf8(p_pinfo.hint_string), p_pinfo.usage, setter, getter });
}

} // namespace godot

namespace standin {

// Returns the live list, so later registrations and removals show through the reference.
const std::vector<ClassRecord> &registered_classes() { return godot::registry().classes; }

const ClassRecord *find_class(const std::string &name) { return godot::find_record(name); }

// The bound member is left alone, so MethodBind pointers handed out earlier keep a valid address.
void reset_class_db() {
	godot::registry().classes.clear();
	godot::registry().current_level = 0;
}

namespace detail {

// Set this before registering: register_record stamps the current level on each new record, and
// unregister_level later removes records by that stamp.
void set_current_level(int p_level) { godot::registry().current_level = p_level; }

void unregister_level(int p_level) {
	std::vector<ClassRecord> &classes = godot::registry().classes;
	classes.erase(std::remove_if(classes.begin(), classes.end(), [&](const ClassRecord &c) { return c.level == p_level; }), classes.end());
}

} // namespace detail
} // namespace standin
