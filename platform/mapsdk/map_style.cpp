#include "platform/mapsdk/map_style.hpp"

#include <simdjson.h>

#include <fstream>
#include <iterator>

namespace gms {

MapStyle MapStyle::fromFile(const std::filesystem::path& path) {
    const auto fail = [&](const std::string& why) -> MapStyleError {
        return MapStyleError("map style " + path.string() + ": " + why);
    };
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw fail("no such file");
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw fail("unreadable: " + error.message());
    if (size > kMaxFileBytes) {
        throw fail("too large: " + std::to_string(size) + " bytes, more than " + std::to_string(kMaxFileBytes));
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (!in && !in.eof()) throw fail("unreadable");
    if (text.size() > kMaxFileBytes) throw fail("too large");

    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (const auto code = parser.parse(text).get(root))
        throw fail(std::string("not JSON: ") + simdjson::error_message(code));
    if (root.type() != simdjson::dom::element_type::ARRAY) throw fail("not a list of style rules");
    return MapStyle(std::move(text));
}

}  // namespace gms
