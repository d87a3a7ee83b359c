#include "nodes/tessark_bsp.h"
#include "nodes/tessark_wad.h"
#include "parsers/wad_parser.h"

// Texture lookup of the map node: its cache first, then the textures the map embeds, then
// the attached archives in the order they were attached. Every surface of a build asks
// here, so each name costs at most one search per loaded map.

namespace godot {

void TessarkBSP::set_wad(const Ref<TessarkWAD> &wad) {
    wads.clear();
    add_wad(wad);
}

void TessarkBSP::add_wad(const Ref<TessarkWAD> &wad) {
    if (wad.is_valid()) {
        wads.push_back(wad);
    }
}

Ref<ImageTexture> TessarkBSP::get_texture(const String &name) const {
    if (!parser) {
        return Ref<ImageTexture>();
    }
    return find_texture(tessark::utf8_bytes(name));
}

Ref<ImageTexture> TessarkBSP::find_texture(const std::string &name) const {
    const std::string key = tessark::WADParser::to_lower(name);
    // Held while a texture is made or an archive asked (the archive has its own lock), so
    // that concurrent lookups make each texture once.
    const std::lock_guard<std::mutex> lock(texture_cache_mutex);
    const auto cached = texture_cache.find(key);
    if (cached != texture_cache.end()) {
        return cached->second; // a miss stays a miss until the next load
    }

    for (const tessark::BSPTextureData &embedded : parser->get_data().textures) {
        if (embedded.has_data && tessark::WADParser::to_lower(embedded.name) == key) {
            const Ref<ImageTexture> texture =
                tessark::make_mipmapped_texture(embedded.width, embedded.height, embedded.data);
            texture_cache[key] = texture;
            return texture;
        }
    }

    // The archives are asked with the bytes the map stores: passing them through an engine
    // string would re-encode every byte above 127 and miss the very name the archive holds.
    for (const Ref<TessarkWAD> &wad : wads) {
        if (wad->has_texture_bytes(name)) {
            const Ref<ImageTexture> texture = wad->get_texture_bytes(name);
            texture_cache[key] = texture;
            return texture;
        }
    }
    texture_cache[key] = Ref<ImageTexture>();
    return Ref<ImageTexture>();
}

} // namespace godot
