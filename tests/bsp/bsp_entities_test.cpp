/*
 * Pins how the entity text of a map is cut into key and value pairs. Each case wraps one text in a
 * map, runs the whole parser over it and compares the resulting properties in file order.
 * Malformed text is expected to cost entities or pairs, not the parse itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "parsers/bsp_parser.h"
#include "support/map_writer.h"

using namespace tessark;
using testsupport::MapWriter;

namespace {

using Props = std::map<std::string, std::string>;

// Copies the properties out, because the reader that owns the entities ends with this function.
std::vector<Props> entities_of(const std::string &text) {
    testsupport::Bytes bytes = MapWriter().entities(text).build();
    BSPParser reader;
    EXPECT_TRUE(reader.parse(bytes.data(), bytes.size()));
    std::vector<Props> out;
    for (const ParsedEntity &e : reader.get_data().entities) {
        out.push_back(e.properties);
    }
    return out;
}

struct EntityCase {
    const char *what;
    std::string text;
    std::vector<Props> expected;
};

} // namespace

// Each inner brace group in the expected column is one entity, so {{}} means one entity without
// properties, not an empty list. That is the result when a key and its value stand on separate
// lines. In the backslash case the quote after the last backslash still closes the value.
TEST(BSPEntities, GrammarTable) {
    const std::vector<EntityCase> cases = {
        {"two groups", "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"light\"\n}\n",
         {{{"classname", "worldspawn"}}, {{"classname", "light"}}}},
        {"later key wins", "{\"a\" \"1\"\n\"a\" \"2\"}", {{{"a", "2"}}}},
        {"tab and several spaces", "{\"a\"\t\"1\"\n\"b\"    \"2\"}", {{{"a", "1"}, {"b", "2"}}}},
        {"key and value on separate lines", "{\n\"a\"\n\"1\"\n}", {{}}},
        {"brace inside an open entity restarts it", "{\"a\" \"1\"{\"b\" \"2\"}", {{{"b", "2"}}}},
        {"closing brace before any entity", "}{\"a\" \"1\"}", {{{"a", "1"}}}},
        {"unterminated key keeps closed entities", "{\"a\" \"1\"}{\"b\" \"2\" \"c", {{{"a", "1"}}}},
        {"final entity without closing brace", "{\"a\" \"1\"}{\"b\" \"2\"", {{{"a", "1"}}}},
        {"value running to the end", "{\"a\" \"1\"}{\"b\" \"to the end", {{{"a", "1"}}}},
        {"quote outside an entity is ordinary", "\"x\" \"y\"{\"a\" \"1\"}", {{{"a", "1"}}}},
        {"empty key and value, braces and breaks in a value", "{\"\" \"\"\n\"m\" \"{x}\ny\"}",
         {{{"", ""}, {"m", "{x}\ny"}}}},
        {"backslash is an ordinary byte", "{\"path\" \"a\\\\b\\\"}", {{{"path", "a\\\\b\\"}}}},
        {"bytes kept untrimmed", "{\" k \" \" v \"}", {{{" k ", " v "}}}},
    };
    for (const EntityCase &c : cases) {
        EXPECT_EQ(entities_of(c.text), c.expected) << c.what;
    }
}

TEST(BSPEntities, TrailingZeroByteIsOrdinaryText) {
    std::string text = "{\"a\" \"1\"}";
    text.push_back('\0');
    EXPECT_EQ(entities_of(text), (std::vector<Props>{{{"a", "1"}}}));
    // The length 11 is given because a plain C string would stop at the zero byte; inside quotes
    // that byte stays part of the three-byte value.
    EXPECT_EQ(entities_of(std::string("{\"a\" \"x\0y\"}", 11)), (std::vector<Props>{{{"a", std::string("x\0y", 3)}}}));
}
