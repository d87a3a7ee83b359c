/*
 * Declares the base object, which adds an instance id, a script held as a Variant and named
 * metadata to Wrapped. Its checked casts are what Ref builds its conversions on.
 */
#pragma once

#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace godot {

class Object : public Wrapped {
	GDCLASS(Object, Wrapped)

	uint64_t _instance_id;
	std::vector<std::pair<StringName, Variant>> _metadata;
	Variant _script;

protected:
	static void _bind_methods();

public:
	Object();
	~Object() override;

	uint64_t get_instance_id() const;
	void set_script(const Variant &p_script);
	Variant get_script() const;
	void set_meta(const StringName &p_name, const Variant &p_value);
	Variant get_meta(const StringName &p_name, const Variant &p_default = nullptr) const;
	bool has_meta(const StringName &p_name) const;

	// Relies on dynamic_cast, so a null pointer or an object of an unrelated type gives null
	// instead of a mistyped pointer.
	template <typename T>
	static T *cast_to(Object *p_object) {
		return dynamic_cast<T *>(p_object);
	}
	template <typename T>
	static const T *cast_to(const Object *p_object) {
		return dynamic_cast<const T *>(p_object);
	}
};

} // namespace godot

