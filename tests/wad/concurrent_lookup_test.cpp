#include <gtest/gtest.h>

#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cctype>
#include <string>
#include <vector>

#include "nodes/tessark_bsp.h"
#include "nodes/tessark_wad.h"
#include "parsers/bsp_records.h"
#include "support/map_writer.h"
#include "support/threads.h"
#include "wad_test_helpers.h"

using godot::ImageTexture;
using godot::Ref;
using godot::String;
using godot::TessarkBSP;
using godot::TessarkWAD;
using namespace wadtests;
using testsupport::packed;

// Two maps built on worker threads may share one archive, and a script may ask a map node
// for textures while its build runs: every lookup of a name then hands out the one texture
// made for it, however the calls overlap.

namespace {

constexpr int THREADS = 8;
constexpr int ROUNDS = 20;
constexpr int NAMES = 24;

std::string texture_name(int i) { return "tex" + std::to_string(i); }

std::string upper(std::string s) {
    for (char &c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

uint8_t fill_of(int i) { return static_cast<uint8_t>(10 + i); }

// What each thread got, by name; thread t asks the names from a different start and every
// other thread in capitals, so that first requests of one name meet.
using Answers = std::vector<std::vector<Ref<ImageTexture>>>;

template <typename Lookup>
Answers ask_together(int names, Lookup lookup) {
    Answers answers(THREADS, std::vector<Ref<ImageTexture>>(static_cast<size_t>(names)));
    testsupport::run_together(THREADS, [&](int t) {
        for (int k = 0; k < names; ++k) {
            const int i = (k + t * 3) % names;
            const std::string name = t % 2 == 0 ? texture_name(i) : upper(texture_name(i));
            answers[static_cast<size_t>(t)][static_cast<size_t>(i)] = lookup(String(name.c_str()));
        }
    });
    return answers;
}

} // namespace

TEST(ConcurrentLookup, OneArchiveAskedFromSeveralThreadsMakesEachTextureOnce) {
    standin::set_echo(false);
    WADWriter writer;
    for (int i = 0; i < NAMES; ++i) {
        writer.add_texture(solid_texture(texture_name(i), 8, 8, fill_of(i)));
    }
    const String path = testsupport::path_string(write_wad("concurrent_lookup.wad", writer));
    Ref<TessarkWAD> wad;
    wad.instantiate();
    for (int round = 0; round < ROUNDS; ++round) {
        ASSERT_EQ(wad->load_wad(path), godot::OK); // an empty cache each round
        const Answers answers = ask_together(NAMES, [&](const String &name) { return wad->get_texture(name); });
        for (int i = 0; i < NAMES; ++i) {
            const Ref<ImageTexture> kept = wad->get_texture(String(texture_name(i).c_str()));
            ASSERT_TRUE(kept.is_valid()) << i;
            EXPECT_EQ(first_texel(kept), test_colour(fill_of(i))) << i;
            for (int t = 0; t < THREADS; ++t) {
                EXPECT_TRUE(answers[static_cast<size_t>(t)][static_cast<size_t>(i)] == kept)
                    << "round " << round << ", thread " << t << ", name " << i;
            }
        }
    }
    standin::set_echo(true);
}

// The map embeds the even names and names the odd ones without pixels, which an archive
// shared with another map node holds; the other node asks at the same time. Names found
// nowhere are asked too.
TEST(ConcurrentLookup, MapNodesSharingAnArchiveAskedFromSeveralThreads) {
    standin::set_echo(false);
    std::vector<MipTextureSpec> map_textures;
    WADWriter writer;
    for (int i = 0; i < NAMES; ++i) {
        if (i % 2 == 0) {
            map_textures.push_back(solid_texture(texture_name(i), 4, 4, fill_of(i)));
        } else {
            MipTextureSpec named;
            named.name = texture_name(i);
            named.width = 16;
            named.height = 16;
            named.first_level_offset = 0;
            map_textures.push_back(named);
            writer.add_texture(solid_texture(texture_name(i), 2, 2, fill_of(i)));
        }
    }
    const godot::PackedByteArray map = packed(
        testsupport::MapWriter(30).lump(tessark::LUMP_TEXTURES, testsupport::map_texture_lump(map_textures)).build());
    const Ref<TessarkWAD> wad = load_archive("concurrent_map_lookup.wad", writer);
    TessarkBSP *nodes[2] = {memnew(TessarkBSP), memnew(TessarkBSP)};
    for (TessarkBSP *node : nodes) {
        node->add_wad(wad);
    }
    const int asked = NAMES + 4; // the last four are found nowhere
    for (int round = 0; round < ROUNDS; ++round) {
        for (TessarkBSP *node : nodes) {
            ASSERT_EQ(node->load_bsp_from_data(map), godot::OK); // an empty cache each round
        }
        ASSERT_EQ(wad->load_wad(testsupport::path_string(write_wad("concurrent_map_lookup.wad", writer))), godot::OK);
        const Answers answers =
            ask_together(asked, [&](const String &name) { return nodes[name.length() % 2]->get_texture(name); });
        for (int i = 0; i < asked; ++i) {
            const String name(texture_name(i).c_str());
            TessarkBSP *node = nodes[name.length() % 2];
            const Ref<ImageTexture> kept = node->get_texture(name);
            if (i >= NAMES) {
                EXPECT_TRUE(kept.is_null()) << i;
            } else {
                ASSERT_TRUE(kept.is_valid()) << i;
                EXPECT_EQ(first_texel(kept), test_colour(fill_of(i))) << i;
                if (i % 2 == 1) {
                    EXPECT_TRUE(kept == wad->get_texture(name)) << i;
                }
            }
            for (int t = 0; t < THREADS; ++t) {
                EXPECT_TRUE(answers[static_cast<size_t>(t)][static_cast<size_t>(i)] == kept)
                    << "round " << round << ", thread " << t << ", name " << i;
            }
        }
    }
    for (TessarkBSP *node : nodes) {
        memdelete(node);
    }
    standin::set_echo(true);
}
