// The conversion of a decoded directions reply into the core SDK's route model.

#include "platform/core/hv_log.hpp"
#include "platform/net/transport_error.hpp"
#include "services/google_route_response.hpp"

namespace hvgm {
namespace {

// Gives 0.0 when either the quantity or its value is absent.
double valueOf(const std::optional<GoogleDistance>& quantity) {
    return quantity && quantity->value ? *quantity->value : 0.0;
}

hv::HVRouteCoordinateInternal coordinateOf(const std::optional<GoogleCoordinate>& coordinate) {
    hv::HVRouteCoordinateInternal out;
    if (coordinate) {
        out.lat = coordinate->lat.value_or(0.0);
        out.lng = coordinate->lng.value_or(0.0);
    }
    // zLevel is always 0; an absent coordinate leaves lat and lng as HVRouteCoordinateInternal
    // sets them.
    out.zLevel = 0.0;
    return out;
}

hv::HVTransitStopInternal stopOf(const GoogleLocation& stop) {
    // Missing latitude or longitude becomes 0.0, with zLevel 0.
    return hv::HVTransitStopInternal(stop.name, hv::HVRouteCoordinateInternal(stop.location.lat.value_or(0.0),
                                                                              stop.location.lng.value_or(0.0), 0.0));
}

hv::HVTransitTimeInternal timeOf(const GoogleTime& time) {
    return hv::HVTransitTimeInternal(time.text, time.time_zone, time.value);
}

}  // namespace

// Only the whole details object is optional here. Agencies keep the reply's order, and a missing
// short name becomes an empty text.
std::optional<hv::HVTransitDetailsInternal> transitDetails(const std::optional<GoogleTransitDetails>& details) {
    if (!details) return std::nullopt;
    hv::HVTransitDetailsInternal out;
    out.arrival_stop = stopOf(details->arrival_stop);
    out.arrival_time = timeOf(details->arrival_time);
    out.departure_stop = stopOf(details->departure_stop);
    out.departure_time = timeOf(details->departure_time);
    out.headsign = details->headsign;
    std::vector<hv::HVTransitAgencyInternal> agencies;
    agencies.reserve(details->line.agencies.size());
    for (const auto& agency : details->line.agencies) agencies.emplace_back(agency.name, agency.url);
    const auto& vehicle = details->line.vehicle;
    out.line = hv::HVTransitLineInternal(details->line.short_name.value_or(""), std::move(agencies),
                                         hv::HVTransitVehicleInternal(vehicle.icon, vehicle.name, vehicle.type));
    out.num_stops = details->num_stops;
    return out;
}

hv::HVRouteStepInternal GoogleStep::toRouteStep() const {
    hv::HVRouteStepInternal step;
    // Missing duration or distance becomes 0, and missing instructions become an empty text.
    step.duration = valueOf(duration);
    step.distance = valueOf(distance);
    step.start_location = coordinateOf(startLocation);
    step.end_location = coordinateOf(endLocation);
    step.html_instructions = htmlInstructions.value_or("");

    // A step without points is drawn as nothing rather than failing the route. The core's
    // polyline decoding and the map SDK's are one codec, so the geometry is the path the
    // polyline object holds: decoded once, straight into the geometry, and empty exactly when
    // the core rejects the points.
    auto& geometry = step.geometry.emplace();
    // Without points the polyline stays unset and the geometry stays empty. With invalid points
    // the polyline is unset too, and only a debug line is logged.
    if (polyline && polyline->points) {
        step.polyline = hv::HVEncodedPolylineInternal::fromPoints(*polyline->points, geometry);
        if (!step.polyline) hv::HVLog::google().debug("Invalid polyline data in route from Google.");
    }

    // A step without a travel mode is reported as "unknown".
    step.travel_mode = travelMode ? std::string(rawValue(*travelMode)) : "unknown";
    step.transit_details = transitDetails(transit_details);
    return step;
}

hv::HVRouteInternal GoogleRoute::toRoute(std::stop_token stop) const {
    hv::HVRouteInternal route;
    route.copyrights = copyrights;
    route.summary = summary;
    if (warnings) route.warnings.insert(route.warnings.end(), warnings->begin(), warnings->end());
    // Clearing first means the route holds only the reply's legs, whatever HVRouteInternal starts
    // with.
    route.legs.clear();
    if (legs) route.legs.reserve(legs->size());
    double totalDuration = 0.0;
    double totalDistance = 0.0;
    // The static empty list lets one loop cover an absent "legs", which gives a route with no legs
    // and zero totals.
    static const std::vector<GoogleLeg> kNoLegs;
    for (const auto& replyLeg : legs ? *legs : kNoLegs) {
        // Cancellation is checked before each leg, not for each step.
        if (stop.stop_requested()) throw platform::CancellationError("converting the route was cancelled");
        hv::HVRouteLegInternal leg;
        leg.duration = valueOf(replyLeg.duration);
        leg.distance = valueOf(replyLeg.distance);
        leg.start_location = coordinateOf(replyLeg.startLocation);
        leg.end_location = coordinateOf(replyLeg.endLocation);
        leg.start_address = replyLeg.startAddress.value_or("");
        leg.end_address = replyLeg.endAddress.value_or("");
        if (replyLeg.steps) {
            leg.steps.reserve(replyLeg.steps->size());
            for (const auto& replyStep : *replyLeg.steps) leg.addStep(replyStep.toRouteStep());
        }
        // Every converted leg is marked external.
        leg.routeLegType = hv::HVRouteLegType::external;
        totalDuration += leg.duration;
        totalDistance += leg.distance;
        route.addLeg(std::move(leg));
    }
    // The totals are the sums of the legs' converted values; for example, legs of 300 s and 450 s
    // give 750 s.
    route.duration = totalDuration;
    route.distance = totalDistance;
    return route;
}

}  // namespace hvgm
