#include <gtest/gtest.h>

#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/core/hv_log.hpp"
#include "platform/core/hv_route.hpp"
#include "platform/net/transport_error.hpp"
#include "services/google_decoding_error.hpp"
#include "services/google_route_response.hpp"

namespace hvgm {
namespace {

/// Captures the lines written to the core's log while alive.
class CapturedLog {
  public:
    CapturedLog() {
        previous_ =
            hv::HVLog::setSink([this](const hv::HVLogChannel& channel, hv::HVLogLevel level, std::string_view line) {
                lines_.push_back(channel.name() + "/" + (level == hv::HVLogLevel::debug ? "debug" : "other") + ": " +
                                 std::string(line));
            });
    }
    ~CapturedLog() { hv::HVLog::setSink(std::move(previous_)); }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    hv::HVLog::Sink previous_;
    std::vector<std::string> lines_;
};

GoogleRoute routeFrom(const std::string& json) { return fromJson<GoogleRoute>(json); }

// Catches totals that skip legs without a value, or a missing distance not read as 0.
TEST(RouteConversion, SumsLegDurationsAndDistances) {
    const auto route = routeFrom(R"({"legs": [{"duration": {"value": 100}, "distance": {"value": 1000}},
                                              {"duration": {"value": 250}}]})")
                           .toRoute();
    ASSERT_EQ(route.legs.size(), 2u);
    EXPECT_EQ(route.duration, 350.0);
    EXPECT_EQ(route.distance, 1000.0);
    EXPECT_EQ(route.legs[1].distance, 0.0);
}

// Catches texts of the route dropped when it has no legs, or totals that are not zero.
TEST(RouteConversion, KeepsTheTextsOfARouteWithoutLegs) {
    const auto route = routeFrom(R"({"copyrights": "c", "summary": "s", "warnings": ["w1", "w2"]})").toRoute();
    EXPECT_TRUE(route.legs.empty());
    EXPECT_EQ(route.duration, 0.0);
    EXPECT_EQ(route.distance, 0.0);
    EXPECT_EQ(route.copyrights, "c");
    EXPECT_EQ(route.summary, "s");
    EXPECT_EQ(route.warnings, (std::vector<std::string>{"w1", "w2"}));
    const auto bare = routeFrom("{}").toRoute();
    EXPECT_EQ(bare.copyrights, std::nullopt);
    EXPECT_EQ(bare.summary, std::nullopt);
}

struct LegCase {
    std::string name;
    std::string legJson;
    hv::HVRouteCoordinateInternal start;
    std::string startAddress;
};

