#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/hv_route.hpp"
#include "services/google_json.hpp"

namespace hvgm {

// The directions web service's reply, as values. Lists keep the order of the JSON arrays. A
// std::optional field is absent when its key is missing or null; any other field is required.
// Decode with fromJson<T> (unknown keys are ignored; the first failure fails the whole reply)
// and encode with toJson (same keys, same order, absent fields left out). Plain values: copy
// them, share them between threads.

/// A step's travel mode as the reply writes it: exactly "DRIVING", "WALKING", "BICYCLING" or
/// "TRANSIT". Not the request option GoogleTravelModes.
enum class GoogleTravelMode { driving, walking, bicycling, transit };

/// "DRIVING", ... for a mode.
std::string_view rawValue(GoogleTravelMode mode);
/// The mode written exactly (case-sensitive) as `text`; none for any other text.
std::optional<GoogleTravelMode> googleTravelMode(std::string_view text);

/// A point in degrees.
struct GoogleCoordinate {
    std::optional<double> lat;
    std::optional<double> lng;
    friend bool operator==(const GoogleCoordinate&, const GoogleCoordinate&) = default;
};

/// The corners of a route's bounding box.
struct GoogleBounds {
    std::optional<GoogleCoordinate> northeast;
    std::optional<GoogleCoordinate> southwest;
    friend bool operator==(const GoogleBounds&, const GoogleBounds&) = default;
};

/// A text and a number: metres for a distance, seconds for a duration.
struct GoogleDistance {
    std::optional<std::string> text;
    std::optional<double> value;
    friend bool operator==(const GoogleDistance&, const GoogleDistance&) = default;
};

/// An encoded path (Encoded Polyline Algorithm Format) as the service sends it.
struct GooglePolyline {
    std::optional<std::string> points;
    friend bool operator==(const GooglePolyline&, const GooglePolyline&) = default;
};

/// A transit stop.
struct GoogleLocation {
    GoogleCoordinate location;
    std::string name;
    friend bool operator==(const GoogleLocation&, const GoogleLocation&) = default;
};

/// A transit arrival or departure; `value` is seconds since 1970.
struct GoogleTime {
    std::string text;
    std::string time_zone;
    std::int64_t value = 0;
    friend bool operator==(const GoogleTime&, const GoogleTime&) = default;
};

/// An operator of a transit line. The service leaves out what it does not know.
struct GoogleTransitAgency {
    std::optional<std::string> name;
    std::optional<std::string> url;
    friend bool operator==(const GoogleTransitAgency&, const GoogleTransitAgency&) = default;
};

/// The vehicle of a transit line.
struct GoogleTransitVehicle {
    std::optional<std::string> icon;
    std::string name;
    std::string type;
    friend bool operator==(const GoogleTransitVehicle&, const GoogleTransitVehicle&) = default;
};

/// A transit line.
struct GoogleTransitLine {
    std::vector<GoogleTransitAgency> agencies;
    std::optional<std::string> short_name;
    GoogleTransitVehicle vehicle;
    friend bool operator==(const GoogleTransitLine&, const GoogleTransitLine&) = default;
};

/// The transit part of a step. The keys that the service leaves out of ordinary replies
/// (a bus without a trip number, say) are optional; the others are required.
struct GoogleTransitDetails {
    GoogleLocation arrival_stop;
    GoogleTime arrival_time;
    GoogleLocation departure_stop;
    GoogleTime departure_time;
    std::optional<std::string> headsign;
    GoogleTransitLine line;
    std::optional<std::int64_t> num_stops;
    std::optional<std::string> trip_short_name;
    friend bool operator==(const GoogleTransitDetails&, const GoogleTransitDetails&) = default;
};

/// One step of a leg.
struct GoogleStep {
    std::optional<GoogleDistance> distance;
    std::optional<GoogleDistance> duration;
    std::optional<GoogleCoordinate> endLocation;
    std::optional<std::string> htmlInstructions;
    std::optional<GooglePolyline> polyline;
    std::optional<GoogleCoordinate> startLocation;
    std::optional<GoogleTravelMode> travelMode;
    std::optional<std::string> maneuver;
    std::optional<GoogleTransitDetails> transit_details;

    /// The core's step. Absent numbers and coordinates become 0, absent instructions the empty
    /// text, an absent travel mode "unknown". The geometry is the decoded path (empty when the
    /// step has no points or they do not decode). A step whose points the core rejects, or that
    /// has none, gets no polyline; a rejected one writes "Invalid polyline data in route from
    /// Google." to HVLog::google() at debug level. Never throws.
    hv::HVRouteStepInternal toRouteStep() const;

