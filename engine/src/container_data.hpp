#pragma once

#include <godot_cpp/variant/variant.hpp>

#include <utility>
#include <vector>

namespace godot::internal {

struct ArrayData {
	std::vector<Variant> items;
};

// Entries in insertion order; keys compare as Variant == does (type and value).
struct DictionaryData {
	std::vector<std::pair<Variant, Variant>> entries;

	const std::pair<Variant, Variant> *find(const Variant &p_key) const {
		for (const auto &e : entries) {
			if (e.first == p_key) {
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
