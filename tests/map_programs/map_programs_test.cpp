/*
 * Compares the shader and script texts built into the library with their source files, and checks
 * that they open as expected and hold plain ASCII. Both tests loop over one table, so a program
 * missing from it is not checked. The first test needs the source tree and skips without it; the
 * second works on the constants alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "nodes/map_programs.h"

namespace {

struct EmbeddedProgram {
    const char *constant;
    const char *text;
    const char *file;  // relative to src/nodes/
    const char *opening;
};

// The last opening includes its line break, so a script that began with "extends Node3D" would not
// match.
const EmbeddedProgram PROGRAMS[] = {
    {"LIGHTSTYLE_SHADER_CODE", LIGHTSTYLE_SHADER_CODE, "shaders/lightstyle.gdshader", "shader_type spatial;"},
    {"LIGHTSTYLE_SHADER_ALPHA_CODE", LIGHTSTYLE_SHADER_ALPHA_CODE, "shaders/lightstyle_alpha.gdshader",
     "shader_type spatial;"},
    {"SKY_SURFACE_SHADER_CODE", SKY_SURFACE_SHADER_CODE, "shaders/sky_surface.gdshader", "shader_type spatial;"},
    {"WATER_SHADER_CODE", WATER_SHADER_CODE, "shaders/water.gdshader", "shader_type spatial;"},
    {"WATER_DEPTH_SHADER_CODE", WATER_DEPTH_SHADER_CODE, "shaders/water_depth.gdshader", "shader_type spatial;"},
    {"TEXTURE_ANIMATION_PLAYER_SCRIPT", TEXTURE_ANIMATION_PLAYER_SCRIPT, "texture_animator.gd", "extends Node\n"},
};

std::filesystem::path nodes_dir() {
    // The three parent_path() calls drop the file name, map_programs and tests, which leaves the
    // project root. The path is fixed when the test is compiled.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "src" / "nodes";
}

std::string read_text(const std::filesystem::path &path) {
    // Binary mode keeps line endings as they are on disk. A file that cannot be opened reads as an
    // empty string, which the caller reports.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MapPrograms, EachConstantIsItsFileByteForByte) {
    // The library carries the files that the real engine checks, not copies that could drift.
    if (!std::filesystem::is_directory(nodes_dir())) {
        GTEST_SKIP() << "program sources not found at " << nodes_dir();
    }
    for (const EmbeddedProgram &program : PROGRAMS) {
        const std::filesystem::path path = nodes_dir() / program.file;
        // A missing directory skips the test, but one missing file inside it is a failure.
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        const std::string file = read_text(path);
        // Without this, an empty file would match an empty constant.
        EXPECT_FALSE(file.empty()) << program.file;
        EXPECT_EQ(std::string(program.text), file) << program.constant << " differs from " << program.file;
    }
}

TEST(MapPrograms, EachConstantOpensAsItsKindAndIsPlainText) {
    for (const EmbeddedProgram &program : PROGRAMS) {
        const std::string text(program.text);
        // With a start position of 0, rfind can match only at offset 0, so this tests the prefix
        // without searching the whole text.
        EXPECT_EQ(text.rfind(program.opening, 0), 0u) << program.constant << " opens with: " << text.substr(0, 40);
        // Plain ASCII survives every string conversion on the way into the engine unchanged.
        for (size_t i = 0; i < text.size(); ++i) {
            // Where char is signed, bytes from 0x80 up would be negative and print as such in the
            // message.
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // A carriage return is not accepted, so a text with Windows line endings fails here.
            const bool printable = (c >= 0x20 && c < 0x7f) || c == '\n' || c == '\t';
            ASSERT_TRUE(printable) << program.constant << ": byte " << int(c) << " at offset " << i;
        }
    }
}

}  // namespace
