#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "platform/geo/polyline_codec.hpp"
#include "platform/mapsdk/path.hpp"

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
            EXPECT_EQ(platform::encodePolyline(points, precision), encoded);
        }
        if (direction == "both" || direction == "decode") {
            const auto decoded = platform::decodePolyline(encoded, precision);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, points);
        }
        if (direction == "roundtrip+endpoints") {
            const auto decoded = platform::decodePolyline(encoded, precision);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(platform::encodePolyline(*decoded, precision), encoded);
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
        EXPECT_FALSE(platform::decodePolyline(bad).has_value());
    }
    EXPECT_TRUE(platform::decodePolyline("")->empty());
}

// The widest values the format holds must still go both ways: a bound one step too strict on
// either side would lose real (if odd) paths.
TEST(PolylineCodec, RoundTripsTheExtremeValuesOfTheFormat) {
    const std::vector<Coordinate> path = {{21474.83647, -21474.83648}, {0, 0}, {-21474.83648, 21474.83647}};
    const auto encoded = platform::encodePolyline(std::vector<Coordinate>{path[0]});
    ASSERT_TRUE(encoded.has_value());
    const auto decoded = platform::decodePolyline(*encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, std::vector<Coordinate>{path[0]});
    // Each step of this path is within 32 bits only if measured from the point before.
    const std::vector<Coordinate> walk = {{21474.0, 0}, {0, 0}, {-21474.0, 0}};
    const auto walked = platform::encodePolyline(walk);
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(platform::decodePolyline(*walked), walk);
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
    EXPECT_EQ(platform::encodePolyline(GetParam().path), std::nullopt);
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

constexpr platform::detail::PolylineDecoding kDecodings[] = {platform::detail::PolylineDecoding::portable,
                                                             platform::detail::PolylineDecoding::vectors,
                                                             platform::detail::PolylineDecoding::fastest};

// The format read the plain way, one character and one value at a time: what the decoder must
// agree with on every text, malformed ones included.
std::optional<std::vector<Coordinate>> referenceDecode(std::string_view text, int precision) {
    const double scale = std::pow(10.0, precision);
    std::vector<Coordinate> path;
    std::int64_t sums[2] = {0, 0};
    std::size_t pos = 0;
    while (pos < text.size()) {
        for (std::int64_t& sum : sums) {
            std::uint64_t bits = 0;
            int shift = 0;
            while (true) {
                if (pos >= text.size()) return std::nullopt;
                const int c = static_cast<unsigned char>(text[pos++]) - 63;
                if (c < 0 || c > 63 || shift > 30) return std::nullopt;
                bits |= static_cast<std::uint64_t>(c & 0x1f) << shift;
                shift += 5;
                if (c < 0x20) break;
            }
            if (bits > 0xffffffffu) return std::nullopt;
            const auto value = static_cast<std::int64_t>(bits >> 1);
            sum += (bits & 1) ? ~value : value;
        }
        path.push_back({static_cast<double>(sums[0]) / scale, static_cast<double>(sums[1]) / scale});
    }
    return path;
}

// The characters of one value of the format.
std::string encodedValue(std::int64_t value) {
    std::uint64_t bits = value < 0 ? ~(static_cast<std::uint64_t>(value) << 1) : static_cast<std::uint64_t>(value) << 1;
    std::string out;
    while (bits >= 0x20) {
        out.push_back(static_cast<char>((0x20 | (bits & 0x1f)) + 63));
        bits >>= 5;
    }
    out.push_back(static_cast<char>(bits + 63));
    return out;
}

// A long path of deltas of every length the format has, one to seven characters, in an order
// that puts values across every kind of boundary the decoder works in (words, blocks).
std::string longPath(std::size_t values) {
    const std::int64_t deltas[] = {0, -1, 15, -16, 511, -512, 16383, 524287, -16777216, 2147483647, -2147483648, 3};
    std::string out;
    for (std::size_t i = 0; i < values; ++i) out += encodedValue(deltas[(i * 7 + i / 13) % std::size(deltas)]);
    return out;
}

std::string replaced(std::string text, std::size_t at, char c) {
    text.at(at) = c;
    return text;
}

struct DecodeCase {
    std::string name;
    std::string text;
    int precision = 5;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class PolylineDecoderAgrees : public testing::TestWithParam<DecodeCase> {};

// Catches a decoder that accepts what the format does not hold (a character out of range, a
// value cut off, a latitude alone, bits beyond 32), rejects what it holds, or decodes other
// numbers, where its fast paths differ from reading the text character by character: values
// across word and block boundaries, the last characters of a text, the widest values.
TEST_P(PolylineDecoderAgrees, WithReadingTheTextCharacterByCharacter) {
    const auto& c = GetParam();
    const auto expected = referenceDecode(c.text, c.precision);
    EXPECT_EQ(platform::decodePolyline(c.text, c.precision), expected);
    for (const auto decoding : kDecodings) {
        SCOPED_TRACE(static_cast<int>(decoding));
        struct Collect final : platform::PolylineSink {
            void reserve(std::size_t points) override { reserved = points; }
            void append(std::span<const Coordinate> points) override {
                path.insert(path.end(), points.begin(), points.end());
            }
            std::size_t reserved = 0;
            std::vector<Coordinate> path;
        } collect;
        const bool decoded = platform::detail::decodePolyline(c.text, c.precision, collect, decoding);
        ASSERT_EQ(decoded, expected.has_value());
        if (!decoded) continue;
        EXPECT_EQ(collect.path, *expected);
        EXPECT_EQ(collect.reserved, expected->size());
    }
}

std::vector<DecodeCase> decodeCases() {
    const std::string path = longPath(2001);  // over two blocks; an odd count of values
    const std::string even = longPath(2000);
    const std::string widest = encodedValue(2147483647) + encodedValue(-2147483648);
    return {
        {"empty", ""},
        {"one_point", "??"},
        {"published_path", "_p~iF~ps|U_ulLnnqC_mqNvxq`@"},
        {"precision_6", "_p~iF~ps|U_ulLnnqC", 6},
        {"precision_0", "_p~iF~ps|U", 0},
        {"widest_values", widest},
        {"widest_values_after_others", "??" + widest + "??"},
        {"seventh_character_one_bit_too_wide", "______C?"},
        {"seventh_character_two_bits_too_wide", "??______^?"},
        {"eight_characters", "_______??"},
        {"nine_characters_of_zero_bits", "________??"},
        {"seven_characters_at_the_end", "??" + encodedValue(-2147483648) + encodedValue(2147483647)},
        {"cut_off", "_p~iF"},
        {"cut_off_in_a_value", "_p~iF~ps|"},
        {"latitude_alone", "_p~iF~ps|U_"},
        {"space", "a b?"},
        {"below_the_range", "?>"},
        {"above_the_range", "?\x7f"},
        {"high_byte", "?\xc3"},
        {"nul", std::string("?\0", 2)},
        {"long_even", even},
        {"long_odd", path},
        {"long_cut_off", even.substr(0, even.size() - 1)},
        {"long_with_a_space_in_the_second_block", replaced(even, 1500, ' ')},
        {"long_with_a_space_at_the_end_of_a_word", replaced(even, 1023, ' ')},
        {"long_with_a_wide_value_late", even + "______C?"},
        {"long_with_an_eight_character_value_late", even + "_______??"},
        {"long_tail_shorter_than_a_word", even + "???"},
    };
}

INSTANTIATE_TEST_SUITE_P(, PolylineDecoderAgrees, testing::ValuesIn(decodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Catches faults in the decoder's fast paths that only some lengths and positions show: every
// cut of a long text, and each character of it replaced by one that changes its meaning.
TEST(PolylineDecoder, AgreesWithReadingCharacterByCharacterOnEveryCutAndChange) {
    const std::string text = longPath(400);
    for (std::size_t size = 0; size <= text.size(); ++size) {
        const std::string_view cut(text.data(), size);
        ASSERT_EQ(platform::decodePolyline(cut), referenceDecode(cut, 5)) << "cut at " << size;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const char c : {'?', '_', '~', '>', '\x7f'}) {
            const std::string changed = replaced(text, at, c);
            ASSERT_EQ(platform::decodePolyline(changed), referenceDecode(changed, 5)) << "'" << c << "' at " << at;
        }
    }
}

// The decoder and both of its inner loops against the reference, on one text.
void expectAgreement(const std::string& text) {
    const auto expected = referenceDecode(text, 5);
    for (const auto decoding : kDecodings) {
        struct Collect final : platform::PolylineSink {
            void reserve(std::size_t) override {}
            void append(std::span<const Coordinate> points) override {
                path.insert(path.end(), points.begin(), points.end());
            }
            std::vector<Coordinate> path;
        } collect;
        const bool decoded = platform::detail::decodePolyline(text, 5, collect, decoding);
        ASSERT_EQ(decoded, expected.has_value());
        if (decoded) {
            ASSERT_EQ(collect.path, *expected);
        }
    }
}

// Catches faults where a value meets the edges of the groups of characters the decoder reads
// at once: a value of each length from one to nine characters (eight and nine are too long),
// with bits and without, at every position around the first two group boundaries.
TEST(PolylineDecoder, AgreesWithReadingCharacterByCharacterForEveryValueAtEveryPosition) {
    for (std::size_t length = 1; length <= 9; ++length) {
        for (const auto& [continuing, last] : {std::pair{'_', '?'}, std::pair{'~', '@'}}) {
            const std::string value = std::string(length - 1, continuing) + last;
            for (std::size_t at = 0; at <= 140; ++at) {
                std::string text = std::string(at, '?') + value;
                if (at % 2 == 0) text += '?';  // a longitude for the value
                text += std::string(70, '@');  // a whole group of values after it
                SCOPED_TRACE(text);
                expectAgreement(text);
            }
        }
    }
}

// Catches faults in the decoder's fast paths on paths like real ones, where nearly every value
// is one or two characters long: the steps of a real directions reply.
TEST(PolylineDecoder, AgreesWithReadingCharacterByCharacterOnARealRoute) {
    simdjson::dom::parser parser;
    const std::string text =
        readFile(HALVORA_TESTDATA "/webservices/directions/gdocs-driving-chicago-los-angeles-waypoints.json");
    std::size_t steps = 0;
    for (simdjson::dom::element leg : parser.parse(text)["routes"].at(0)["legs"].get_array()) {
        for (simdjson::dom::element step : leg["steps"].get_array()) {
            const std::string points{std::string_view(step["polyline"]["points"])};
            SCOPED_TRACE(points.substr(0, 40));
            ASSERT_TRUE(referenceDecode(points, 5).has_value());
            expectAgreement(points);
            ++steps;
        }
    }
    EXPECT_GT(steps, 50u);
}

// Catches a decoder whose fast way of turning sums into doubles is used past where it is exact
// (sums beyond 2^51, which a path of more than a million widest steps reaches).
TEST(PolylineDecoder, KeepsTheExactCoordinatesOfAPathWhoseSumsPassTwoToThe51) {
    const std::string step = encodedValue(2147483647) + encodedValue(-2147483648);
    std::string text;
    const std::size_t points = (std::size_t{1} << 20) + 8;
    text.reserve(points * step.size());
    for (std::size_t i = 0; i < points; ++i) text += step;
    const auto decoded = platform::decodePolyline(text);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), points);
    EXPECT_EQ(decoded->back().latitude, static_cast<double>(std::int64_t{2147483647} * std::int64_t(points)) / 1e5);
    EXPECT_EQ(decoded->back().longitude, static_cast<double>(std::int64_t{-2147483648} * std::int64_t(points)) / 1e5);
}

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
