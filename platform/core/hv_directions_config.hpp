#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/hv_point.hpp"

namespace hv {

/// A moment as seconds since 1970-01-01T00:00:00Z held as a double, like the platform's date:
/// fractions of a second and moments before 1970 are kept.
using HVDate = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

/// Seconds since 1970 of `date`.
inline double secondsSince1970(HVDate date) { return date.time_since_epoch().count(); }
inline HVDate dateFromSecondsSince1970(double seconds) { return HVDate(std::chrono::duration<double>(seconds)); }

/// The core SDK's travel mode, read by raw value. The core defines 0 to 4; value 3 has no
/// outdoor meaning of its own. Any other raw value may be stored and is read as it is.
enum class HVTravelMode : int {
    driving = 0,
    walking = 1,
    bicycling = 2,
    transit = 4,
};

constexpr int rawValue(HVTravelMode mode) { return static_cast<int>(mode); }

/// A kind of road or crossing that a route should avoid, known to the web services by its text
/// ("tolls", "highways", "ferries", "indoor"); other texts may be stored.
struct HVHighway {
    std::string typeString;

    friend bool operator==(const HVHighway&, const HVHighway&) = default;
};

/// The core SDK's request for a route: where from and to, and how. A value; copy freely.
struct HVDirectionsConfig {
    HVDirectionsConfig() = default;
    /// The core's full initialiser: every field in declaration order.
    HVDirectionsConfig(HVPoint origin, HVPoint destination, std::optional<std::vector<HVPoint>> stops, bool optimize,
                       std::optional<std::vector<std::string>> userRoles, std::optional<HVDate> arrival,
                       std::optional<std::vector<HVHighway>> avoidTypes, std::optional<HVDate> departure,
                       std::optional<std::vector<HVHighway>> excludeTypes, std::optional<std::string> language,
                       HVTravelMode travelMode)
        : origin(origin),
          destination(destination),
          stops(std::move(stops)),
          optimize(optimize),
          userRoles(std::move(userRoles)),
          arrival(arrival),
          avoidTypes(std::move(avoidTypes)),
          departure(departure),
          excludeTypes(std::move(excludeTypes)),
          language(std::move(language)),
          travelMode(travelMode) {}

    HVPoint origin;
    HVPoint destination;
    std::optional<std::vector<HVPoint>> stops;
    bool optimize = false;
    std::optional<std::vector<std::string>> userRoles;
    std::optional<HVDate> arrival;
    std::optional<std::vector<HVHighway>> avoidTypes;
    std::optional<HVDate> departure;
    std::optional<std::vector<HVHighway>> excludeTypes;
    /// A language code such as "da"; none leaves the choice to the service client.
    std::optional<std::string> language;
    HVTravelMode travelMode = HVTravelMode::driving;
};

}  // namespace hv
