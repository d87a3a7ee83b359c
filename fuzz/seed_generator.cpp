// Writes small files of every format into seed folders, with the tests' own format
// writers: seed_generator <folder>, which gets map/, mdl/, spr/ (and wad/) below it.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/face_map.h"
#include "support/mdl_writer.h"
#include "support/small_maps.h"
#include "support/spr_writer.h"
#if TESSARK_SEED_WAD
#include "support/wad_writer.h"
#endif

namespace fs = std::filesystem;
using testsupport::Bytes;

namespace {

// Creates the folder with any missing parents, so callers can name a path that does not exist yet;
// a file of the same name is replaced. Binary mode keeps newline bytes unchanged on platforms that
// translate line ends.
void write(const fs::path &folder, const std::string &name, const std::vector<uint8_t> &bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A room of two textured floors, a water brush model and entity text.
facemap::FaceMap room_map(int32_t version) {
    using namespace facemap;
    FaceMap m;
    m.version = version;
    m.planes = {plane(0, 0, 1, 0), plane(1, 0, 0, 64), plane(0, 1, 0, 0)};
    m.texinfos = {texinfo(0), texinfo(1, {0, 1, 0}, 8, {0, 0, 1}, 4), texinfo(2)};
    Bytes pixels(16 * 16);
    // 16 x 16 gives 256 pixels, so each palette index from 0 to 255 appears exactly once.
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i);
    }
    Bytes palette(768);
    // 256 colours of three bytes. The value wraps with the byte index, not the colour: colour 1 is
    // 252, 251, 250, while colour 85 straddles the wrap as 0, 255, 254.
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = static_cast<uint8_t>(255 - i % 256);
    }
    // The middle texture has a name and a size but no pixels or palette, so the map holds both
    // embedded and image-less textures.
    m.textures = {MipTexture{"floor", 16, 16, pixels, palette, 0}, MipTexture{"+0wall", 16, 16, {}, {}, 0},
                  MipTexture{"!water", 16, 16, pixels, palette, 0}};
    m.add_polygon(square_z(0, 0, 64, 0), 0, 0, 0, 0);
    m.add_polygon(square_x(64, 0, 0, 64), 1, 1, 1);
    m.add_polygon(square_z(0, 0, 32, 16), 2, 0);
    // Children are given by index: node 0 leads to node 1 and leaf 0, node 1 to leaves 1 and 2.
    // Reordering the leafs below would change which contents each side gets.
    m.nodes = {node(0, 1, leaf_child(0)), node(1, leaf_child(1), leaf_child(2))};
    m.leafs = {leaf(tessark::CONTENTS_SOLID), leaf(tessark::CONTENTS_EMPTY), leaf(tessark::CONTENTS_WATER)};
    m.leafs[1].visofs = 0;
    m.leafs[1].maxs[0] = m.leafs[1].maxs[1] = m.leafs[1].maxs[2] = 64;
    // The second model is the one the func_water entity names as "*1", so the order here must
    // match the entity text.
    m.models = {model(0, 0, 2), model(1, 2, 1)};
    // A 64-unit side sampled every 16 units has 64 / 16 + 1 = 5 samples, hence 5 x 5 samples of
    // three bytes.
    m.lighting = Bytes(5 * 5 * 3, 200);
    m.entity_text = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"base.wad\"\n}\n"
                    "{\n\"classname\" \"func_water\"\n\"model\" \"*1\"\n\"targetname\" \"pool\"\n}\n"
                    "{\n\"classname\" \"light\"\n\"origin\" \"8 8 8\"\n}\n";
    return m;
}

