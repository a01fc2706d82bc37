#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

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
    // "______^?": a latitude whose seventh chunk sets bits beyond 32, which would decode to
    // 166429.98 degrees.
    for (const char* bad : {"_p~iF", "_p~iF~ps|", "a b", "\x7f\x7f", "_p~iF~ps|U_", "______^?", "??______^?"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(gms::decodePolyline(bad).has_value());
    }
    EXPECT_TRUE(gms::decodePolyline("")->empty());
}

// The widest values the format holds must still go both ways: a bound one step too strict on
// either side would lose real (if odd) paths.
TEST(PolylineCodec, RoundTripsTheExtremeValuesOfTheFormat) {
    const std::vector<Coordinate> path = {{21474.83647, -21474.83648}, {0, 0}, {-21474.83648, 21474.83647}};
    const auto encoded = gms::encodePolyline(std::vector<Coordinate>{path[0]});
    ASSERT_TRUE(encoded.has_value());
    const auto decoded = gms::decodePolyline(*encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, std::vector<Coordinate>{path[0]});
    // Each step of this path is within 32 bits only if measured from the point before.
    const std::vector<Coordinate> walk = {{21474.0, 0}, {0, 0}, {-21474.0, 0}};
    const auto walked = gms::encodePolyline(walk);
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(gms::decodePolyline(*walked), walk);
}

struct UnencodableCase {
    std::string name;
    std::vector<Coordinate> path;
};

void PrintTo(const UnencodableCase& c, std::ostream* os) { *os << c.name; }

class PolylineEncoderRefuses : public testing::TestWithParam<UnencodableCase> {};

// Catches an encoder that overflows (undefined behaviour) on such input, or gives two different
// paths the same text, so that code telling paths apart by their text drops the wrong one.
TEST_P(PolylineEncoderRefuses, APathItCannotHold) {
    EXPECT_EQ(gms::encodePolyline(GetParam().path), std::nullopt);
    EXPECT_EQ(gms::MutablePath(GetParam().path).encodedPath(), std::nullopt);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(, PolylineEncoderRefuses,
                         testing::Values(UnencodableCase{"NaN_latitude", {{1, 1}, {kNaN, 0}}},
                                         UnencodableCase{"NaN_longitude", {{0, kNaN}}},
                                         UnencodableCase{"infinite_latitude", {{kInf, 0}}},
                                         UnencodableCase{"negative_infinite_longitude", {{0, -kInf}}},
                                         UnencodableCase{"huge", {{1e300, 0}}},
                                         UnencodableCase{"one_step_past_the_largest_value", {{21474.83648, 0}}},
                                         UnencodableCase{"one_step_past_the_smallest_value", {{0, -21474.83649}}},
                                         UnencodableCase{"a_step_wider_than_32_bits", {{21474.0, 0}, {-21474.0, 0}}}),
                         [](const testing::TestParamInfo<UnencodableCase>& info) { return info.param.name; });

TEST(MutablePath, EncodedPathIsItsIdentity) {
    gms::MutablePath a;
    a.add({38.5, -120.2});
    a.add({40.7, -120.95});
    EXPECT_EQ(a.encodedPath(), "_p~iF~ps|U_ulLnnqC");
    const auto b = gms::MutablePath::fromEncodedPath(a.encodedPath().value());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->encodedPath(), a.encodedPath());
}

}  // namespace
