#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include "parsers/wad_parser.h"

namespace tessark {

// An engine texture of RGBA8 pixels with its full mipmap chain: how archive textures and
// the textures a map embeds reach the renderer. Null when the pixels do not fit the size.
godot::Ref<godot::ImageTexture> make_mipmapped_texture(uint32_t width, uint32_t height,
                                                       const std::vector<uint8_t> &rgba);

// The UTF-8 bytes of a script's string: names that scripts pass in are matched as these.
std::string utf8_bytes(const godot::String &text);

} // namespace tessark

namespace godot {

class TessarkBSP;

// One loaded texture archive. Its textures become engine textures on first request and
// are kept until the next successful load. Lookups may run on several threads at once (two
// maps built in workers may share one archive); a load must not overlap other calls.
class TessarkWAD : public Resource {
    GDCLASS(TessarkWAD, Resource)

public:
    Error load_wad(const String &path);
    Ref<ImageTexture> get_texture(const String &name) const;
    PackedStringArray get_texture_names() const;
    bool has_texture(const String &name) const;
    int32_t get_texture_count() const;

protected:
    static void _bind_methods();

private:
    // The map node looks up the names its map stores, byte for byte, which a script's
    // string cannot always spell (a lone Latin-1 byte is no UTF-8).
    friend class TessarkBSP;

    bool has_texture_bytes(const std::string &name) const;
    Ref<ImageTexture> get_texture_bytes(const std::string &name) const;

    std::unique_ptr<tessark::WADParser> parser;
    // Keyed by lower-cased name; holds only textures that were found. Const lookups fill it,
    // under the lock, so that concurrent lookups make each texture once.
    mutable std::map<std::string, Ref<ImageTexture>> texture_cache;
    mutable std::mutex texture_cache_mutex;
};

} // namespace godot
