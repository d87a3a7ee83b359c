#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <standin/inspect.hpp>

#include "nodes/tessark_wad.h"
#include "support/fixtures.h"
#include "support/node_helpers.h"
#include "support/wad_writer.h"

namespace wadtests {

using testsupport::Bytes;
using testsupport::MipTextureSpec;
using testsupport::solid_texture;
using testsupport::WADWriter;
using Rgba = std::array<uint8_t, 4>;

// The colour of index i in the writer's test palette, opaque.
inline Rgba test_colour(int i) {
    return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ 0x5A), 255};
}

inline Rgba rgba_at(const uint8_t *rgba, size_t pixel) {
    return {rgba[4 * pixel], rgba[4 * pixel + 1], rgba[4 * pixel + 2], rgba[4 * pixel + 3]};
}

// The first texel of level 0 of a texture as the engine holds it.
inline Rgba first_texel(const godot::Ref<godot::ImageTexture> &texture) {
    const godot::PackedByteArray data = texture->get_image()->get_data();
    return rgba_at(data.ptr(), 0);
}

// Bytes of an RGBA8 image of this size with its whole mipmap chain down to 1 x 1.
inline int64_t mip_chain_bytes(int64_t w, int64_t h) {
    int64_t total = 0;
    for (;;) {
        total += w * h * 4;
        if (w == 1 && h == 1) {
            return total;
        }
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

inline std::vector<std::string> utf8_names(const godot::PackedStringArray &names) {
    std::vector<std::string> out;
    for (const godot::String &n : names) {
        out.push_back(standin::to_utf8(n));
    }
    return out;
}

// Test cases run as separate processes at the same time: each writes files of its own.
inline std::string unique_temp_name(const std::string &file_name) {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? file_name : std::string(info->test_suite_name()) + "." + info->name() + "." + file_name;
}

inline std::string write_wad(const std::string &file_name, const WADWriter &writer) {
    return testsupport::write_temp_file(unique_temp_name(file_name), writer.build());
}

inline godot::Ref<godot::TessarkWAD> load_archive(const std::string &file_name, const WADWriter &writer) {
    godot::Ref<godot::TessarkWAD> wad;
    wad.instantiate();
    wad->load_wad(testsupport::path_string(write_wad(file_name, writer)));
    return wad;
}

} // namespace wadtests
