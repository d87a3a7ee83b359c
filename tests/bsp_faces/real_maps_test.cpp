/*
 * Parses each .bsp map in the fixtures' maps folder and checks the parser's faces against the same
 * file read a second way. The helpers copy faces, texinfos, models and texture names straight out
 * of the raw lumps, and the number of culled faces comes from the parser's own stderr line. The
 * test then balances the two sides: raw faces minus world tool faces minus culled faces must equal
 * the parsed faces.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "parsers/bsp_parser.h"
#include "support/fixtures.h"

using namespace tessark;

namespace {

template <typename T>
std::vector<T> lump_records(const testsupport::Bytes &file, const BSPHeader &h, int lump) {
    const BSPLump &l = h.lumps[lump];
    std::vector<T> out;
    // An absent, empty or overrunning lump gives an empty vector. The negative checks come first,
    // because a negative offset or length would turn into a huge value in the size_t sum.
    if (l.fileofs < 0 || l.filelen <= 0 || static_cast<size_t>(l.fileofs) + l.filelen > file.size()) {
        return out;
    }
    // The division drops a partial record at the end: 50 bytes of 20-byte records give 2.
    out.resize(static_cast<size_t>(l.filelen) / sizeof(T));
    std::memcpy(out.data(), file.data() + l.fileofs, out.size() * sizeof(T));
    return out;
}

// Texture names straight from the textures lump; an entry without a header has none.
std::vector<std::string> texture_names(const testsupport::Bytes &file, const BSPHeader &h) {
    const BSPLump &l = h.lumps[LUMP_TEXTURES];
    std::vector<std::string> names;
    if (l.filelen < 4) {
        return names;
    }
    int32_t count = 0;
    std::memcpy(&count, file.data() + l.fileofs, 4);
    for (int32_t i = 0; i < count; ++i) {
        int32_t ofs = 0;
        // The offsets follow the 4-byte count, so entry 2 is read at byte 12 of the lump.
        std::memcpy(&ofs, file.data() + l.fileofs + 4 + 4 * i, 4);
        // The 17th byte stays zero and ends a name that fills all 16 bytes.
        char name[17] = {};
        if (ofs >= 0) {
            std::memcpy(name, file.data() + l.fileofs + ofs, 16);
        }
        // An entry without a header still adds an empty name, so that a miptex number remains a
        // valid index into the list.
        names.emplace_back(name);
    }
    return names;
}

// The compilers store a model's bounds one unit inside the box of its brushes.
constexpr float BOUNDS_SLACK = 1.0f;

int culled_count_of(const std::string &log) {
    int count = 0;
    // An empty log converts no number and counts as 0. The match starts at the first character, so
    // the cull line has to open the log.
    return std::sscanf(log.c_str(), "[BSP] Culled %d internal water faces", &count) == 1 ? count : 0;
}

} // namespace

// Every real map keeps exactly the faces that are neither tool faces of the world nor
// culled, and every kept face stays inside its model and its lighting.
TEST(BSPFacesRealMaps, KeptFacesAddUpAndStayInsideModelsAndLighting) {
    SKIP_WITHOUT_FIXTURES();
    const auto maps = testsupport::fixture_files("maps", ".bsp");
    ASSERT_FALSE(maps.empty());
    for (const std::string &path : maps) {
        SCOPED_TRACE(path);
        const testsupport::Bytes file = testsupport::read_file(path);
        ASSERT_GE(file.size(), sizeof(BSPHeader));
        BSPHeader h;
        std::memcpy(&h, file.data(), sizeof(h));
        const auto raw_faces = lump_records<BSPFace>(file, h, LUMP_FACES);
        const auto texinfos = lump_records<BSPTexInfo>(file, h, LUMP_TEXINFO);
        const auto models = lump_records<BSPModel>(file, h, LUMP_MODELS);
        const auto names = texture_names(file, h);

        testing::internal::CaptureStderr();
        BSPParser reader;
        const bool parsed = reader.parse(file.data(), file.size());
        // The capture ends before the ASSERT below, which would otherwise leave the test with
        // stderr still redirected.
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(parsed);
        const BSPData &d = reader.get_data();
        const int culled = culled_count_of(log);

        size_t world_tool_faces = 0;
        if (!models.empty()) {
            for (int32_t i = models[0].firstface; i < models[0].firstface + models[0].numfaces; ++i) {
                const BSPFace &f = raw_faces[static_cast<size_t>(i)];
                const int32_t miptex = texinfos[static_cast<size_t>(f.texinfo)].miptex;
                world_tool_faces += is_tool_texture(names[static_cast<size_t>(miptex)]);
            }
        }
        size_t dropped = 0;
        for (int32_t index : d.raw_to_parsed) {
            dropped += index < 0;
        }
        ASSERT_EQ(d.raw_to_parsed.size(), raw_faces.size());
        // This balances only if a world tool face is not also counted as culled.
        EXPECT_EQ(dropped, world_tool_faces + static_cast<size_t>(culled));
        EXPECT_EQ(d.faces.size(), raw_faces.size() - dropped);
        std::cout << "[figures] " << path.substr(path.find_last_of('/') + 1) << ": faces lump " << raw_faces.size()
                  << ", dropped " << dropped << " (world tool faces " << world_tool_faces << ", culled water " << culled
                  << "), parsed " << d.faces.size() << "\n";

        // Kept faces must be numbered 0, 1, 2 and so on in raw order: {-1, 0, -1, 1} passes, {1,
        // 0} does not.
        int32_t next = 0;
        for (size_t i = 0; i < d.raw_to_parsed.size(); ++i) {
            if (d.raw_to_parsed[i] >= 0) {
                ASSERT_EQ(d.raw_to_parsed[i], next++) << "raw face " << i;
            }
        }
        for (const ParsedFace &face : d.faces) {
            ASSERT_GE(face.model_index, 0);
            const BSPModel &m = d.models[static_cast<size_t>(face.model_index)];
            for (const ParsedVertex &v : face.vertices) {
                for (int k = 0; k < 3; ++k) {
                    ASSERT_GE(v.pos[k], m.mins[k] - BOUNDS_SLACK) << "model " << face.model_index;
                    ASSERT_LE(v.pos[k], m.maxs[k] + BOUNDS_SLACK) << "model " << face.model_index;
                }
            }
            ASSERT_GE(face.lightmap_width, 1);
            ASSERT_GE(face.lightmap_height, 1);
            // A negative offset marks a face without lighting data, so there is no range to check.
            if (face.lightmap_offset >= 0) {
                size_t layers = 0;
                while (layers < 4 && face.styles[layers] != 255) {
                    ++layers;
                }
                // Each style before the first 255 has its own layer of 3 bytes per sample: 2
                // layers of 5 x 4 samples take 120 bytes.
                const uint64_t end = static_cast<uint64_t>(face.lightmap_offset) +
                                     uint64_t(3) * layers * static_cast<uint64_t>(face.lightmap_width) *
                                         static_cast<uint64_t>(face.lightmap_height);
                ASSERT_LE(end, d.lighting.size()) << face.texture_name;
            }
        }
    }
}
