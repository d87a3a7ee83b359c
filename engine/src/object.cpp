/*
 * Gives every object a process-wide instance id and keeps a table from id to live pointer, which
 * lets other code hold an id and find out later whether the object still exists. Construction adds
 * the entry and destruction removes it, both under one mutex, as are lookups and the live count.
 * Each object also carries a script value and a list of named metadata, which that mutex does not
 * cover.
 */
#include <godot_cpp/core/engine_message.hpp>
#include <godot_cpp/core/object.hpp>
#include <standin/inspect.hpp>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace godot {

namespace {

// Objects are made and freed on worker threads too, as in the engine.
struct Registry {
	std::mutex mutex;
	// Ids start at 1 and only count up, so 0 names no object and a freed object's id is not handed
	// out again.
	uint64_t next_id = 1;
	std::unordered_map<uint64_t, Object *> live;
};

// Never destroyed: objects may still be freed while the process shuts down.
Registry &registry() {
	static Registry *r = new Registry;
	return *r;
}

// Accepts ASCII letters, digits and underscores: "hit_2" passes, while "2hit" and the empty name
// do not.
bool is_identifier(const String &p_name) {
	if (p_name.is_empty() || (p_name[0] >= '0' && p_name[0] <= '9')) {
		return false;
	}
	for (int64_t i = 0; i < p_name.length(); i++) {
		const char32_t c = p_name[i];
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
			return false;
		}
	}
	return true;
}

} // namespace

const StringName &Wrapped::get_class_static() {
	static const StringName name("Wrapped");
	return name;
}

const StringName &Wrapped::_get_class_name() const { return get_class_static(); }

void Object::_bind_methods() {}

namespace {

uint64_t register_object(Object *p_object) {
	Registry &r = registry();
	const std::lock_guard<std::mutex> lock(r.mutex);
	const uint64_t id = r.next_id++;
	r.live[id] = p_object;
	return id;
}

} // namespace

Object::Object() : _instance_id(register_object(this)) {}

// Runs after the derived destructors, so the id still resolves while they execute.
Object::~Object() {
	const std::lock_guard<std::mutex> lock(registry().mutex);
	registry().live.erase(_instance_id);
}

uint64_t Object::get_instance_id() const { return _instance_id; }

void Object::set_script(const Variant &p_script) { _script = p_script; }

Variant Object::get_script() const { return _script; }

void Object::set_meta(const StringName &p_name, const Variant &p_value) {
	auto it = std::find_if(_metadata.begin(), _metadata.end(), [&](const auto &e) { return e.first == p_name; });
	// Handled before the name check, so removing an absent or malformed name is silent and a null
	// is never stored as an entry.
	if (p_value.get_type() == Variant::NIL) {
		// Setting null removes the entry.
		if (it != _metadata.end()) {
			_metadata.erase(it);
		}
		return;
	}
	if (it != _metadata.end()) {
		it->second = p_value;
		return;
	}
	if (!is_identifier(p_name)) {
		internal::record_engine_message("Invalid metadata identifier: '" + standin::to_utf8(p_name) + "'.");
		return;
	}
	_metadata.emplace_back(p_name, p_value);
}

Variant Object::get_meta(const StringName &p_name, const Variant &p_default) const {
	auto it = std::find_if(_metadata.begin(), _metadata.end(), [&](const auto &e) { return e.first == p_name; });
	if (it != _metadata.end()) {
		return it->second;
	}
	// A null default counts as no default: only then is a missing key reported.
	if (p_default.get_type() == Variant::NIL) {
		internal::record_engine_message("The object does not have any 'meta' values with the key '" + standin::to_utf8(p_name) + "'.");
	}
	return p_default;
}

bool Object::has_meta(const StringName &p_name) const {
	return std::any_of(_metadata.begin(), _metadata.end(), [&](const auto &e) { return e.first == p_name; });
}

Object *ObjectDB::get_instance(uint64_t p_object_id) {
	const std::lock_guard<std::mutex> lock(registry().mutex);
	auto it = registry().live.find(p_object_id);
	return it == registry().live.end() ? nullptr : it->second;
}

} // namespace godot

size_t standin::live_object_count() {
	const std::lock_guard<std::mutex> lock(godot::registry().mutex);
	return godot::registry().live.size();
}
