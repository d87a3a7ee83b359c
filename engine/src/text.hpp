#pragma once

#include <godot_cpp/variant/variant.hpp>

#include <string>

namespace standin::detail {

// UTF-8 of a value as print() would show it, for building engine messages.
std::string text_of(const godot::Variant &p_value);

} // namespace standin::detail
