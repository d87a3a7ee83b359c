#pragma once

#include <godot_cpp/variant/variant.hpp>

#include <utility>
#include <vector>

namespace godot::internal {

struct ArrayData {
	std::vector<Variant> items;
};

// Keys match as the engine's dictionaries match them: same type and value, except that a
// String and a StringName of the same text are one key, and so are two NaN floats.
bool same_key(const Variant &p_a, const Variant &p_b);

// Entries in insertion order; a key keeps the form it was first stored in.
struct DictionaryData {
	std::vector<std::pair<Variant, Variant>> entries;

	const std::pair<Variant, Variant> *find(const Variant &p_key) const {
		for (const auto &e : entries) {
			if (same_key(e.first, p_key)) {
				return &e;
			}
		}
		return nullptr;
	}
	std::pair<Variant, Variant> *find(const Variant &p_key) {
		return const_cast<std::pair<Variant, Variant> *>(static_cast<const DictionaryData *>(this)->find(p_key));
	}
};

} // namespace godot::internal
