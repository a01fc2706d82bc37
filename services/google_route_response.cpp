/*
 * Maps the directions reply's types to and from JSON text. Each describe overload names a type's
 * keys once, in one order, for both reading and writing. The JSON reader walks those keys with a
 * FieldReader to fill the fields. readEnum and writeEnum let the generic reader and writer handle
 * GoogleTravelMode through its four raw texts. The three ListBound constants cap how many routes,
 * legs and steps a reply may decode into, and fromJson and toJson are thin entry points over
 * decodeRoot and encode.
 */
#include "services/google_route_response.hpp"

#include "services/internal/json_reader.hpp"
#include "services/internal/json_writer.hpp"

namespace hvgm {

// The switch covers every enumerator, so the return after it is reached only for a value cast from
// an integer outside the enumeration; such a value yields "DRIVING".
std::string_view rawValue(GoogleTravelMode mode) {
    switch (mode) {
        case GoogleTravelMode::driving:
            return "DRIVING";
        case GoogleTravelMode::walking:
            return "WALKING";
        case GoogleTravelMode::bicycling:
            return "BICYCLING";
        case GoogleTravelMode::transit:
            return "TRANSIT";
    }
    return "DRIVING";
}

// Compares the text exactly against each mode's raw text in turn, so "driving" or " DRIVING" gives
// none.
std::optional<GoogleTravelMode> googleTravelMode(std::string_view text) {
    for (const auto mode : {GoogleTravelMode::driving, GoogleTravelMode::walking, GoogleTravelMode::bicycling,
                            GoogleTravelMode::transit}) {
        if (text == rawValue(mode)) return mode;
    }
    return std::nullopt;
}

// Positional initializers set elements, holder and perList: at most 10 routes in one list, with no
// count kept across the reply.
constexpr json::ListBound kRoutesOfAReply{"routes", "a reply", GoogleRouteResponse::maxRoutes};
// At most 26 legs in any one route; like routes, legs are not counted across the reply.
constexpr json::ListBound kLegsOfARoute{"legs", "a route", GoogleRoute::maxLegs};
// Only perReply is set, so a single steps list has no limit of its own. The steps of every leg
// share one running count because ReplyTally keys its counts by this object's address; another
// ListBound with equal values would get a count of its own.
constexpr json::ListBound kStepsOfAReply{
    .elements = "steps", .holder = "a reply", .perReply = GoogleRouteResponse::maxSteps};

// Each type's keys, in the order they are read and written. Keep them in step with the
// reply's published form: a std::optional field is optional, any other is required.

template <class V>
void describe(V& v, GoogleCoordinate& x) {
    v("lat", x.lat);
    v("lng", x.lng);
}

template <class V>
void describe(V& v, GoogleBounds& x) {
    v("northeast", x.northeast);
    v("southwest", x.southwest);
}

template <class V>
void describe(V& v, GoogleDistance& x) {
    v("text", x.text);
    v("value", x.value);
}

template <class V>
void describe(V& v, GooglePolyline& x) {
    v("points", x.points);
}

template <class V>
void describe(V& v, GoogleLocation& x) {
    v("location", x.location);
    v("name", x.name);
}

template <class V>
void describe(V& v, GoogleTime& x) {
    v("text", x.text);
    v("time_zone", x.time_zone);
    v("value", x.value);
}

template <class V>
void describe(V& v, GoogleTransitAgency& x) {
    v("name", x.name);
    v("url", x.url);
}

template <class V>
void describe(V& v, GoogleTransitVehicle& x) {
    v("icon", x.icon);
    v("name", x.name);
    v("type", x.type);
}

template <class V>
void describe(V& v, GoogleTransitLine& x) {
    v("agencies", x.agencies);
    v("short_name", x.short_name);
    v("vehicle", x.vehicle);
}

template <class V>
void describe(V& v, GoogleTransitDetails& x) {
    v("arrival_stop", x.arrival_stop);
    v("arrival_time", x.arrival_time);
    v("departure_stop", x.departure_stop);
    v("departure_time", x.departure_time);
    v("headsign", x.headsign);
    v("line", x.line);
    v("num_stops", x.num_stops);
    v("trip_short_name", x.trip_short_name);
}

template <class V>
void describe(V& v, GoogleStep& x) {
    // The keys are the reply's snake_case names while most fields here are camelCase, so the key
    // string, not the field name, must match the reply; every field is optional, so a step of {}
    // decodes.
    v("distance", x.distance);
    v("duration", x.duration);
    v("end_location", x.endLocation);
    v("html_instructions", x.htmlInstructions);
    v("polyline", x.polyline);
    v("start_location", x.startLocation);
    v("travel_mode", x.travelMode);
    v("maneuver", x.maneuver);
    v("transit_details", x.transit_details);
}

template <class V>
void describe(V& v, GoogleLeg& x) {
    v("distance", x.distance);
    v("duration", x.duration);
    v("end_address", x.endAddress);
    v("end_location", x.endLocation);
    v("start_address", x.startAddress);
    v("start_location", x.startLocation);
    v("steps", x.steps, kStepsOfAReply);
}

template <class V>
void describe(V& v, GoogleRoute& x) {
    v("bounds", x.bounds);
    v("copyrights", x.copyrights);
    v("legs", x.legs, kLegsOfARoute);
    v("overview_polyline", x.overviewPolyline);
    v("summary", x.summary);
    v("warnings", x.warnings);
}

template <class V>
void describe(V& v, GoogleRouteResponse& x) {
    // routes and status are required, and this order decides which failure is reported first: a
    // reply lacking both fails with keyNotFound at $.routes.
    v("routes", x.routes, kRoutesOfAReply);
    v("status", x.status);
    v("error_message", x.errorMessage);
}

// Lives in namespace hvgm so that the unqualified readEnum call in json::read finds it by
// argument-dependent lookup on GoogleTravelMode. A non-string fails as typeMismatch; a string
// naming no mode, such as "driving", fails as dataCorrupted, with the text carried as
// offendingText.
void readEnum(simdjson::dom::element value, const json::Path& path, GoogleTravelMode& out) {
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        json::fail(GoogleDecodingError::Kind::typeMismatch, path,
                   "expected a string, found " + std::string(json::typeName(value.type())));
    }
    const auto mode = googleTravelMode(text);
    if (!mode) {
        json::failOnText(GoogleDecodingError::Kind::dataCorrupted, path, text,
                         "is not a travel mode (DRIVING, WALKING, BICYCLING or TRANSIT)");
    }
    out = *mode;
}

