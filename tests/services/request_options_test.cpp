/*
 * Checks how request options come from the core's directions config and how they are written on
 * the wire. travelModeFor maps raw travel-mode values, avoidsFor keeps the matching avoid texts,
 * and wireText gives each option's query text. Both web-service clients are checked through their
 * shared base type for equal defaults and for which config fields applyConfig takes over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "services/gm_directions_service.hpp"
#include "services/gm_distance_matrix_service.hpp"
#include "services/google_request_options.hpp"

namespace hvgm {
namespace {

// The mode is held as an int, not as the enum, so that values outside its named cases can be cast
// in for the test.
struct ModeCase {
    int raw;
    GoogleTravelModes mode;
};

// Catches a wrong mapping of the core's raw travel modes, above all 3 and out-of-range values.
TEST(RequestOptions, MapsTheCoreTravelModeByRawValue) {
    // Only 0, 1, 2 and 4 map to a mode other than driving; 3 and the out-of-range values 7 and -1
    // all fall back to driving.
    const std::vector<ModeCase> cases = {
        {0, GoogleTravelModes::driving},  {1, GoogleTravelModes::walking}, {2, GoogleTravelModes::bicycling},
        {3, GoogleTravelModes::driving},  {4, GoogleTravelModes::transit}, {7, GoogleTravelModes::driving},
        {-1, GoogleTravelModes::driving},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(travelModeFor(static_cast<hv::HVTravelMode>(c.raw)), c.mode);
    }
}

struct AvoidCase {
    std::optional<std::vector<std::string>> texts;
    std::vector<GoogleAvoids> avoids;
};

// Catches case-insensitive matching, lost order or duplicates, and unknown texts not skipped.
TEST(RequestOptions, TakesTheAvoidTypesThatMatchExactlyInOrder) {
    using enum GoogleAvoids;
    // Matching is exact: "Tolls" is dropped while "tolls" is kept, duplicates stay, and unknown
    // texts such as "motorways" or "" are skipped. An absent list and an empty one both give no
    // avoids.
    const std::vector<AvoidCase> cases = {
        {std::vector<std::string>{"tolls", "Tolls", "indoor"}, {tolls, indoor}},
        {std::vector<std::string>{"ferries", "ferries"}, {ferries, ferries}},
        {std::vector<std::string>{"highways", "tolls"}, {highways, tolls}},
        {std::vector<std::string>{"motorways", ""}, {}},
        {std::vector<std::string>{}, {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // The optional stays empty when the case has no texts, so avoidsFor sees an absent list
        // rather than an empty one.
        std::optional<std::vector<hv::HVHighway>> types;
        if (c.texts) {
            types.emplace();
            for (const auto& text : *c.texts) types->push_back({text});
        }
        SCOPED_TRACE(testing::PrintToString(c.texts));
        EXPECT_EQ(avoidsFor(types), c.avoids);
    }
}

// Catches wire texts that differ from what the web services know.
TEST(RequestOptions, WritesEachCaseAsItsWireText) {
    EXPECT_EQ(wireText(GoogleRoutingUnits::metric), "metric");
    EXPECT_EQ(wireText(GoogleRoutingUnits::imperial), "imperial");
    EXPECT_EQ(wireText(GoogleTravelModes::bicycling), "bicycling");
    EXPECT_EQ(wireText(GoogleTransitModes::bus), "bus");
    EXPECT_EQ(wireText(GoogleTransitModes::subway), "subway");
    EXPECT_EQ(wireText(GoogleTransitModes::train), "train");
    EXPECT_EQ(wireText(GoogleTransitModes::tram), "tram");
    EXPECT_EQ(wireText(GoogleTransitModes::rail), "rail");
    EXPECT_EQ(wireText(GoogleAvoids::indoor), "indoor");
    EXPECT_EQ(wireText(GoogleTrafficModels::bestGuess), "best_guess");
    EXPECT_EQ(wireText(GoogleTrafficModels::pessimistic), "pessimistic");
    EXPECT_EQ(wireText(GoogleTrafficModels::optimistic), "optimistic");
    EXPECT_EQ(wireText(GoogleRoutingPreference::lessWalking), "less_walking");
    EXPECT_EQ(wireText(GoogleRoutingPreference::fewerTransfers), "fewer_transfers");
}

// Catches clients that start from other options, or applyConfig touching more than the
// travel mode and the avoid list.
TEST(RequestOptions, BothClientsStartAlikeAndApplyOnlyModeAndAvoids) {
    GMDirectionsService directions("k");
    GMDistanceMatrixService matrix("k");
    // Both clients are driven through the base pointer, so one set of checks covers the defaults
    // and applyConfig of each.
    for (GMWebServiceClient* client : std::vector<GMWebServiceClient*>{&directions, &matrix}) {
        EXPECT_EQ(client->language(), "en");
        EXPECT_EQ(client->units(), GoogleRoutingUnits::metric);
        EXPECT_EQ(client->travelMode(), GoogleTravelModes::driving);
        EXPECT_EQ(client->transitMode(), GoogleTransitModes::bus);
        EXPECT_TRUE(client->avoids().empty());
        EXPECT_EQ(client->trafficModel(), GoogleTrafficModels::bestGuess);
        EXPECT_EQ(client->routingPreference(), GoogleRoutingPreference::lessWalking);

        hv::HVDirectionsConfig config;
        config.travelMode = hv::HVTravelMode::transit;
        config.avoidTypes = std::vector<hv::HVHighway>{{"ferries"}};
        // The language is set only to show that applyConfig leaves it alone; "en" is still
        // expected after the call.
        config.language = "da";
        client->applyConfig(config);
        EXPECT_EQ(client->travelMode(), GoogleTravelModes::transit);
        EXPECT_EQ(client->avoids(), std::vector<GoogleAvoids>{GoogleAvoids::ferries});
        EXPECT_EQ(client->language(), "en");
        EXPECT_EQ(client->transitMode(), GoogleTransitModes::bus);
    }
    // The two clients differ in their base URL, which names the service path.
    EXPECT_EQ(directions.baseUrl(), "https://maps.googleapis.com/maps/api/directions/json?");
    EXPECT_EQ(matrix.baseUrl(), "https://maps.googleapis.com/maps/api/distancematrix/json?");
}

}  // namespace
}  // namespace hvgm
