/*
 * Builds directions and distance-matrix replies as JSON text with chosen counts of routes, legs,
 * steps, rows, elements and addresses, then runs each through its decoder as one parameterized
 * test. Each BoundCase either names the JSON path where decoding must fail as dataCorrupted, with
 * the texts the failure must mention, or expects the reply to decode. Replies that should decode
 * are decoded twice, so a count kept from one decode would show up in the next. The helpers only
 * concatenate text: repeated joins copies with commas, and routesReply and matrixReply wrap lists
 * in a reply object with status OK.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "services/google_decoding_error.hpp"
#include "services/google_distance_matrix.hpp"
#include "services/google_route_response.hpp"
#include "tests/services/decoding_expectations.hpp"

namespace hvgm {
namespace {

// `count` copies of `item`, comma-separated.
std::string repeated(const std::string& item, std::size_t count) {
    std::string out;
    // The separator is empty before the first copy and a comma before each later one, so count 3
    // of "{}" gives "{},{},{}" and count 0 gives an empty string, which makes an empty JSON list.
    for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + item;
    return out;
}

std::string routesReply(const std::vector<std::string>& routes) {
    std::string json = R"({"status": "OK", "routes": [)";
    for (std::size_t i = 0; i < routes.size(); ++i) json += (i ? "," : "") + routes[i];
    return json + "]}";
}

// A route whose legs hold these numbers of empty steps.
std::string routeOfSteps(const std::vector<std::size_t>& stepsPerLeg) {
    std::string legs;
    for (std::size_t i = 0; i < stepsPerLeg.size(); ++i) {
        // The separator is wrapped in std::string because the next operand is a string literal,
        // and adding a character pointer to a literal does not compile.
        legs += std::string(i ? "," : "") + R"({"steps": [)" + repeated("{}", stepsPerLeg[i]) + "]}";
    }
    return R"({"legs": [)" + legs + "]}";
}

// A matrix reply whose rows hold these numbers of empty elements.
std::string matrixReply(const std::vector<std::size_t>& elementsPerRow, const std::string& extra = "") {
    std::string rows;
    for (std::size_t i = 0; i < elementsPerRow.size(); ++i) {
        rows += std::string(i ? "," : "") + R"({"elements": [)" + repeated("{}", elementsPerRow[i]) + "]}";
    }
    // `extra` sits between the status and the rows, so a non-empty one must end with ", "; rows
    // {2, 0} give {"status": "OK", "rows": [{"elements": [{},{}]},{"elements": []}]}.
    return R"({"status": "OK", )" + extra + R"("rows": [)" + rows + "]}";
}

std::string addresses(std::size_t count) { return "[" + repeated(R"("a")", count) + "]"; }

// The limits come from the decoder types, but the mentions below spell counts out ("11 routes",
// "27 legs", "20001 steps"), so those cases hold only while the limits are 10, 26 and 20000.
constexpr std::size_t kMaxSteps = GoogleRouteResponse::maxSteps;
constexpr std::size_t kMaxRoutes = GoogleRouteResponse::maxRoutes;
constexpr std::size_t kMaxLegs = GoogleRoute::maxLegs;

struct BoundCase {
    std::string name;
    bool route;  // a directions reply, else a distance-matrix reply
    std::string json;
    std::optional<std::string> failsAt;  // none: the reply decodes
    // Passed with failsAt to expectDecodingFailure; cases that decode leave it empty.
    std::vector<std::string> mentions;
};

// GoogleTest calls this to print a parameter, so a failure shows the case name rather than the
// whole struct.
void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class ReplyBounds : public testing::TestWithParam<BoundCase> {};

// Catches a list that the decoder takes past what the services ever send (a hostile or broken
// server's flood of empty items, each of which would cost hundreds of bytes), a bound that
// refuses a reply the services can send, a count of steps or elements that leaks from one list
// or one decode into the next, and a refusal that does not say where and why.
TEST_P(ReplyBounds, RefusesListsPastTheServiceLimitsAndNoneWithin) {
    const auto& c = GetParam();
    using Kind = GoogleDecodingError::Kind;
    // A failing case is decoded once and then returns, so it never reaches the twice-decode loop.
    if (c.failsAt) {
        if (c.route) {
            services_test::expectDecodingFailure<GoogleRouteResponse>(c.json, Kind::dataCorrupted, *c.failsAt,
                                                                      c.mentions);
        } else {
            services_test::expectDecodingFailure<GoogleDistanceMatrix>(c.json, Kind::dataCorrupted, *c.failsAt,
                                                                       c.mentions);
        }
        return;
    }
    // Twice: what one decode counted does not carry into the next.
    for (int i = 0; i < 2; ++i) {
        if (c.route) {
            EXPECT_NO_THROW(fromJson<GoogleRouteResponse>(c.json));
        } else {
            EXPECT_NO_THROW(fromJson<GoogleDistanceMatrix>(c.json));
        }
    }
}

// An empty route object with no legs, which adds nothing to the leg or step counts.
const std::string kEmptyRoute = "{}";

// The step limit holds over the whole reply: 10000 + 0 + 5000 + 5000 is exactly 20000 and decodes,
// while 19998 + 1 + 2 and 20000 + 0 + 1 reach 20001 and fail at the leg that passes the limit.
INSTANTIATE_TEST_SUITE_P(
    Directions, ReplyBounds,
    testing::Values(
        BoundCase{"most routes", true, routesReply(std::vector<std::string>(kMaxRoutes, kEmptyRoute)), {}, {}},
        BoundCase{"one route too many",
                  true,
                  routesReply(std::vector<std::string>(kMaxRoutes + 1, kEmptyRoute)),
                  "$.routes",
                  {"11 routes", "10"}},
        BoundCase{"most legs", true, routesReply({routeOfSteps(std::vector<std::size_t>(kMaxLegs, 0))}), {}, {}},
        BoundCase{"one leg too many",
                  true,
                  routesReply({kEmptyRoute, routeOfSteps(std::vector<std::size_t>(kMaxLegs + 1, 0))}),
                  "$.routes[1].legs",
                  {"27 legs", "26"}},
        BoundCase{"most steps, over legs and routes",
                  true,
                  routesReply({routeOfSteps({kMaxSteps / 2, 0}), routeOfSteps({kMaxSteps / 4, kMaxSteps / 4})}),
                  {},
                  {}},
        BoundCase{"one step too many in a leg",
                  true,
                  routesReply({routeOfSteps({kMaxSteps + 1})}),
                  "$.routes[0].legs[0].steps",
                  {"20001 steps", "20000"}},
        BoundCase{"one step too many over the legs of a route",
                  true,
                  routesReply({routeOfSteps({kMaxSteps - 2, 1, 2})}),
                  "$.routes[0].legs[2].steps",
                  {"20001 steps", "20000"}},
        BoundCase{"one step too many over the routes",
                  true,
                  routesReply({routeOfSteps({kMaxSteps}), routeOfSteps({0, 1})}),
                  "$.routes[1].legs[1].steps",
                  {"20001 steps", "20000"}}),
    services_test::caseName<BoundCase>);

// A row holds at most 25 elements, there are at most 25 rows and at most 100 elements in all: 25 ×
// 4 and 4 × 25 decode, while 25 + 25 + 25 + 24 + 2 = 101 fails at rows[4].
INSTANTIATE_TEST_SUITE_P(
    DistanceMatrix, ReplyBounds,
    testing::Values(
        BoundCase{"25 rows of 4 elements", false, matrixReply(std::vector<std::size_t>(25, 4)), {}, {}},
        BoundCase{"4 rows of 25 elements", false, matrixReply(std::vector<std::size_t>(4, 25)), {}, {}},
        BoundCase{"25 addresses each",
                  false,
                  matrixReply({1}, R"("origin_addresses": )" + addresses(25) + R"(, "destination_addresses": )" +
                                       addresses(25) + ", "),
                  {},
                  {}},
        BoundCase{"26 rows", false, matrixReply(std::vector<std::size_t>(26, 1)), "$.rows", {"26 rows", "25"}},
        BoundCase{"26 elements in a row", false, matrixReply({1, 26}), "$.rows[1].elements", {"26 elements", "25"}},
        BoundCase{"101 elements over the rows",
                  false,
                  matrixReply({25, 25, 25, 24, 2}),
                  "$.rows[4].elements",
                  {"101 elements", "100"}},
        BoundCase{"26 origin addresses",
                  false,
                  matrixReply({1}, R"("origin_addresses": )" + addresses(26) + ", "),
                  "$.origin_addresses",
                  {"26 origin addresses", "25"}},
        BoundCase{"26 destination addresses",
                  false,
                  matrixReply({1}, R"("destination_addresses": )" + addresses(26) + ", "),
                  "$.destination_addresses",
                  {"26 destination addresses", "25"}}),
    services_test::caseName<BoundCase>);

}  // namespace
}  // namespace hvgm