void write_maps(const fs::path &folder) {
    testsupport::MapSpec quadrants = testsupport::quadrant_map();
    quadrants.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    write(folder, "quadrants_v30.bsp", testsupport::build_map(quadrants));
    // Only the version changes between the two builds, so both files describe the same map.
    quadrants.version = 29;
    write(folder, "quadrants_v29.bsp", testsupport::build_map(quadrants));

    // Rows of every kind: a run-length row, no row (sees all), a row past the data.
    testsupport::MapSpec rows = testsupport::quadrant_map();
    // A zero byte starts a run: 0x00 0x01 stands for one zero byte. Offset 2 below skips that pair
    // and lands on the literal 0x07, whose bits mark leafs 1 to 3.
    rows.visibility = {0x00, 0x01, 0x07, 0x02};
    rows.leafs[1].visofs = 2;
    rows.leafs[2].visofs = -1;
    // The row data is four bytes long, so offset 9 points beyond its end.
    rows.leafs[3].visofs = 9;
    write(folder, "rows.bsp", testsupport::build_map(rows));

    write(folder, "room_v30.bsp", room_map(30).build());
    write(folder, "room_v29.bsp", room_map(29).build());
}

void write_models(const fs::path &folder) {
    using namespace tessark_test;
    MDLWriter writer;
    MDLTestBone root;
    root.name = "Bip01";
    root.value = {{1.0f, 2.0f, 3.0f, 0.1f, 0.2f, 0.3f}};
    root.scale = {{0.5f, 0.5f, 0.5f, 0.01f, 0.01f, 0.01f}};
    MDLTestBone child;
    child.name = "Bip01 Spine";
    // Index of root in the bones list below, so root has to stay first.
    child.parent = 0;
    writer.bones = {root, child};
    writer.hitboxes = {MDLTestHitbox{0, 1, {{-1.0f, -1.0f, -1.0f}}, {{1.0f, 1.0f, 1.0f}}},
                       MDLTestHitbox{1, 2, {{-2.0f, -2.0f, 0.0f}}, {{2.0f, 2.0f, 4.0f}}}};
    MDLTestTexture skin;
    skin.name = "skin.bmp";
    skin.width = 4;
    skin.height = 4;
    for (int i = 0; i < 16; ++i) {
        skin.pixels.push_back(static_cast<uint8_t>(i * 16));
    }
    skin.palette = mdl_test_palette();
    MDLTestTexture masked = skin;
    masked.name = "masked.bmp";
    masked.flags = 0x40;
    writer.textures = {skin, masked};
    writer.num_skin_ref = 2;
    writer.num_skin_families = 2;
    // One row of two texture indices per family. A mesh with skinref 0 gets skin.bmp in family 0
    // and masked.bmp in family 1.
    writer.skin_table = {0, 1, 1, 0};

    MDLTestSubModel body;
    body.name = "body";
    // Four corners in a zigzag, (0,0,1), (1,1,1), (2,0,1), (3,1,1), bound in turn to bones 0 and
    // 1, while all normals stay on bone 0.
    for (int i = 0; i < 4; ++i) {
        body.vertices.insert(body.vertices.end(), {static_cast<float>(i), static_cast<float>(i % 2), 1.0f});
        body.normals.insert(body.normals.end(), {0.0f, 0.0f, 1.0f});
        body.vert_bone.push_back(static_cast<uint8_t>(i % 2));
        body.norm_bone.push_back(0);
    }
    MDLTestMesh strip;
    strip.skinref = 0;
    // Each corner is a vertex index, a normal index and a texture position within the 4 x 4 skin.
    // The strip makes two triangles and the fan one; the end mark must follow the last of them.
    add_strip(strip.commands, {{0, 0, 0, 0}, {1, 1, 4, 0}, {2, 2, 0, 4}, {3, 3, 4, 4}});
    add_fan(strip.commands, {{0, 0, 0, 0}, {2, 2, 4, 0}, {3, 3, 4, 4}});
    end_commands(strip.commands);
    body.meshes = {strip};
    // Copied only after the meshes are set, so the alternative body has the same geometry.
    MDLTestSubModel second = body;
    second.name = "body_alt";
    writer.bodyparts = {MDLTestBodyPart{"studio", {body, second}}, MDLTestBodyPart{"", {body}}};

    MDLTestSequence idle;
    idle.name = "idle";
    idle.numframes = 4;
    // One set of streams per bone, sized before the indexing below.
    idle.streams.resize(2);
    // A run header gives the values stored and the frames covered; the last value holds for the
    // rest. Here frames 0 to 3 read 10, -20, -20, -20.
    idle.streams[0][0] = {run_header(2, 4), anim_value(10), anim_value(-20)};
    // Two runs of two frames each: 5, 5, then 7, 9. Together they cover the four frames of the
    // sequence.
    idle.streams[0][4] = {run_header(1, 2), anim_value(5), run_header(2, 2), anim_value(7), anim_value(9)};
    idle.streams[1][2] = {run_header(4, 4), anim_value(1), anim_value(2), anim_value(3), anim_value(4)};
    MDLTestSequence walk;
    walk.name = "walk";
    walk.fps = 12.0f;
    walk.numframes = 2;
    walk.linear_movement = {{8.0f, 0.0f, 0.0f}};
    writer.sequences = {idle, walk};
    write(folder, "two_bones.mdl", writer.build());

    // A model with no bones, bodies or sequences, only a texture and its one-entry skin table.
    MDLWriter textures_only;
    textures_only.textures = {skin};
    textures_only.num_skin_ref = 1;
    textures_only.num_skin_families = 1;
    textures_only.skin_table = {0};
    write(folder, "textures_only.mdl", textures_only.build());
}

