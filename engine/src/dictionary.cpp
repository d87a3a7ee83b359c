/*
 * Implements the dictionary as a shared handle to a list of entries in insertion order. Copies of
 * a Dictionary point at the same data, so a write through one is seen through the others. Lookups
 * scan the list with same_key, and the non-const operator[] is where new keys are added, which set
 * relies on.
 */
#include "container_data.hpp"

#include <godot_cpp/variant/dictionary.hpp>

#include <algorithm>

#include <cmath>

namespace godot {

bool internal::same_key(const Variant &p_a, const Variant &p_b) {
	const Variant::Type a = p_a.get_type(), b = p_b.get_type();
	const auto string_like = [](Variant::Type t) { return t == Variant::STRING || t == Variant::STRING_NAME; };
	// Mixed text types are both compared as String; two values of one type skip this branch.
	if (a != b && string_like(a) && string_like(b)) {
		return String(p_a) == String(p_b);
	}
	// NaN is unequal to itself in floating-point comparison; this case lets a second write with a
	// NaN key reuse the first entry.
	if (a == Variant::FLOAT && b == Variant::FLOAT && std::isnan(double(p_a)) && std::isnan(double(p_b))) {
		return true;
	}
	return p_a == p_b;
}

Dictionary::Dictionary(std::shared_ptr<internal::DictionaryData> p_data) : _p(std::move(p_data)) {}
Dictionary::Dictionary() : _p(std::make_shared<internal::DictionaryData>()) {}
Dictionary::Dictionary(const Dictionary &p_from) = default;
Dictionary &Dictionary::operator=(const Dictionary &p_from) = default;
Dictionary::~Dictionary() = default;

int64_t Dictionary::size() const { return int64_t(_p->entries.size()); }
bool Dictionary::is_empty() const { return _p->entries.empty(); }
bool Dictionary::has(const Variant &p_key) const { return _p->find(p_key) != nullptr; }

bool Dictionary::erase(const Variant &p_key) {
	auto &entries = _p->entries;
	auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return internal::same_key(e.first, p_key); });
	if (it == entries.end()) {
		return false;
	}
	entries.erase(it);
	return true;
}

Array Dictionary::keys() const {
	Array a;
	for (const auto &e : _p->entries) {
		a.push_back(e.first);
	}
	return a;
}

Array Dictionary::values() const {
	Array a;
	for (const auto &e : _p->entries) {
		a.push_back(e.second);
	}
	return a;
}

Variant Dictionary::get(const Variant &p_key, const Variant &p_default) const {
	const auto *e = _p->find(p_key);
	return e ? e->second : p_default;
}

bool Dictionary::set(const Variant &p_key, const Variant &p_value) {
	(*this)[p_key] = p_value;
	return true;
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	// Reading a missing key must not insert it, so the caller gets a reference to one shared nil
	// that outlives the call.
	static const Variant nil;
	const auto *e = _p->find(p_key);
	return e ? e->second : nil;
}

Variant &Dictionary::operator[](const Variant &p_key) {
	if (auto *e = _p->find(p_key)) {
		return e->second;
	}
	// A missing key is added with a nil value for the caller to fill. The reference points into a
	// vector, so adding or erasing entries can invalidate it.
	_p->entries.emplace_back(p_key, Variant());
	return _p->entries.back().second;
}

// Same keys with equal values, in any order.
bool Dictionary::operator==(const Dictionary &p_other) const {
	if (_p == p_other._p) {
		return true;
	}
	if (size() != p_other.size()) {
		return false;
	}
	// Sizes are equal and keys are unique on both sides, so finding each key of this side in the
	// other is enough.
	for (const auto &e : _p->entries) {
		const auto *o = p_other._p->find(e.first);
		if (!o || !(o->second == e.second)) {
			return false;
		}
	}
	return true;
}

bool Dictionary::operator!=(const Dictionary &p_other) const { return !(*this == p_other); }

} // namespace godot
