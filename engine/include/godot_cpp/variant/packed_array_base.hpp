#pragma once

#include <godot_cpp/core/engine_message.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace godot {

class Array;

namespace internal {

// Shared body of the packed arrays: values stored contiguously with value semantics.
// Error codes are plain numbers here: several packed arrays of godot-cpp do not see the
// Error enumeration, so code that uses one must include global_constants.hpp itself.
// Elem is the stored element, Arg the type the engine API passes values in.
template <typename Elem, typename Arg>
class PackedArrayBase {
protected:
	std::vector<Elem> _data;

	PackedArrayBase() = default;
	PackedArrayBase(std::initializer_list<Elem> p_init) : _data(p_init) {}

public:
	int64_t size() const { return int64_t(_data.size()); }
	bool is_empty() const { return _data.empty(); }
	int64_t resize(int64_t p_new_size) {
		if (p_new_size < 0) {
			record_engine_message("Condition \"p_size < 0\" is true. Returning: ERR_INVALID_PARAMETER");
			return 31; // ERR_INVALID_PARAMETER
		}
		_data.resize(size_t(p_new_size));
		return 0; // OK
	}
	// The result means "failed", as in the engine.
	bool push_back(Arg p_value) {
		_data.push_back(Elem(p_value));
		return false;
	}
	bool append(Arg p_value) { return push_back(p_value); }
	Elem get(int64_t p_index) const {
		if (p_index < 0 || p_index >= size()) {
			record_index_error(p_index, size());
			return Elem();
		}
		return _data[size_t(p_index)];
	}
	void set(int64_t p_index, Arg p_value) {
		if (p_index < 0 || p_index >= size()) {
			record_index_error(p_index, size());
			return;
		}
		_data[size_t(p_index)] = Elem(p_value);
	}
	void fill(Arg p_value) {
		for (Elem &e : _data) {
			e = Elem(p_value);
		}
	}
	const Elem &operator[](int64_t p_index) const {
		if (p_index < 0 || p_index >= size()) {
			fatal_index_error(p_index, size());
		}
		return _data[size_t(p_index)];
	}
	Elem &operator[](int64_t p_index) {
		if (p_index < 0 || p_index >= size()) {
			fatal_index_error(p_index, size());
		}
		return _data[size_t(p_index)];
	}
	const Elem *ptr() const { return _data.empty() ? nullptr : _data.data(); }
	Elem *ptrw() { return _data.empty() ? nullptr : _data.data(); }
	const Elem *begin() const { return _data.data(); }
	const Elem *end() const { return _data.data() + _data.size(); }
	Elem *begin() { return _data.data(); }
	Elem *end() { return _data.data() + _data.size(); }

	bool operator==(const PackedArrayBase &p_other) const { return _data == p_other._data; }
	bool operator!=(const PackedArrayBase &p_other) const { return _data != p_other._data; }
};

} // namespace internal
} // namespace godot
