#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/hv_directions_config.hpp"

namespace hvgm {

// The request options that both web-service clients send. A case's value is its position;
// `wireText` gives the text the web services know it by.

enum class GoogleRoutingUnits { metric, imperial };
enum class GoogleTravelModes { driving, walking, bicycling, transit };
enum class GoogleTransitModes { bus, subway, train, tram, rail };
enum class GoogleAvoids { tolls, highways, ferries, indoor };
enum class GoogleTrafficModels { bestGuess, pessimistic, optimistic };
enum class GoogleRoutingPreference { lessWalking, fewerTransfers };

std::string_view wireText(GoogleRoutingUnits units);
std::string_view wireText(GoogleTravelModes mode);
std::string_view wireText(GoogleTransitModes mode);
std::string_view wireText(GoogleAvoids avoid);
std::string_view wireText(GoogleTrafficModels model);
std::string_view wireText(GoogleRoutingPreference preference);

/// The request travel mode for the core's travel mode, read by raw value: 1 walking,
/// 2 bicycling, 4 transit; 0, 3 and every other value driving.
GoogleTravelModes travelModeFor(hv::HVTravelMode mode);

/// The avoid list for the core's avoid types, in their order: each type whose text is exactly
/// "tolls", "highways", "ferries" or "indoor" (case-sensitive); other texts are skipped.
std::vector<GoogleAvoids> avoidsFor(const std::optional<std::vector<hv::HVHighway>>& types);

}  // namespace hvgm