// Catches absent locations or addresses not falling back to zero and empty text.
TEST(RouteConversion, FillsAbsentLegValuesWithDefaults) {
    const std::vector<LegCase> cases = {
        {"no start location", "{}", {0.0, 0.0, 0.0}, ""},
        {"latitude only", R"({"start_location": {"lat": 55.5}})", {55.5, 0.0, 0.0}, ""},
        {"complete",
         R"({"start_location": {"lat": 1.5, "lng": -2}, "start_address": "Here"})",
         {1.5, -2.0, 0.0},
         "Here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto leg = routeFrom(R"({"legs": [)" + c.legJson + "]}").toRoute().legs.at(0);
        EXPECT_EQ(leg.start_location, c.start);
        EXPECT_EQ(leg.end_location, hv::HVRouteCoordinateInternal(0, 0, 0));
        EXPECT_EQ(leg.start_address, c.startAddress);
        EXPECT_EQ(leg.end_address, "");
        EXPECT_TRUE(leg.steps.empty());
        EXPECT_EQ(leg.routeLegType, hv::HVRouteLegType::external);
    }
}

struct StepCase {
    std::string name;
    std::string stepJson;
    std::vector<hv::HVRouteCoordinateInternal> geometry;
    bool hasPolyline;
    std::size_t logLines;
};

// Catches a geometry that is not the decoded path in order, a polyline object kept for points
// the core rejects, a missing log line for them, and a step without points treated as an error.
TEST(RouteConversion, TurnsStepPointsIntoGeometryAndPolyline) {
    const std::vector<StepCase> cases = {
        {"three points",
         R"({"polyline": {"points": "_p~iF~ps|U_ulLnnqC_mqNvxq`@"}})",
         {{38.5, -120.2, 0}, {40.7, -120.95, 0}, {43.252, -126.453, 0}},
         true,
         0},
        {"one point at zero", R"({"polyline": {"points": "??"}})", {{0.0, 0.0, 0}}, true, 0},
        {"empty points", R"({"polyline": {"points": ""}})", {}, true, 0},
        {"points cut off", R"({"polyline": {"points": "_p~iF"}})", {}, false, 1},
        {"points with a space", R"({"polyline": {"points": "?? "}})", {}, false, 1},
        {"no points", R"({"polyline": {}})", {}, false, 0},
        {"no polyline", "{}", {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        const auto step = fromJson<GoogleStep>(c.stepJson).toRouteStep();
        EXPECT_EQ(step.geometry, c.geometry);
        EXPECT_EQ(step.polyline.has_value(), c.hasPolyline);
        ASSERT_EQ(log.lines().size(), c.logLines);
        for (const auto& line : log.lines())
            EXPECT_EQ(line, "google/debug: Invalid polyline data in route from Google.");
    }
}

// Catches a rejected polyline that stops the conversion, or one log line for several steps.
TEST(RouteConversion, LogsOnceForEachStepWithRejectedPoints) {
    CapturedLog log;
    const auto route = routeFrom(R"({"legs": [{"steps": [{"polyline": {"points": "~"}}, {"polyline": {"points": "??"}},
                                                          {"polyline": {"points": "_"}}]}]})")
                           .toRoute();
    const auto& steps = route.legs.at(0).steps;
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_FALSE(steps[0].polyline);
    EXPECT_TRUE(steps[1].polyline);
    EXPECT_FALSE(steps[2].polyline);
    EXPECT_EQ(log.lines().size(), 2u);
}

// Catches a step's numbers, texts or travel mode lost or given other defaults.
TEST(RouteConversion, CopiesStepValuesAndDefaults) {
    const auto walking =
        fromJson<GoogleStep>(R"({"duration": {"value": 60, "text": "1 min"}, "distance": {"value": 80.5},
        "start_location": {"lat": 1, "lng": 2}, "end_location": {"lat": 3, "lng": 4},
        "html_instructions": "Head <b>north</b>", "travel_mode": "WALKING", "maneuver": "turn-left"})")
            .toRouteStep();
    EXPECT_EQ(walking.duration, 60.0);
    EXPECT_EQ(walking.distance, 80.5);
    EXPECT_EQ(walking.start_location, hv::HVRouteCoordinateInternal(1, 2, 0));
    EXPECT_EQ(walking.end_location, hv::HVRouteCoordinateInternal(3, 4, 0));
    EXPECT_EQ(walking.html_instructions, "Head <b>north</b>");
    EXPECT_EQ(walking.travel_mode, "WALKING");

    const auto bare = fromJson<GoogleStep>("{}").toRouteStep();
    EXPECT_EQ(bare.duration, 0.0);
    EXPECT_EQ(bare.html_instructions, "");
    EXPECT_EQ(bare.travel_mode, "unknown");
    EXPECT_EQ(bare.transit_details, std::nullopt);
}

// Catches absent optional transit keys not reaching the core as its defaults, and agencies
// out of order.
TEST(RouteConversion, GivesAbsentTransitKeysTheCoreDefaults) {
    const auto details = fromJson<GoogleTransitDetails>(R"({
        "arrival_stop": {"location": {"lat": 1}, "name": "A"},
        "arrival_time": {"text": "t", "time_zone": "z", "value": 7},
        "departure_stop": {"location": {}, "name": "D"},
        "departure_time": {"text": "u", "time_zone": "y", "value": 3},
        "line": {"agencies": [{"name": "First"}, {"url": "u2"}], "vehicle": {"name": "Bus", "type": "BUS"}}})");
    const auto converted = transitDetails(details).value();
    EXPECT_EQ(converted.arrival_stop, hv::HVTransitStopInternal("A", {1, 0, 0}));
    EXPECT_EQ(converted.departure_stop, hv::HVTransitStopInternal("D", {0, 0, 0}));
    EXPECT_EQ(converted.arrival_time, hv::HVTransitTimeInternal("t", "z", 7));
    EXPECT_EQ(converted.headsign, std::nullopt);
    EXPECT_EQ(converted.num_stops, std::nullopt);
    EXPECT_EQ(converted.line, hv::HVTransitLineInternal("", {{"First", std::nullopt}, {std::nullopt, "u2"}},
                                                        hv::HVTransitVehicleInternal(std::nullopt, "Bus", "BUS")));
    EXPECT_EQ(transitDetails(std::nullopt), std::nullopt);
}

struct PolylineJsonCase {
    std::string json;
    bool accepted;
};

// Catches the core accepting points that are not an encoded polyline, or JSON of another shape.
TEST(EncodedPolyline, CoreDecodingAcceptsOnlyValidEncodedPaths) {
    const std::vector<PolylineJsonCase> cases = {
        {R"({"points": "_p~iF~ps|U"})", true},
        {R"({"points": "", "other": 1})", true},
        {R"({"points": "a\\b"})", false},
        {R"({"points": "_p~iF"})", false},
        {R"({"points": 5})", false},
        {R"({})", false},
        {R"(["??"])", false},
        {R"({"points": )", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.accepted) {
            EXPECT_NO_THROW(hv::HVEncodedPolylineInternal::decodeJson(c.json));
        } else {
            EXPECT_THROW(hv::HVEncodedPolylineInternal::decodeJson(c.json), hv::HVDecodingError);
        }
    }
    EXPECT_EQ(hv::HVEncodedPolylineInternal::decodeJson(R"({"points": "??"})").coordinates(),
              (std::vector<platform::Coordinate>{{0.0, 0.0}}));
}

// Catches the direct way of making the object drifting from the JSON one: another path, other
// points kept, or a text one of them accepts and the other rejects.
TEST(EncodedPolyline, FromPointsMakesWhatDecodingTheJsonMakes) {
    const std::vector<std::string> texts = {
        "_p~iF~ps|U_ulLnnqC_mqNvxq`@", "", "??", "_p~iF", "a\\b", "~", "_p~iF~ps|U "};
    for (const auto& points : texts) {
        SCOPED_TRACE(points);
        std::string json = "{\"points\":\"";
        for (const char c : points) {
            if (c == '\\' || c == '"') json.push_back('\\');
            json.push_back(c);
        }
        json += "\"}";
        std::optional<hv::HVEncodedPolylineInternal> viaJson;
        try {
            viaJson = hv::HVEncodedPolylineInternal::decodeJson(json);
        } catch (const hv::HVDecodingError&) {
        }
        const auto direct = hv::HVEncodedPolylineInternal::fromPoints(points);
        ASSERT_EQ(direct.has_value(), viaJson.has_value());
        if (!direct) continue;
        EXPECT_EQ(direct->points(), points);
        EXPECT_EQ(direct->coordinates(), viaJson->coordinates());
    }
}

// Catches a step's geometry that keeps part of a path whose points the core rejects: a value too
// wide for 32 bits is found only after the points before it were decoded.
TEST(EncodedPolyline, FromPointsAppendsTheWholePathOrNothing) {
    const hv::HVRouteCoordinateInternal earlier(1, 2, 3);
    std::string points;
    for (int i = 0; i < 600; ++i) points += "_ibE_ibE";  // 600 steps of 1 degree: past the first run
    std::vector<hv::HVRouteCoordinateInternal> path = {earlier};
    const auto polyline = hv::HVEncodedPolylineInternal::fromPoints(points, path);
    ASSERT_TRUE(polyline);
    EXPECT_EQ(polyline->points(), points);
    ASSERT_EQ(path.size(), 601u);
    EXPECT_EQ(path[0], earlier);
    EXPECT_EQ(path[600], hv::HVRouteCoordinateInternal(600, 600, 0));
    EXPECT_EQ(polyline->coordinates().size(), 600u);

    std::vector<hv::HVRouteCoordinateInternal> rejected = {earlier};
    EXPECT_FALSE(hv::HVEncodedPolylineInternal::fromPoints(points + "______C?", rejected));
    EXPECT_EQ(rejected, std::vector<hv::HVRouteCoordinateInternal>{earlier});
}

// Catches a stop that is only looked at by the transport: a reply with many legs then goes on
// being decoded and converted and ends with a normal result.
TEST(RouteConversion, StopsWhileDecodingAndConverting) {
    const std::string json = R"({"routes": [{"legs": [{"steps": [{}, {}]}, {}]}], "status": "OK"})";
    std::stop_source stopped;
    stopped.request_stop();
    {
        const json::StopScope scope(stopped.get_token());
        EXPECT_THROW(fromJson<GoogleRouteResponse>(json), platform::CancellationError);
    }
    const auto reply = fromJson<GoogleRouteResponse>(json);
    EXPECT_THROW(reply.routes.at(0).toRoute(stopped.get_token()), platform::CancellationError);
    EXPECT_EQ(reply.routes.at(0).toRoute(std::stop_source().get_token()).legs.size(), 2u);
}

}  // namespace
}  // namespace hvgm
