/*
 * Decodes stored real directions replies from test data and checks each one's status and route
 * count. It also checks the legs and steps of the first route after conversion with toRoute, and
 * that encoding and decoding again gives an equal reply. One parameterized test covers the whole
 * list of fixtures. Two more tests look at one transit reply field by field and at replies that
 * must fail with a given kind, path and message text.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "services/google_decoding_error.hpp"
#include "services/google_route_response.hpp"
#include "tests/services/decoding_expectations.hpp"
#include "tests/services/loopback_server.hpp"

namespace hvgm {
namespace {

using services_test::readTestData;

// Expected figures for one fixture file. For replies without routes the leg list is empty and the
// totals are zero.
struct Fixture {
    std::string file;
    std::string status;
    std::size_t routes;
    std::vector<std::size_t> stepsPerLeg;  // of the first route
    double duration;                       // of the first route, summed over its legs
    double distance;
};

// Lets the test framework print a fixture as its file name alone in failure messages.
void PrintTo(const Fixture& f, std::ostream* os) { *os << f.file; }

class DirectionsFixture : public testing::TestWithParam<Fixture> {};

// Catches real replies that fail to decode, or that convert into other legs, steps or totals
// than the reply holds; and encoding that loses anything of a real reply.
TEST_P(DirectionsFixture, DecodesConvertsAndRoundTrips) {
    const auto& f = GetParam();
    // File names are relative to the directions folder of the test data.
    const auto reply = fromJson<GoogleRouteResponse>(readTestData("webservices/directions/" + f.file));
    EXPECT_EQ(reply.status, f.status);
    ASSERT_EQ(reply.routes.size(), f.routes);
    // The round trip is checked before the early return, so replies with no routes are covered
    // too.
    EXPECT_EQ(fromJson<GoogleRouteResponse>(toJson(reply)), reply);
    // Replies without routes end here, since there is no route to convert.
    if (f.routes == 0) return;
    const auto route = reply.routes.front().toRoute();
    // ASSERT stops the test before stepsPerLeg is indexed with a leg count that does not match.
    ASSERT_EQ(route.legs.size(), f.stepsPerLeg.size());
    for (std::size_t i = 0; i < route.legs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(route.legs[i].steps.size(), f.stepsPerLeg[i]);
        // Every converted leg is marked external.
        EXPECT_EQ(route.legs[i].routeLegType, hv::HVRouteLegType::external);
        for (const auto& step : route.legs[i].steps) {
            // Every real step carries a valid path: geometry and polyline object agree.
            ASSERT_TRUE(step.polyline);
            ASSERT_TRUE(step.geometry);
            // The step's geometry must hold one point per coordinate of its polyline, and at least
            // one point.
            EXPECT_EQ(step.geometry->size(), step.polyline->coordinates().size());
            EXPECT_FALSE(step.geometry->empty());
        }
    }
    // Compared exactly: the expected totals are sums of the legs' whole-number values, as 621 +
    // 2389 = 3010 for the first fixture.
    EXPECT_EQ(route.duration, f.duration);
    EXPECT_EQ(route.distance, f.distance);
}

// A steps-per-leg of {0} marks fixtures whose steps were removed or trimmed; these still have one
// leg, and one trimmed fixture has zero totals as well.
INSTANTIATE_TEST_SUITE_P(
    RealReplies, DirectionsFixture,
    testing::Values(
        Fixture{"gdocs-driving-boston-concord-stopover-and-via.json", "OK", 1, {7, 17}, 621 + 2389, 2986 + 42321},
        Fixture{"gdocs-driving-boston-concord-via-only-waypoints.json", "OK", 1, {23}, 3010, 45307},
        Fixture{"gdocs-driving-chicago-los-angeles-waypoints.json",
                "OK",
                1,
                {26, 23, 28},
                31653 + 11799 + 70097,
                932311 + 349512 + 2137682},
        Fixture{"gdocs-driving-toronto-montreal.json", "OK", 1, {17}, 20391, 540543},
        Fixture{"gdocs-invalid-request-error-message.json", "INVALID_REQUEST", 0, {}, 0, 0},
        Fixture{"gdocs-transit-brooklyn-queens.json", "OK", 1, {5}, 3488, 17598},
        Fixture{"gdocs-zero-results-available-travel-modes.json", "ZERO_RESULTS", 0, {}, 0, 0},
        Fixture{"gdocs-zero-results-empty-waypoints.json", "ZERO_RESULTS", 0, {}, 0, 0},
        Fixture{"gdocs-zero-results-region-toledo.json", "ZERO_RESULTS", 0, {}, 0, 0},
        Fixture{"go-client-transit-raleigh-fare.json", "OK", 1, {0}, 1323, 3408},
        Fixture{"go-client-transit-sydney-glebe-steps-removed.json", "OK", 1, {0}, 550, 2241},
        Fixture{"go-client-zero-results.json", "ZERO_RESULTS", 0, {}, 0, 0},
        Fixture{"java-client-driving-sydney-melbourne-trimmed.json", "OK", 1, {0}, 0, 0},
        Fixture{"java-client-not-found.json", "NOT_FOUND", 0, {}, 0, 0},
        Fixture{"java-client-transit-times-sydney-parramatta-trimmed.json", "OK", 1, {0}, 2003, 24785},
        Fixture{"ruby-client-request-denied.json", "REQUEST_DENIED", 0, {}, 0, 0}),
    [](const testing::TestParamInfo<Fixture>& info) {
        // Drops the five-character ".json" suffix before making the test name from the file name.
        return services_test::testName(info.param.file.substr(0, info.param.file.size() - 5));
    });

// Catches the transit fix undone: a bus step without "trip_short_name" in Google's own sample
// must decode, and the details must reach the core's model intact.
TEST(DirectionsRealReply, TransitStepsWithoutOptionalKeysConvert) {
    // The fields are compared against the model produced by toRoute, not against the raw decoded
    // step.
    const auto reply =
        fromJson<GoogleRouteResponse>(readTestData("webservices/directions/gdocs-transit-brooklyn-queens.json"));
    const auto route = reply.routes.at(0).toRoute();
    const auto& steps = route.legs.at(0).steps;
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].travel_mode, "WALKING");
    EXPECT_EQ(steps[0].transit_details, std::nullopt);

    const auto& rail = steps[1].transit_details.value();
    EXPECT_EQ(steps[1].travel_mode, "TRANSIT");
    // The converted stop carries its location as three components, the last being 0.0.
    EXPECT_EQ(rail.arrival_stop, hv::HVTransitStopInternal("Jamaica", {40.6996082, -73.8085299, 0.0}));
    EXPECT_EQ(rail.departure_time, hv::HVTransitTimeInternal("6:13pm", "America/New_York", 1652912039));
    EXPECT_EQ(rail.headsign, "Ronkonkoma");
    EXPECT_EQ(rail.num_stops, 2);
    ASSERT_TRUE(rail.line);
    EXPECT_EQ(rail.line->shortName, "Ronkonkoma");
    const std::vector<hv::HVTransitAgencyInternal> lirr = {{"Long Island Rail Road", "http://www.mta.info/lirr"}};
    EXPECT_EQ(rail.line->agencies, lirr);
    const hv::HVTransitVehicleInternal train("//maps.gstatic.com/mapfiles/transit/iw2/6/rail2.png", "Train",
                                             "HEAVY_RAIL");
    EXPECT_EQ(rail.line->vehicle, train);

    const auto& bus = steps[3].transit_details.value();
    // The raw decoded bus step has no trip_short_name, yet it still converts with its headsign,
    // stop count and line name.
    EXPECT_EQ(reply.routes[0].legs->at(0).steps->at(3).transit_details->trip_short_name, std::nullopt);
    EXPECT_EQ(bus.headsign, "Bayside 27 Ave Francis Lewis Blvd");
    EXPECT_EQ(bus.num_stops, 17);
    EXPECT_EQ(bus.line->shortName, "Q31");
}

// A stored reply that must fail: the error kind, the JSON path of the fault, and texts the message
// must contain.
struct FailingFixture {
    std::string file;
    GoogleDecodingError::Kind kind;
    std::string path;
    std::vector<std::string> mentions;
};

// Catches replies that must fail being taken as answers: one without "routes", and the edited
// fixture whose "transit_details" holds only "trip_short_name".
TEST(DirectionsRealReply, RepliesThatCannotDecodeFailClearly) {
    // The first reply has no routes key, so the fault is at $.routes, and its message must still
    // carry the status and error_message. In the second, transit_details holds only
    // trip_short_name, so the first required key, arrival_stop, is reported missing. The quoted
    // "OK" shows that the reply's status is in the message.
    const std::vector<FailingFixture> cases = {
        {"java-client-over-query-limit.json",
         GoogleDecodingError::Kind::keyNotFound,
         "$.routes",
         {"OVER_QUERY_LIMIT", "Please wait."}},
        {"go-client-driving-sydney-parramatta-step-with-trip-short-name.json",
         GoogleDecodingError::Kind::keyNotFound,
         "$.routes[0].legs[0].steps[0].transit_details.arrival_stop",
         {"\"OK\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        services_test::expectDecodingFailure<GoogleRouteResponse>(readTestData("webservices/directions/" + c.file),
                                                                  c.kind, c.path, c.mentions);
    }
}

}  // namespace
}  // namespace hvgm
