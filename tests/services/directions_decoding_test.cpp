/*
 * Checks how a directions reply is read from JSON and written back to it. Failure cases feed whole
 * replies to the decoder and expect the kind of the first fault and the JSON path where it sits.
 * Success cases wrap a single step with replyWithStep and inspect the decoded GoogleStep. The
 * encoding tests compare the exact output text, then decode what was written and expect the same
 * value back. transitStep and kMinimalLine build transit steps that hold just the required keys,
 * so each case changes one thing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/google_decoding_error.hpp"
#include "services/google_route_response.hpp"
#include "tests/services/decoding_expectations.hpp"

namespace hvgm {
namespace {

using Kind = GoogleDecodingError::Kind;

// A reply with one route, one leg and one step whose JSON is `step`.
std::string replyWithStep(const std::string& step) {
    // The step sits at routes[0].legs[0].steps[0], which is the path prefix the failure cases
    // expect. The status is always "OK", so a fault can only come from the step.
    return R"({"routes": [{"legs": [{"steps": [)" + step + R"(]}]}], "status": "OK"})";
}

// These are the four stop and time keys every transit_details object needs. The departure stop's
// location is an empty object, which must decode because latitude and longitude are optional.
const std::string kStops =
    R"("arrival_stop": {"location": {"lat": 1, "lng": 2}, "name": "A"},
       "arrival_time": {"text": "9:00", "time_zone": "Z", "value": 100},
       "departure_stop": {"location": {}, "name": "D"},
       "departure_time": {"text": "8:00", "time_zone": "Z", "value": 50})";

// Transit details whose line is `line`, with `extra` keys added.
std::string transitStep(const std::string& line, const std::string& extra = "") {
    // `extra` goes right after the line's value inside transit_details, so it must begin with a
    // comma, as in `, "num_stops": 4`.
    return R"({"transit_details": {)" + kStops + R"(, "line": )" + line + extra + "}}";
}

// A line with one agency that has no keys and a vehicle without an icon: the least the decoder
// accepts for a line.
const std::string kMinimalLine = R"({"agencies": [{}], "vehicle": {"name": "Bus", "type": "BUS"}})";

// One reply that must fail. kind is the expected error kind, and path is the JSON path, rooted at
// "$", of the first faulty value.
struct FailureCase {
    std::string name;
    std::string json;
    Kind kind;
    std::string path;
};

// Catches a decoder that accepts what the reply format forbids, fails with the wrong kind, or
// names the wrong place; the first failure anywhere fails the whole reply.
TEST(DirectionsReplyDecoding, FailsWithTheKindAndPathOfTheFirstFault) {
    // Path prefix of the step that replyWithStep builds.
    const std::string step = "$.routes[0].legs[0].steps[0]";
    // With both keys missing the fault is at $.routes, and with empty transit_details it is at
    // arrival_stop: the first missing key in the order the decoder reads. A string where a number
    // belongs is typeMismatch. A value of the right JSON type that cannot be held is
    // dataCorrupted, like "walking" for a travel mode, 4.5 stops, or 9223372036854775808 stops
    // (2^63, one past the int64 maximum). In the fractional time-value case the departure keys are
    // missing too, yet the error names arrival_time.value, because it comes first.
    const std::vector<FailureCase> cases = {
        {"not JSON", R"({"routes": [)", Kind::dataCorrupted, "$"},
        {"root not an object", "[]", Kind::typeMismatch, "$"},
        {"both keys missing", "{}", Kind::keyNotFound, "$.routes"},
        {"status missing", R"({"routes": []})", Kind::keyNotFound, "$.status"},
        {"status null", R"({"routes": [], "status": null})", Kind::valueNotFound, "$.status"},
        {"status a number", R"({"routes": [], "status": 1})", Kind::typeMismatch, "$.status"},
        {"routes an object", R"({"routes": {}, "status": "OK"})", Kind::typeMismatch, "$.routes"},
        {"route null in the list", R"({"routes": [null], "status": "OK"})", Kind::valueNotFound, "$.routes[0]"},
        {"warning not a string", R"({"routes": [{"warnings": ["a", 2]}], "status": "OK"})", Kind::typeMismatch,
         "$.routes[0].warnings[1]"},
        {"lat a string", replyWithStep(R"({"start_location": {"lat": "1"}})"), Kind::typeMismatch,
         step + ".start_location.lat"},
        {"travel mode in lower case", replyWithStep(R"({"travel_mode": "walking"})"), Kind::dataCorrupted,
         step + ".travel_mode"},
        {"travel mode a number", replyWithStep(R"({"travel_mode": 1})"), Kind::typeMismatch, step + ".travel_mode"},
        {"transit details empty", replyWithStep(R"({"transit_details": {}})"), Kind::keyNotFound,
         step + ".transit_details.arrival_stop"},
        {"num_stops a fraction", replyWithStep(transitStep(kMinimalLine, R"(, "num_stops": 4.5)")), Kind::dataCorrupted,
         step + ".transit_details.num_stops"},
        {"num_stops a string", replyWithStep(transitStep(kMinimalLine, R"(, "num_stops": "4")")), Kind::typeMismatch,
         step + ".transit_details.num_stops"},
        {"num_stops past int64", replyWithStep(transitStep(kMinimalLine, R"(, "num_stops": 9223372036854775808)")),
         Kind::dataCorrupted, step + ".transit_details.num_stops"},
        {"agencies missing", replyWithStep(transitStep(R"({"vehicle": {"name": "Bus", "type": "BUS"}})")),
         Kind::keyNotFound, step + ".transit_details.line.agencies"},
        {"vehicle type missing", replyWithStep(transitStep(R"({"agencies": [], "vehicle": {"name": "Bus"}})")),
         Kind::keyNotFound, step + ".transit_details.line.vehicle.type"},
        {"stop name null", replyWithStep(R"({"transit_details": {"arrival_stop": {"location": {}, "name": null}}})"),
         Kind::valueNotFound, step + ".transit_details.arrival_stop.name"},
        {"time value a fraction", replyWithStep(R"({"transit_details": {"arrival_stop": {"location": {}, "name": "A"},
                           "arrival_time": {"text": "", "time_zone": "", "value": 1.5}}})"),
         Kind::dataCorrupted, step + ".transit_details.arrival_time.value"},
        {"second route broken", R"({"routes": [{"summary": "ok"}, {"summary": 3}], "status": "OK"})",
         Kind::typeMismatch, "$.routes[1].summary"},
        // Valid JSON integers too wide for an integer reader fail at their own field, not at "$".
        {"num_stops past 2^64", replyWithStep(transitStep(kMinimalLine, R"(, "num_stops": 100000000000000000000)")),
         Kind::dataCorrupted, step + ".transit_details.num_stops"},
        {"time value below -2^63", replyWithStep(R"({"transit_details": {"arrival_stop": {"location": {}, "name": "A"},
                           "arrival_time": {"text": "", "time_zone": "", "value": -92233720368547758090}}})"),
         Kind::dataCorrupted, step + ".transit_details.arrival_time.value"},
    };
    for (const auto& c : cases) {
        // Names the case in any failure reported inside the loop.
        SCOPED_TRACE(c.name);
        // Checks that decoding c.json fails with c.kind at c.path.
        services_test::expectDecodingFailure<GoogleRouteResponse>(c.json, c.kind, c.path);
    }
}

// One step that must decode: stepJson is wrapped by replyWithStep, and check inspects the decoded
// step.
struct SuccessCase {
    std::string name;
    std::string stepJson;
    std::function<void(const GoogleStep&)> check;
};

// Catches optional keys that fail when missing or null, null read as a value, numbers read
// with the wrong type, and unknown keys that are not ignored.
TEST(DirectionsReplyDecoding, ReadsOptionalAndNullKeysAsAbsent) {
    // Each case changes one thing against an empty step. A null or missing optional becomes
    // std::nullopt, and 4.0 is accepted as the whole number 4. Keys the model has no field for,
    // like "x" or the polyline's "levels", are skipped along with anything nested in them.
    const std::vector<SuccessCase> cases = {
        {"empty step", "{}", [](const GoogleStep& s) { EXPECT_EQ(s, GoogleStep{}); }},
        {"lat null", R"({"start_location": {"lat": null, "lng": 3}})",
         [](const GoogleStep& s) {
             // A null latitude leaves the latitude empty but does not drop the location or its
             // longitude.
             EXPECT_EQ(s.startLocation->lat, std::nullopt);
             EXPECT_EQ(s.startLocation->lng, 3.0);
         }},
        {"travel mode WALKING", R"({"travel_mode": "WALKING"})",
         [](const GoogleStep& s) { EXPECT_EQ(s.travelMode, GoogleTravelMode::walking); }},
        {"travel mode null", R"({"travel_mode": null})",
         [](const GoogleStep& s) { EXPECT_EQ(s.travelMode, std::nullopt); }},
        {"transit details null", R"({"transit_details": null})",
         [](const GoogleStep& s) { EXPECT_EQ(s.transit_details, std::nullopt); }},
        {"distance with only a value", R"({"distance": {"value": 1200}})",
         [](const GoogleStep& s) {
             // Whole numbers in a distance are read as doubles, and a missing text stays empty.
             EXPECT_EQ(s.distance->value, 1200.0);
             EXPECT_EQ(s.distance->text, std::nullopt);
         }},
        {"unknown keys", R"({"x": [1, {"y": null}], "polyline": {"points": "??", "levels": 3}, "maneuver": "turn"})",
         [](const GoogleStep& s) {
             EXPECT_EQ(s.polyline->points, "??");
             EXPECT_EQ(s.maneuver, "turn");
         }},
        {"transit without the keys the service may leave out", transitStep(kMinimalLine),
         [](const GoogleStep& s) {
             // The single empty agency in kMinimalLine decodes to one default GoogleTransitAgency,
             // and the departure stop's empty location decodes to a default GoogleCoordinate.
             const auto& t = *s.transit_details;
             EXPECT_EQ(t.trip_short_name, std::nullopt);
             EXPECT_EQ(t.headsign, std::nullopt);
             EXPECT_EQ(t.num_stops, std::nullopt);
             EXPECT_EQ(t.line.short_name, std::nullopt);
             EXPECT_EQ(t.line.agencies, std::vector<GoogleTransitAgency>{GoogleTransitAgency{}});
             EXPECT_EQ(t.line.vehicle.icon, std::nullopt);
             EXPECT_EQ(t.departure_stop.location, GoogleCoordinate{});
             EXPECT_EQ(t.arrival_stop.location.lat, 1.0);
             EXPECT_EQ(t.arrival_time.value, 100);
         }},
        {"num_stops whole",
         transitStep(R"({"agencies": [], "vehicle": {"name": "B", "type": "BUS"}})",
                     R"(, "num_stops": 4, "headsign": "North")"),
         [](const GoogleStep& s) {
             EXPECT_EQ(s.transit_details->num_stops, 4);
             EXPECT_EQ(s.transit_details->headsign, "North");
             // An empty agencies list is kept as an empty list, unlike a missing one, which fails.
             EXPECT_TRUE(s.transit_details->line.agencies.empty());
         }},
        {"num_stops written with a fraction of zero", transitStep(kMinimalLine, R"(, "num_stops": 4.0)"),
         [](const GoogleStep& s) { EXPECT_EQ(s.transit_details->num_stops, 4); }},
        // Integers beyond 64 bits are valid JSON: read as doubles where a double is read, and
        // ignored under a key nobody reads; digits inside a text stay text.
        {"integers wider than 64 bits",
         R"({"value": 100000000000000000000, "x": [-100000000000000000000000],
             "distance": {"value": 18446744073709551616, "text": "123456789012345678901234567890"},
             "start_location": {"lat": -9223372036854775809, "lng": 340282366920938463463374607431768211456}})",
         [](const GoogleStep& s) {
             // 18446744073709551616 is 2^64 and is read exactly as a double. -9223372036854775809
             // is one past -2^63 and rounds to the nearest double, -2^63. The 39-digit longitude
             // is 2^128. The step's top-level "value" and the array under "x" are unknown keys and
             // must be skipped.
             EXPECT_EQ(s.distance->value, 0x1p64);
             EXPECT_EQ(s.distance->text, "123456789012345678901234567890");
             EXPECT_EQ(s.startLocation->lat, -0x1p63);
             EXPECT_EQ(s.startLocation->lng, 0x1p128);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // routes is a plain list while legs and steps are optional, hence at() on the first and ->
        // on the others; at() throws if a list is shorter.
        const auto reply = fromJson<GoogleRouteResponse>(replyWithStep(c.stepJson));
        c.check(reply.routes.at(0).legs->at(0).steps->at(0));
    }
}

// Catches an empty route list treated as a failure, or an empty route given defaults.
TEST(DirectionsReplyDecoding, ReadsEmptyRoutesAndEmptyRouteObjects) {
    // Any status text is accepted, since the decoder does not check it against known values, and
    // an empty route list is a valid reply.
    const auto none = fromJson<GoogleRouteResponse>(R"({"routes": [], "status": "ANYTHING"})");
    EXPECT_TRUE(none.routes.empty());
    EXPECT_EQ(none.status, "ANYTHING");
    const auto empty = fromJson<GoogleRouteResponse>(R"({"routes": [{}], "status": "OK"})");
    // A route object with no keys decodes to a default GoogleRoute with no field filled in.
    EXPECT_EQ(empty.routes, std::vector<GoogleRoute>{GoogleRoute{}});
}

// Catches a travel mode that does not read back what it writes, or matches loosely.
TEST(DirectionsReplyDecoding, TravelModeTextsMatchExactly) {
    // Each of the four modes must survive both the text conversion and a JSON round trip.
    for (const auto mode : {GoogleTravelMode::driving, GoogleTravelMode::walking, GoogleTravelMode::bicycling,
                            GoogleTravelMode::transit}) {
        EXPECT_EQ(googleTravelMode(rawValue(mode)), mode);
        EXPECT_EQ(fromJson<GoogleTravelMode>(toJson(mode)), mode);
    }
    // The raw text is the upper-case name, and only that exact text is read back: other casing or
    // a trailing space gives no mode.
    EXPECT_EQ(rawValue(GoogleTravelMode::bicycling), "BICYCLING");
    EXPECT_EQ(googleTravelMode("Driving"), std::nullopt);
    EXPECT_EQ(googleTravelMode("DRIVING "), std::nullopt);
}

// Catches an encoder that writes keys in another order, writes absent fields, or escapes texts
// so that they do not read back.
TEST(DirectionsReplyEncoding, WritesPresentFieldsInKeyOrder) {
    // Only three fields are set, so every other key must be left out of the output rather than
    // written as null.
    GoogleStep step;
    step.travelMode = GoogleTravelMode::transit;
    step.distance = GoogleDistance{std::nullopt, 1200.0};
    step.htmlInstructions = "Take \"the\" <b>bus</b>\\\n\x01 to Ørestad";
    EXPECT_EQ(toJson(step),
              R"({"distance":{"value":1200},"html_instructions":"Take \"the\" <b>bus</b>\\\n\u0001 to Ørestad",)"
              R"("travel_mode":"TRANSIT"})");
    EXPECT_EQ(fromJson<GoogleStep>(toJson(step)), step);
}

// Catches values that do not survive a round trip through the encoder: every field set.
TEST(DirectionsReplyEncoding, DecodingWhatItWritesGivesTheSameValue) {
    // Every field of the transit details is set, so a field the encoder drops or renames shows up
    // as a difference after the round trip.
    GoogleTransitDetails transit;
    transit.arrival_stop = {{1.5, -2.25}, "Arrive"};
    transit.arrival_time = {"10:00", "Europe/Copenhagen", 1700000000};
    transit.departure_stop = {{}, "Depart"};
    transit.departure_time = {"9:00", "Europe/Copenhagen", -5};
    transit.headsign = "Airport";
    transit.line = {{{"Agency", "https://a.example"}, {}}, "5C", {"icon.png", "Bus", "BUS"}};
    transit.num_stops = 12;
    transit.trip_short_name = "2076";
    // Values such as 0.1 + 0.2, which is not exactly 0.3, and 1e-05 need every significant digit
    // written to read back equal.
    GoogleStep step{GoogleDistance{"1 km", 1000.0},
                    GoogleDistance{"1 min", 60.5},
                    GoogleCoordinate{1e-05, 0.1 + 0.2},
                    "Go",
                    GooglePolyline{"_p~iF~ps|U_ulLnnqC"},
                    GoogleCoordinate{-0.0, 180.0},
                    GoogleTravelMode::transit,
                    "straight",
                    transit};
    GoogleLeg leg{GoogleDistance{}, std::nullopt,       "End",       GoogleCoordinate{2, 3},
                  "Start",          GoogleCoordinate{}, {{step, {}}}};
    GoogleRoute route{GoogleBounds{GoogleCoordinate{1, 2}, std::nullopt},
                      "© Map data",
                      {{leg}},
                      GooglePolyline{"??"},
                      "Summary",
                      {{"w1", "w2"}}};
    // The second route is empty, so a reply that mixes full and empty routes must also read back.
    const GoogleRouteResponse reply{{route, GoogleRoute{}}, "OK", "Note"};
    EXPECT_EQ(fromJson<GoogleRouteResponse>(toJson(reply)), reply);
    EXPECT_EQ(fromJson<GoogleTransitDetails>(toJson(transit)), transit);
}

// Catches a writer whose shortest form of a large double is a bare integer that a reader takes
// for one and rejects beyond 2^64.
TEST(DirectionsReplyEncoding, LargeDoublesReadBack) {
    // Each value is a whole number of magnitude 2^63 or more, so its shortest form could be
    // printed with no point or exponent; the reader must still take it as a double. The streamed
    // JSON shows the written text when a value fails.
    for (const double value : {0x1p63, 0x1p64, -0x1p64, 1e20, 123456789012345678901234.0, 1.7976931348623157e308}) {
        SCOPED_TRACE(value);
        const GoogleDistance distance{std::nullopt, value};
        EXPECT_EQ(fromJson<GoogleDistance>(toJson(distance)), distance) << toJson(distance);
    }
}

}  // namespace
}  // namespace hvgm
