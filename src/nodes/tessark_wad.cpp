#include "nodes/tessark_wad.h"

#include <cstring>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/char_string.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "nodes/file_bytes.h"

namespace tessark {

godot::Ref<godot::ImageTexture> make_mipmapped_texture(uint32_t width, uint32_t height,
                                                       const std::vector<uint8_t> &rgba) {
    godot::PackedByteArray bytes;
    bytes.resize(static_cast<int64_t>(rgba.size()));
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!rgba.empty()) {
        std::memcpy(bytes.ptrw(), rgba.data(), rgba.size());
    }
    const godot::Ref<godot::Image> image = godot::Image::create_from_data(
        static_cast<int32_t>(width), static_cast<int32_t>(height), false, godot::Image::FORMAT_RGBA8, bytes);
    if (image->is_empty()) {
        return godot::Ref<godot::ImageTexture>();
    }
    // Must precede create_from_image, because the texture takes over whatever mipmap levels the
    // image has at that moment.
    image->generate_mipmaps(false);
    return godot::ImageTexture::create_from_image(image);
}

std::string utf8_bytes(const godot::String &text) {
    const godot::CharString utf8 = text.utf8();
    return std::string(utf8.get_data(), static_cast<size_t>(utf8.length()));
}

} // namespace tessark

namespace godot {

namespace {

// Cache keys are the reader's own keys, so a name found once is found the same way again.
std::string str_to_lower(const std::string &s) { return tessark::WADParser::to_lower(s); }

} // namespace

void TessarkWAD::_bind_methods() {
    ClassDB::bind_method(D_METHOD("load_wad", "path"), &TessarkWAD::load_wad);
    ClassDB::bind_method(D_METHOD("get_texture", "name"), &TessarkWAD::get_texture);
    ClassDB::bind_method(D_METHOD("get_texture_names"), &TessarkWAD::get_texture_names);
    ClassDB::bind_method(D_METHOD("has_texture", "name"), &TessarkWAD::has_texture);
    ClassDB::bind_method(D_METHOD("get_texture_count"), &TessarkWAD::get_texture_count);
}

Error TessarkWAD::load_wad(const String &path) {
    PackedByteArray bytes;
    if (!tessark::read_whole_file(path, bytes)) {
        UtilityFunctions::printerr("[Tessark] Cannot open WAD file: ", path);
        return ERR_FILE_NOT_FOUND;
    }
    // The earlier archive is gone from here on, whatever the parse gives.
    parser = std::make_unique<tessark::WADParser>();
    if (!parser->parse(bytes.ptr(), static_cast<size_t>(bytes.size()))) {
        UtilityFunctions::printerr("[Tessark] Failed to parse WAD file: ", path);
        parser.reset();
        return ERR_PARSE_ERROR;
    }
    {
        const std::lock_guard<std::mutex> lock(texture_cache_mutex);
        texture_cache.clear();
    }
    UtilityFunctions::print("[Tessark] Loaded WAD: ", path, " (", static_cast<int64_t>(parser->get_texture_count()),
                            " textures)");
    return OK;
}

// A letter outside ASCII becomes several bytes here: é is looked up as C3 A9, not as the single
// byte E9.
Ref<ImageTexture> TessarkWAD::get_texture(const String &name) const {
    return get_texture_bytes(tessark::utf8_bytes(name));
}

bool TessarkWAD::has_texture(const String &name) const { return has_texture_bytes(tessark::utf8_bytes(name)); }

PackedStringArray TessarkWAD::get_texture_names() const {
    PackedStringArray names;
    if (!parser) {
        return names;
    }
    for (const std::string &name : parser->get_texture_names()) {
        // Names hold no zero byte, and String(const char *) reads each byte as one Latin-1
        // character, so the stored bytes arrive one for one.
        names.push_back(String(name.c_str()));
    }
    return names;
}

int32_t TessarkWAD::get_texture_count() const { return parser ? parser->get_texture_count() : 0; }

// Asks the parser only, so testing for a name converts no pixels and leaves the cache alone.
bool TessarkWAD::has_texture_bytes(const std::string &name) const { return parser && parser->has_texture(name); }

Ref<ImageTexture> TessarkWAD::get_texture_bytes(const std::string &name) const {
    if (!parser) {
        return Ref<ImageTexture>();
    }
    const std::string key = str_to_lower(name);
    // Held while the texture is made: a second thread asking for the same name waits and
    // gets the very texture the first one made.
    const std::lock_guard<std::mutex> lock(texture_cache_mutex);
    const auto cached = texture_cache.find(key);
    if (cached != texture_cache.end()) {
        return cached->second;
    }
    const tessark::WADTexture *texture = parser->get_texture(key);
    if (texture == nullptr) {
        return Ref<ImageTexture>(); // misses are not remembered: each costs one map search
    }
    const Ref<ImageTexture> made = tessark::make_mipmapped_texture(texture->width, texture->height, texture->data);
    if (made.is_valid()) {
        texture_cache[key] = made;
    }
    return made;
}

} // namespace godot
