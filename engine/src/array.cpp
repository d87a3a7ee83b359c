/*
 * Implements an array handle whose elements live in an ArrayData behind the shared pointer _p.
 * Copying or assigning an Array copies that pointer alone, so a change made through one copy is
 * seen through the others. The constructors that take elements fill new storage first, and the
 * accessors then work directly on _p->items.
 */
#include "container_data.hpp"

#include <godot_cpp/core/engine_message.hpp>
#include <godot_cpp/variant/array.hpp>

namespace godot {

namespace {

template <typename P>
std::shared_ptr<internal::ArrayData> from_packed(const P &p_from) {
	auto data = std::make_shared<internal::ArrayData>();
	for (int64_t i = 0; i < p_from.size(); i++) {
		data->items.push_back(Variant(p_from[i]));
	}
	return data;
}

} // namespace

// Adopts existing storage without copying it; p_data must not be null, because the methods
// dereference _p unchecked.
Array::Array(std::shared_ptr<internal::ArrayData> p_data) : _p(std::move(p_data)) {}
Array::Array() : _p(std::make_shared<internal::ArrayData>()) {}
Array::Array(const Array &p_from) = default;
// Delegates to Array() so that _p already points at storage when the body assigns into it.
Array::Array(std::initializer_list<Variant> p_init) : Array() { _p->items.assign(p_init.begin(), p_init.end()); }
Array::Array(const PackedByteArray &p_from) : _p(from_packed(p_from)) {}
Array::Array(const PackedInt32Array &p_from) : _p(from_packed(p_from)) {}
Array::Array(const PackedFloat32Array &p_from) : _p(from_packed(p_from)) {}
Array::Array(const PackedStringArray &p_from) : _p(from_packed(p_from)) {}
Array::Array(const PackedVector2Array &p_from) : _p(from_packed(p_from)) {}
Array::Array(const PackedVector3Array &p_from) : _p(from_packed(p_from)) {}
Array::Array(const PackedColorArray &p_from) : _p(from_packed(p_from)) {}
Array &Array::operator=(const Array &p_from) = default;
Array::~Array() = default;

int64_t Array::size() const { return int64_t(_p->items.size()); }
bool Array::is_empty() const { return _p->items.empty(); }

int64_t Array::resize(int64_t p_size) {
	// A negative size must stop here, because the cast to size_t would turn -1 into a huge count.
	// Growing from 2 to 5 appends three default Variants.
	if (p_size < 0) {
		internal::record_engine_message("Condition \"p_size < 0\" is true. Returning: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}
	_p->items.resize(size_t(p_size));
	return OK;
}

void Array::push_back(const Variant &p_value) { _p->items.push_back(p_value); }
void Array::append(const Variant &p_value) { push_back(p_value); }

Variant Array::get(int64_t p_index) const {
	if (p_index < 0 || p_index >= size()) {
		internal::record_index_error(p_index, size());
		return Variant();
	}
	return _p->items[size_t(p_index)];
}

void Array::set(int64_t p_index, const Variant &p_value) {
	if (p_index < 0 || p_index >= size()) {
		internal::record_index_error(p_index, size());
		return;
	}
	_p->items[size_t(p_index)] = p_value;
}

const Variant &Array::operator[](int64_t p_index) const {
	if (p_index < 0 || p_index >= size()) {
		// A reference needs an element to refer to, so a bad index cannot fall back on an empty
		// Variant as get does.
		internal::fatal_index_error(p_index, size());
	}
	return _p->items[size_t(p_index)];
}

Variant &Array::operator[](int64_t p_index) {
	if (p_index < 0 || p_index >= size()) {
		internal::fatal_index_error(p_index, size());
	}
	return _p->items[size_t(p_index)];
}

// Handles on the same storage compare equal without a walk over the elements.
bool Array::operator==(const Array &p_other) const { return _p == p_other._p || _p->items == p_other._p->items; }
bool Array::operator!=(const Array &p_other) const { return !(*this == p_other); }

} // namespace godot