// Gives the writer the same raw text that readEnum accepts, so a mode encoded here reads back as
// itself.
void writeEnum(json::JsonWriter& writer, GoogleTravelMode mode) { writer.value(rawValue(mode)); }

namespace {

template <class T>
std::string encode(const T& value) {
    json::JsonWriter writer;
    json::write(writer, value);
    return writer.take();
}

}  // namespace

// clang-format off
template <> GoogleCoordinate fromJson<GoogleCoordinate>(std::string_view j) { return json::decodeRoot<GoogleCoordinate>(j); }
// Each specialization runs decodeRoot: parse, check for a stop, read under a fresh ReplyTally, and
// turn any Failure into a GoogleDecodingError carrying the reply's status; any type can be the
// root, and its bounds are counted from zero each time.
template <> GoogleBounds fromJson<GoogleBounds>(std::string_view j) { return json::decodeRoot<GoogleBounds>(j); }
template <> GoogleDistance fromJson<GoogleDistance>(std::string_view j) { return json::decodeRoot<GoogleDistance>(j); }
template <> GooglePolyline fromJson<GooglePolyline>(std::string_view j) { return json::decodeRoot<GooglePolyline>(j); }
template <> GoogleLocation fromJson<GoogleLocation>(std::string_view j) { return json::decodeRoot<GoogleLocation>(j); }
template <> GoogleTime fromJson<GoogleTime>(std::string_view j) { return json::decodeRoot<GoogleTime>(j); }
template <> GoogleTransitAgency fromJson<GoogleTransitAgency>(std::string_view j) { return json::decodeRoot<GoogleTransitAgency>(j); }
template <> GoogleTransitVehicle fromJson<GoogleTransitVehicle>(std::string_view j) { return json::decodeRoot<GoogleTransitVehicle>(j); }
template <> GoogleTransitLine fromJson<GoogleTransitLine>(std::string_view j) { return json::decodeRoot<GoogleTransitLine>(j); }
template <> GoogleTransitDetails fromJson<GoogleTransitDetails>(std::string_view j) { return json::decodeRoot<GoogleTransitDetails>(j); }
template <> GoogleStep fromJson<GoogleStep>(std::string_view j) { return json::decodeRoot<GoogleStep>(j); }
template <> GoogleLeg fromJson<GoogleLeg>(std::string_view j) { return json::decodeRoot<GoogleLeg>(j); }
template <> GoogleRoute fromJson<GoogleRoute>(std::string_view j) { return json::decodeRoot<GoogleRoute>(j); }
template <> GoogleRouteResponse fromJson<GoogleRouteResponse>(std::string_view j) { return json::decodeRoot<GoogleRouteResponse>(j); }
// A bare JSON string such as "WALKING" decodes through readEnum; an object or a number fails as
// typeMismatch at $.
template <> GoogleTravelMode fromJson<GoogleTravelMode>(std::string_view j) { return json::decodeRoot<GoogleTravelMode>(j); }
// clang-format on

std::string toJson(const GoogleCoordinate& value) { return encode(value); }
// Each overload encodes with a writer of its own, so calls share no state.
std::string toJson(const GoogleBounds& value) { return encode(value); }
std::string toJson(const GoogleDistance& value) { return encode(value); }
std::string toJson(const GooglePolyline& value) { return encode(value); }
std::string toJson(const GoogleLocation& value) { return encode(value); }
std::string toJson(const GoogleTime& value) { return encode(value); }
std::string toJson(const GoogleTransitAgency& value) { return encode(value); }
std::string toJson(const GoogleTransitVehicle& value) { return encode(value); }
std::string toJson(const GoogleTransitLine& value) { return encode(value); }
std::string toJson(const GoogleTransitDetails& value) { return encode(value); }
std::string toJson(const GoogleStep& value) { return encode(value); }
std::string toJson(const GoogleLeg& value) { return encode(value); }
std::string toJson(const GoogleRoute& value) { return encode(value); }
std::string toJson(const GoogleRouteResponse& value) { return encode(value); }
std::string toJson(GoogleTravelMode value) { return encode(value); }

}  // namespace hvgm
