#pragma once

#include <string>

#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "parsers/bsp_data.h"

namespace tessark {

// Text from a map becomes engine strings byte for byte, one Latin-1 character per byte,
// up to the first zero byte.
inline godot::String latin1(const std::string &bytes) { return godot::String(bytes.c_str()); }

// One entity as a Dictionary, keys inserted in ascending byte order so that it iterates
// in that order.
inline godot::Dictionary entity_dictionary(const ParsedEntity &entity) {
    godot::Dictionary dict;
    for (const auto &[key, value] : entity.properties) {
        dict[latin1(key)] = latin1(value);
    }
    return dict;
}

// The value of a key, or null when the entity lacks it.
inline const std::string *entity_value(const ParsedEntity &entity, const char *key) {
    const auto it = entity.properties.find(key);
    return it == entity.properties.end() ? nullptr : &it->second;
}

} // namespace tessark
