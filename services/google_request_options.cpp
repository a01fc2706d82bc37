/*
 * Maps the request-option enums to the texts the web services use, and maps the core's travel mode
 * and avoid types onto those enums. Each switch-based wireText returns its first case's text for a
 * value outside its cases. The two-case enums test one case and give the other text for every
 * other value. avoidsFor matches by comparing against wireText, so changing a wire text also
 * changes which core texts are accepted.
 */
#include "services/google_request_options.hpp"

namespace hvgm {

std::string_view wireText(GoogleRoutingUnits units) {
    // Only imperial gives "imperial"; any other value gives "metric".
    return units == GoogleRoutingUnits::imperial ? "imperial" : "metric";
}

std::string_view wireText(GoogleTravelModes mode) {
    switch (mode) {
        case GoogleTravelModes::driving:
            return "driving";
        case GoogleTravelModes::walking:
            return "walking";
        case GoogleTravelModes::bicycling:
            return "bicycling";
        case GoogleTravelModes::transit:
            return "transit";
    }
    // Reached only for a value outside the four cases.
    return "driving";
}

std::string_view wireText(GoogleTransitModes mode) {
    switch (mode) {
        case GoogleTransitModes::bus:
            return "bus";
        case GoogleTransitModes::subway:
            return "subway";
        case GoogleTransitModes::train:
            return "train";
        case GoogleTransitModes::tram:
            return "tram";
        case GoogleTransitModes::rail:
            return "rail";
    }
    return "bus";
}

std::string_view wireText(GoogleAvoids avoid) {
    switch (avoid) {
        case GoogleAvoids::tolls:
            return "tolls";
        case GoogleAvoids::highways:
            return "highways";
        case GoogleAvoids::ferries:
            return "ferries";
        case GoogleAvoids::indoor:
            return "indoor";
    }
    return "tolls";
}

std::string_view wireText(GoogleTrafficModels model) {
    switch (model) {
        case GoogleTrafficModels::bestGuess:
            return "best_guess";
        case GoogleTrafficModels::pessimistic:
            return "pessimistic";
        case GoogleTrafficModels::optimistic:
            return "optimistic";
    }
    return "best_guess";
}

std::string_view wireText(GoogleRoutingPreference preference) {
    return preference == GoogleRoutingPreference::fewerTransfers ? "fewer_transfers" : "less_walking";
}

GoogleTravelModes travelModeFor(hv::HVTravelMode mode) {
    // Reads the raw number rather than named cases, so 0, 3 and any unlisted value all fall to
    // driving.
    switch (hv::rawValue(mode)) {
        case 1:
            return GoogleTravelModes::walking;
        case 2:
            return GoogleTravelModes::bicycling;
        case 4:
            return GoogleTravelModes::transit;
        default:
            return GoogleTravelModes::driving;
    }
}

std::vector<GoogleAvoids> avoidsFor(const std::optional<std::vector<hv::HVHighway>>& types) {
    std::vector<GoogleAvoids> avoids;
    // An absent list and an empty list both give an empty result.
    if (!types) return avoids;
    for (const auto& type : *types) {
        // Each core type is matched on its own, so duplicates carry over: "tolls", "tolls" gives
        // two tolls entries, in input order.
        for (const auto avoid :
             {GoogleAvoids::tolls, GoogleAvoids::highways, GoogleAvoids::ferries, GoogleAvoids::indoor}) {
            if (type.typeString == wireText(avoid)) {
                avoids.push_back(avoid);
                // Stops at the first enum whose text matches.
                break;
            }
        }
    }
    return avoids;
}

}  // namespace hvgm
