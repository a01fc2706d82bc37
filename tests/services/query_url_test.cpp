#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "services/query_url.hpp"

namespace hvgm {
namespace {

struct NumberCase {
    double value;
    const char* text;
};

// Catches number texts that read back as another double, lose the ".0" of whole numbers, or
// switch between plain and exponent form at the wrong magnitude.
TEST(NumberText, WritesTheShortestRoundTripInTheRequestForms) {
    const std::vector<NumberCase> cases = {
        {12.0, "12.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {55.6761, "55.6761"},
        {0.0001, "0.0001"},
        {-122.084, "-122.084"},
        {0.00001, "1e-05"},
        {-0.000025, "-2.5e-05"},
        {0.1 + 0.2, "0.30000000000000004"},
        {180.0, "180.0"},
        {-90.0, "-90.0"},
        {1.5e-300, "1.5e-300"},
        {0.00009999, "9.999e-05"},
        {123456789.125, "123456789.125"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto text = numberText(c.value);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(std::stod(text), c.value);
    }
}

// Catches a coordinate text with spaces or the longitude first.
TEST(NumberText, JoinsLatitudeAndLongitudeWithAComma) {
    EXPECT_EQ(coordinateText({55.6761, 12.5683}), "55.6761,12.5683");
    EXPECT_EQ(coordinateText({55.0, -12.5}), "55.0,-12.5");
}

struct EncodeCase {
    const char* text;
    const char* encoded;
};

// Catches outside text that could change the shape of a query ("&", "=", "#", "+"), and the
// two characters the services expect as they are ("," kept, "|" as %7C).
TEST(PercentEncodeQuery, KeepsOnlyUnreservedCharactersAndComma) {
    const std::vector<EncodeCase> cases = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"55.0,12.5", "55.0,12.5"},
        {"tolls|highways", "tolls%7Chighways"},
        {"a&key=b", "a%26key%3Db"},
        {"x y+z#f?g/h", "x%20y%2Bz%23f%3Fg%2Fh"},
        {"%41", "%2541"},
        {"\xC3\xA6", "%C3%A6"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percentEncodeQuery(c.text), c.encoded);
    }
}

// Catches a base URL whose own query or fragment survives, or items out of order.
TEST(FormUrl, ReplacesTheBaseQueryWithTheItemsInOrder) {
    const std::vector<QueryItem> items = {{"b", "2"}, {"a", "1|2"}};
    EXPECT_EQ(formUrl("https://h/p?", items), "https://h/p?b=2&a=1%7C2");
    EXPECT_EQ(formUrl("https://h/p?old=1#frag", items), "https://h/p?b=2&a=1%7C2");
    EXPECT_EQ(formUrl("https://h/p", {}), "https://h/p");
}

}  // namespace
}  // namespace hvgm
