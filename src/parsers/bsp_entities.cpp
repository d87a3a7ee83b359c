#include <string>

#include "parsers/bsp_parser.h"
#include "parsers/parse_utils.h"

namespace tessark {

// The entity text has no escapes and no comments: braces open and close entities, and
// inside one each quoted key is followed on the same line by its quoted value. Anything
// that does not fit is dropped without failing the parse.
void BSPParser::parse_entities(const uint8_t *data, size_t size) {
    const BSPLump &lump = header.lumps[LUMP_ENTITIES];
    if (lump.fileofs < 0 || lump.filelen <= 0 || !range_inside(lump.fileofs, lump.filelen, size)) {
        return;
    }
    const std::string text(reinterpret_cast<const char *>(data + lump.fileofs), static_cast<size_t>(lump.filelen));
    const size_t end = text.size();

    size_t pos = 0;
    bool in_entity = false;
    ParsedEntity current;
    while (pos < end) {
        const char c = text[pos];
        if (c == '{') {
            current.properties.clear();
            in_entity = true;
            ++pos;
        } else if (c == '}') {
            if (in_entity) {
                bsp_data.entities.push_back(current);
            }
            in_entity = false;
            ++pos;
        } else if (c == '"' && in_entity) {
            const size_t key_end = text.find('"', pos + 1);
            if (key_end == std::string::npos) {
                return; // an unterminated key ends the text; the open entity is lost
            }
            std::string key = text.substr(pos + 1, key_end - pos - 1);
            pos = key_end + 1;
            while (pos < end && (text[pos] == ' ' || text[pos] == '\t')) {
                ++pos;
            }
            if (pos < end && text[pos] == '"') {
                const size_t value_end = text.find('"', pos + 1);
                if (value_end == std::string::npos) {
                    current.properties[key] = text.substr(pos + 1);
                    pos = end;
                } else {
                    current.properties[key] = text.substr(pos + 1, value_end - pos - 1);
                    pos = value_end + 1;
                }
            }
            // Otherwise the key had no value on its line: it is dropped and the scan
            // goes on from the byte reached.
        } else {
            ++pos;
        }
    }
}

} // namespace tessark
