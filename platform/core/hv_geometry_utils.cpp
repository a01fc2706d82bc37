#include "platform/core/hv_geometry_utils.hpp"

#include "platform/geo/spherical.hpp"

namespace hv {

// The platform's spherical formulas, which the map view offers as its own, are the one home of
// this geometry: the facade and the map must never disagree about how far apart two points are.
double HVGeometryUtils::distance(const HVGeoPoint& from, const HVGeoPoint& to) {
    return platform::geometryDistance(from.coordinate, to.coordinate);
}

double HVGeometryUtils::bearingBetweenPoints(platform::Coordinate from, platform::Coordinate to) {
    return platform::geometryHeading(from, to);
}

platform::Coordinate HVGeometryUtils::coordinateInQuadCurve(platform::Coordinate p0, platform::Coordinate p1,
                                                            platform::Coordinate p2, double t) {
    const double u = 1.0 - t;
    return {u * u * p0.latitude + 2 * u * t * p1.latitude + t * t * p2.latitude,
            u * u * p0.longitude + 2 * u * t * p1.longitude + t * t * p2.longitude};
}

double HVPoint::distanceTo(const HVPoint& other) const {
    return HVGeometryUtils::distance(HVGeoPoint(coordinate), HVGeoPoint(other.coordinate));
}

}  // namespace hv
