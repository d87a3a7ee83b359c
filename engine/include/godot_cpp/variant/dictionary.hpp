/*
 * Declares a map from Variant to Variant whose entries sit behind a shared pointer, so assigning a
 * dictionary doesn't give an independent one.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>

#include <cstdint>
#include <memory>

namespace godot {

class Array;
class Variant;

namespace internal {
struct DictionaryData;
} // namespace internal

// Keys keep their insertion order; copies share their entries, as in the engine.
class Dictionary {
	std::shared_ptr<internal::DictionaryData> _p;

	// Open to Variant alone through the friend line, so that it can wrap existing entries without
	// copying them.
	explicit Dictionary(std::shared_ptr<internal::DictionaryData> p_data);
	friend class Variant;

public:
	Dictionary();
	Dictionary(const Dictionary &p_from);
	Dictionary &operator=(const Dictionary &p_from);
	~Dictionary();

	int64_t size() const;
	bool is_empty() const;
	bool has(const Variant &p_key) const;
	bool erase(const Variant &p_key);
	Array keys() const;
	Array values() const;
	// The caller supplies the fallback, and the result comes back by value, unlike the reference
	// from operator[].
	Variant get(const Variant &p_key, const Variant &p_default) const;
	bool set(const Variant &p_key, const Variant &p_value);
	const Variant &operator[](const Variant &p_key) const;
	Variant &operator[](const Variant &p_key);

	bool operator==(const Dictionary &p_other) const;
	bool operator!=(const Dictionary &p_other) const;
};

} // namespace godot
