#include <gtest/gtest.h>

#include <string>

#include "parsers/bsp_parser.h"

using namespace tessark;

namespace {

struct NameCase {
    const char *name;
    bool tool;
    bool sky;
    bool invisible_wall;
};

// Names chosen at the edges of each class: prefixes one byte short, near-miss words,
// mixed case, and bytes that only look like letters.
const NameCase NAME_CASES[] = {
    {"", true, false, false},
    {"AAAB", true, false, false},
    {"aaa", true, false, false},
    {"aa", false, false, false},
    {"CLIP", true, false, false},
    {"clipper", false, false, false},
    {"Origin", true, false, false},
    {"SKIP", true, false, false},
    {"hint2", false, false, false},
    {"nul", false, false, false},
    {"null", true, false, false},
    {"Bevel", true, false, false},
    {"sky", false, true, false},
    {"SKYbox", false, true, false},
    {"sKy_up", false, true, false},
    {"sk", false, false, false},
    {"ssky", false, false, false},
    {"skx", false, false, false},
    {"{blue", false, false, true},
    {"{BLUE", false, false, true},
    {"{blue2", false, false, false},
    {"blue", false, false, false},
    {"{blu", false, false, false},
    {"[blue", false, false, false},
    // Bytes above 0x7F are not letters: no locale turns them into "aaa" or "sky".
    {"\xC1\xC1\xC1", false, false, false},
    {"\xD3KY", false, false, false},
};

} // namespace

TEST(TextureNames, ClassesFollowTheTable) {
    for (const NameCase &c : NAME_CASES) {
        const std::string name(c.name);
        SCOPED_TRACE("name \"" + name + "\"");
        EXPECT_EQ(is_tool_texture(name), c.tool);
        EXPECT_EQ(is_sky_texture(name), c.sky);
        EXPECT_EQ(is_invisible_wall_texture(name), c.invisible_wall);
    }
}
