/*
 * Reads and parses the fixture maps on the first call and returns the same list afterwards.
 */
#include "support/real_maps.h"

namespace testsupport {

const std::vector<RealMap> &real_maps() {
    static const std::vector<RealMap> maps = [] {
        std::vector<RealMap> out;
        for (const std::string &path : fixture_files("maps", ".bsp")) {
            RealMap map;
            map.path = path;
            map.bytes = read_file(path);
            map.parser = std::make_unique<tessark::BSPParser>();
            // A map that fails to parse stays in the list, so check parsed before using data().
            map.parsed = map.parser->parse(map.bytes.data(), map.bytes.size());
            out.push_back(std::move(map));
        }
        return out;
    }();
    return maps;
}

} // namespace testsupport
