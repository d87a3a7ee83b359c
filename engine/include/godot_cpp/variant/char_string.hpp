/*
 * Defines an owned character buffer that converts to a C string pointer. Its size counts the
 * terminator and its length doesn't.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace godot {

// Characters followed by a NUL; an empty string holds nothing at all.
template <typename T>
class CharStringT {
	std::vector<T> _data;

public:
	const T *get_data() const {
		// Lets an empty buffer still yield a valid, terminated string, whereas ptr and ptrw return
		// null for it.
		static const T empty = T();
		return _data.empty() ? &empty : _data.data();
	}
	// The text "abc" is held as four elements, so size is 4 and length is 3.
	int64_t length() const { return _data.empty() ? 0 : int64_t(_data.size()) - 1; }
	int64_t size() const { return int64_t(_data.size()); }
	const T *ptr() const { return _data.empty() ? nullptr : _data.data(); }
	T *ptrw() { return _data.empty() ? nullptr : _data.data(); }
	Error resize(int64_t p_size) {
		if (p_size < 0) {
			return ERR_INVALID_PARAMETER;
		}
		// The count includes the terminator, so three characters need resize(4). Added elements
		// are zero.
		_data.resize(size_t(p_size));
		return OK;
	}
	// Indexing is checked by at(), which throws when out of range; a negative index turns into a
	// huge size_t and throws too.
	T get(int64_t p_index) const { return _data.at(size_t(p_index)); }
	void set(int64_t p_index, const T &p_elem) { _data.at(size_t(p_index)) = p_elem; }
	const T &operator[](int64_t p_index) const { return _data.at(size_t(p_index)); }
	T &operator[](int64_t p_index) { return _data.at(size_t(p_index)); }
	operator const T *() const { return get_data(); }
};

typedef CharStringT<char> CharString;

} // namespace godot