void write_sprites(const fs::path &folder) {
    using namespace tessark_test;
    // Type and format advance together, giving four pairs rather than every combination.
    for (int32_t format = 0; format < 4; ++format) {
        SPRWriter writer;
        writer.texture_format = format;
        writer.type = format;
        writer.add_frame(make_spr_frame(2, 2, static_cast<uint8_t>(250 + format)));
        write(folder, "format_" + std::to_string(format) + ".spr", writer.build());
    }
    SPRWriter mixed;
    mixed.add_frame(make_spr_frame(2, 2, 10, -1, 1));
    // Two images of different shape share one group, so the sprite has three frame entries but
    // four images.
    mixed.add_group({make_spr_frame(1, 3, 20, -2, 2), make_spr_frame(3, 1, 30, -3, 3)});
    mixed.add_frame(make_spr_frame(4, 4, 40, -4, 4));
    write(folder, "mixed.spr", mixed.build());
}

#if TESSARK_SEED_WAD
void write_wads(const fs::path &folder) {
    using namespace testsupport;
    WADWriter wad3("WAD3");
    MipTextureSpec stone = solid_texture("Stone", 8, 8, 7);
    for (size_t i = 0; i < stone.indices.size(); ++i) {
        stone.indices[i] = static_cast<uint8_t>(i * 3);
    }
    wad3.add_texture(stone);
    wad3.add_texture(solid_texture("{fence", 4, 4, 255));
    wad3.add_texture(solid_texture("+0lamp", 2, 2, 200));
    wad3.add_texture(solid_texture("!water", 16, 8, 33));
    write(folder, "three.wad", wad3.build());

    WADWriter wad2("WAD2");
    MipTextureSpec quake = solid_texture("brick", 4, 4, 12);
    // The texture goes in without colours of its own; the archive carries a separate 768-byte
    // palette entry instead.
    quake.palette.clear();
    wad2.add_texture(quake, 0x44);
    wad2.add_entry(WADEntrySpec{Bytes(768, 1), 0x40, "palette", std::nullopt, std::nullopt});
    write(folder, "quake.wad", wad2.build());
}
#endif

} // namespace

int main(int argc, char **argv) {
    // A wrong call ends here with status 2, before any folder is made.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const fs::path root(argv[1]);
    write_maps(root / "map");
    write_models(root / "mdl");
    write_sprites(root / "spr");
#if TESSARK_SEED_WAD
    write_wads(root / "wad");
#endif
    return 0;
}
