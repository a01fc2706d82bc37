#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/coordinate.hpp"

namespace hv {

/// A point of a route: latitude and longitude in degrees and the floor it lies on (0 outdoors).
struct HVRouteCoordinateInternal {
    HVRouteCoordinateInternal() = default;
    HVRouteCoordinateInternal(double latitude, double longitude, double floorIndex)
        : lat(latitude), lng(longitude), zLevel(floorIndex) {}

    double lat = 0.0;
    double lng = 0.0;
    double zLevel = 0.0;

    friend bool operator==(const HVRouteCoordinateInternal&, const HVRouteCoordinateInternal&) = default;
};

/// Thrown by the core's JSON decoding of its route types; the message names what was wrong.
class HVDecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A path in the Encoded Polyline Algorithm Format (precision 5), as the core keeps it for a
/// route step. Made only from a valid encoded path, so that every object holds one. Keeps the
/// text alone: a long route's path is held once, in the step's geometry, not twice.
class HVEncodedPolylineInternal {
  public:
    /// Reads `{"points": "<encoded polyline>"}` (other keys are ignored). Throws HVDecodingError
    /// when the text is not such an object or the points are not a valid encoded polyline.
    static HVEncodedPolylineInternal decodeJson(std::string_view json);
    /// The same object as decodeJson of `{"points": points}`, made without the JSON text around
    /// the points; none when they are not a valid encoded polyline.
    static std::optional<HVEncodedPolylineInternal> fromPoints(std::string_view points);
    /// As fromPoints(points), and the decoded path appended to `path` (each point on floor 0),
    /// decoded once for both. When the points are not valid, `path` is left as it was.
    static std::optional<HVEncodedPolylineInternal> fromPoints(std::string_view points,
                                                               std::vector<HVRouteCoordinateInternal>& path);

    const std::string& points() const { return points_; }
    /// The decoded path, in order. Decoded on each call: keep the result to read it again.
    std::vector<platform::Coordinate> coordinates() const;

    friend bool operator==(const HVEncodedPolylineInternal& a, const HVEncodedPolylineInternal& b) {
        return a.points_ == b.points_;
    }

  private:
    explicit HVEncodedPolylineInternal(std::string_view points) : points_(points) {}
    std::string points_;
};

/// A transit stop: its name and where it is.
struct HVTransitStopInternal {
    HVTransitStopInternal(std::string name, HVRouteCoordinateInternal location)
        : name(std::move(name)), location(location) {}
    std::string name;
    HVRouteCoordinateInternal location;
    friend bool operator==(const HVTransitStopInternal&, const HVTransitStopInternal&) = default;
};

/// A transit arrival or departure time; `value` is seconds since 1970.
struct HVTransitTimeInternal {
    HVTransitTimeInternal(std::optional<std::string> text, std::optional<std::string> timeZone, std::int64_t value)
        : text(std::move(text)), timeZone(std::move(timeZone)), value(value) {}
    std::optional<std::string> text;
    std::optional<std::string> timeZone;
    std::int64_t value = 0;
    friend bool operator==(const HVTransitTimeInternal&, const HVTransitTimeInternal&) = default;
};

/// An operator of a transit line.
struct HVTransitAgencyInternal {
    HVTransitAgencyInternal(std::optional<std::string> name, std::optional<std::string> url)
        : name(std::move(name)), url(std::move(url)) {}
    std::optional<std::string> name;
    std::optional<std::string> url;
    friend bool operator==(const HVTransitAgencyInternal&, const HVTransitAgencyInternal&) = default;
};

/// The vehicle of a transit line.
struct HVTransitVehicleInternal {
    HVTransitVehicleInternal(std::optional<std::string> icon, std::optional<std::string> name,
                             std::optional<std::string> type)
        : icon(std::move(icon)), name(std::move(name)), type(std::move(type)) {}
    std::optional<std::string> icon;
    std::optional<std::string> name;
    std::optional<std::string> type;
    friend bool operator==(const HVTransitVehicleInternal&, const HVTransitVehicleInternal&) = default;
};

/// A transit line: its short name (empty when the service gave none), agencies and vehicle.
struct HVTransitLineInternal {
    HVTransitLineInternal(std::string shortName, std::vector<HVTransitAgencyInternal> agencies,
                          HVTransitVehicleInternal vehicle)
        : shortName(std::move(shortName)), agencies(std::move(agencies)), vehicle(std::move(vehicle)) {}
    std::string shortName;
    std::vector<HVTransitAgencyInternal> agencies;
    HVTransitVehicleInternal vehicle;
    friend bool operator==(const HVTransitLineInternal&, const HVTransitLineInternal&) = default;
};

/// The transit part of a route step. Made empty and filled member by member.
struct HVTransitDetailsInternal {
    std::optional<HVTransitStopInternal> arrival_stop;
    std::optional<HVTransitTimeInternal> arrival_time;
    std::optional<HVTransitStopInternal> departure_stop;
    std::optional<HVTransitTimeInternal> departure_time;
    std::optional<std::string> headsign;
    std::optional<HVTransitLineInternal> line;
    std::optional<std::int64_t> num_stops;
    friend bool operator==(const HVTransitDetailsInternal&, const HVTransitDetailsInternal&) = default;
};

/// One step of a route leg. Durations in seconds, distances in metres.
struct HVRouteStepInternal {
    double duration = 0.0;
    double distance = 0.0;
    HVRouteCoordinateInternal start_location;
    HVRouteCoordinateInternal end_location;
    std::string html_instructions;
    std::optional<std::vector<HVRouteCoordinateInternal>> geometry;
    std::optional<HVEncodedPolylineInternal> polyline;
    std::string travel_mode;
    std::optional<HVTransitDetailsInternal> transit_details;
    friend bool operator==(const HVRouteStepInternal&, const HVRouteStepInternal&) = default;
};

/// Where a route leg comes from, by raw value; 1 marks a leg from an external (outdoor) service.
enum class HVRouteLegType : int { internal = 0, external = 1 };

/// One leg of a route. Durations in seconds, distances in metres.
struct HVRouteLegInternal {
    double duration = 0.0;
    double distance = 0.0;
    HVRouteCoordinateInternal start_location;
    HVRouteCoordinateInternal end_location;
    std::string start_address;
    std::string end_address;
    std::vector<HVRouteStepInternal> steps;
    HVRouteLegType routeLegType = HVRouteLegType::internal;

    void addStep(HVRouteStepInternal step) { steps.push_back(std::move(step)); }
    friend bool operator==(const HVRouteLegInternal&, const HVRouteLegInternal&) = default;
};

/// The core SDK's route: legs in travel order, with the total duration (seconds) and distance
/// (metres). A value; the route owns its legs and steps.
struct HVRouteInternal {
    std::optional<std::string> copyrights;
    std::optional<std::string> summary;
    std::vector<std::string> warnings;
    std::vector<HVRouteLegInternal> legs;
    double duration = 0.0;
    double distance = 0.0;

    void addLeg(HVRouteLegInternal leg) { legs.push_back(std::move(leg)); }
    friend bool operator==(const HVRouteInternal&, const HVRouteInternal&) = default;
};

}  // namespace hv