    friend bool operator==(const GoogleStep&, const GoogleStep&) = default;
};

/// One leg of a route.
struct GoogleLeg {
    std::optional<GoogleDistance> distance;
    std::optional<GoogleDistance> duration;
    std::optional<std::string> endAddress;
    std::optional<GoogleCoordinate> endLocation;
    std::optional<std::string> startAddress;
    std::optional<GoogleCoordinate> startLocation;
    std::optional<std::vector<GoogleStep>> steps;
    friend bool operator==(const GoogleLeg&, const GoogleLeg&) = default;
};

/// One route.
struct GoogleRoute {
    /// The directions service takes at most 25 waypoints besides the origin and the destination,
    /// so a route has at most 26 legs; a longer "legs" list fails to decode.
    static constexpr std::size_t maxLegs = 26;

    std::optional<GoogleBounds> bounds;
    std::optional<std::string> copyrights;
    std::optional<std::vector<GoogleLeg>> legs;
    std::optional<GooglePolyline> overviewPolyline;
    std::optional<std::string> summary;
    std::optional<std::vector<std::string>> warnings;

    /// The core's route: its texts, one core leg per leg (of route-leg type 1) with one core
    /// step per step, and the sums of the legs' durations and distances. Throws only
    /// platform::CancellationError, when `stop` is requested (checked before each leg).
    hv::HVRouteInternal toRoute(std::stop_token stop = {}) const;

    friend bool operator==(const GoogleRoute&, const GoogleRoute&) = default;
};

/// The whole reply. "status" and "error_message" are kept as sent and not interpreted here.
struct GoogleRouteResponse {
    /// The most routes a reply may hold; a longer "routes" list fails to decode. The service
    /// sends one route, and a few alternatives only when asked for them (the client never asks).
    static constexpr std::size_t maxRoutes = 10;
    /// The most steps that all legs of all routes of a reply may hold together; a reply with
    /// more fails to decode at the "steps" list that passes it. The service publishes no limit
    /// (it refuses routes that are too long), but a real reply has far fewer: a drive across a
    /// continent through 25 waypoints has a few thousand. Each step costs about 1.7 kB decoded
    /// and converted, so this keeps a reply's steps under 35 MB.
    static constexpr std::size_t maxSteps = 20000;

    std::vector<GoogleRoute> routes;
    std::string status;
    std::optional<std::string> errorMessage;
    friend bool operator==(const GoogleRouteResponse&, const GoogleRouteResponse&) = default;
};

/// The core's transit details for a step's details; none for none. Never throws.
std::optional<hv::HVTransitDetailsInternal> transitDetails(const std::optional<GoogleTransitDetails>& details);

template <>
GoogleCoordinate fromJson<GoogleCoordinate>(std::string_view json);
template <>
GoogleBounds fromJson<GoogleBounds>(std::string_view json);
template <>
GoogleDistance fromJson<GoogleDistance>(std::string_view json);
template <>
GooglePolyline fromJson<GooglePolyline>(std::string_view json);
template <>
GoogleLocation fromJson<GoogleLocation>(std::string_view json);
template <>
GoogleTime fromJson<GoogleTime>(std::string_view json);
template <>
GoogleTransitAgency fromJson<GoogleTransitAgency>(std::string_view json);
template <>
GoogleTransitVehicle fromJson<GoogleTransitVehicle>(std::string_view json);
template <>
GoogleTransitLine fromJson<GoogleTransitLine>(std::string_view json);
template <>
GoogleTransitDetails fromJson<GoogleTransitDetails>(std::string_view json);
template <>
GoogleStep fromJson<GoogleStep>(std::string_view json);
template <>
GoogleLeg fromJson<GoogleLeg>(std::string_view json);
template <>
GoogleRoute fromJson<GoogleRoute>(std::string_view json);
template <>
GoogleRouteResponse fromJson<GoogleRouteResponse>(std::string_view json);
template <>
GoogleTravelMode fromJson<GoogleTravelMode>(std::string_view json);

std::string toJson(const GoogleCoordinate& value);
std::string toJson(const GoogleBounds& value);
std::string toJson(const GoogleDistance& value);
std::string toJson(const GooglePolyline& value);
std::string toJson(const GoogleLocation& value);
std::string toJson(const GoogleTime& value);
std::string toJson(const GoogleTransitAgency& value);
std::string toJson(const GoogleTransitVehicle& value);
std::string toJson(const GoogleTransitLine& value);
std::string toJson(const GoogleTransitDetails& value);
std::string toJson(const GoogleStep& value);
std::string toJson(const GoogleLeg& value);
std::string toJson(const GoogleRoute& value);
std::string toJson(const GoogleRouteResponse& value);
std::string toJson(GoogleTravelMode value);

}  // namespace hvgm
