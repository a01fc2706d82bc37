#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <simdjson.h>

#include "platform/mapsdk/path.hpp"
#include "platform/mapsdk/polyline_codec.hpp"

namespace {

using platform::Coordinate;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double number(simdjson::dom::element e) {
    if (e.is_double()) return double(e);
    if (e.is_int64()) return double(int64_t(e));
    return double(uint64_t(e));
}

// Published vectors, among them two exact rounding ties that only rounding half away from zero
// gets right; a codec that rounds half to even or half up fails them.
TEST(PolylineCodec, MatchesPublishedVectors) {
    simdjson::dom::parser parser;
    const std::string text = readFile(HALVORA_TESTDATA "/webservices/polyline-vectors.json");
    simdjson::dom::element root = parser.parse(text);
    int checked = 0;
    for (simdjson::dom::element v : root["vectors"].get_array()) {
        const std::string id{std::string_view(v["id"])};
        const std::string direction{std::string_view(v["direction"])};
        const int precision = int(int64_t(v["precision"]));
        const std::string encoded{std::string_view(v["encoded"])};
        std::vector<Coordinate> points;
        if (v["points"].is_array()) {
            for (simdjson::dom::element p : v["points"].get_array()) {
                auto pair = p.get_array();
                points.push_back({number(pair.at(0)), number(pair.at(1))});
            }
        } else {
            continue;  // a single value, not a polyline
        }
        SCOPED_TRACE(id);
        if (direction == "both" || direction == "encode") {
            EXPECT_EQ(gms::encodePolyline(points, precision), encoded);
        }
        if (direction == "both" || direction == "decode") {
            const auto decoded = gms::decodePolyline(encoded, precision);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, points);
        }
        if (direction == "roundtrip+endpoints") {
            const auto decoded = gms::decodePolyline(encoded, precision);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(gms::encodePolyline(*decoded, precision), encoded);
        }
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

// A decoder that accepts garbage would let a corrupted reply pass as a route.
TEST(PolylineCodec, RejectsTextThatIsNotAPolyline) {
    for (const char* bad : {"_p~iF", "_p~iF~ps|", "a b", "\x7f\x7f", "_p~iF~ps|U_"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(gms::decodePolyline(bad).has_value());
    }
    EXPECT_TRUE(gms::decodePolyline("")->empty());
}

TEST(MutablePath, EncodedPathIsItsIdentity) {
    gms::MutablePath a;
    a.add({38.5, -120.2});
    a.add({40.7, -120.95});
    EXPECT_EQ(a.encodedPath(), "_p~iF~ps|U_ulLnnqC");
    const auto b = gms::MutablePath::fromEncodedPath(a.encodedPath());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->encodedPath(), a.encodedPath());
}

}  // namespace
