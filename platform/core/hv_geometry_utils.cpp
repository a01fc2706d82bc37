#include "platform/core/hv_geometry_utils.hpp"

#include <cmath>
#include <numbers>

namespace hv {
namespace {

constexpr double kEarthRadius = 6371009.0;
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

}  // namespace

double HVGeometryUtils::distance(const HVGeoPoint& from, const HVGeoPoint& to) {
    const double lat1 = radians(from.coordinate.latitude);
    const double lat2 = radians(to.coordinate.latitude);
    const double dLat = lat2 - lat1;
    const double dLng = radians(to.coordinate.longitude - from.coordinate.longitude);
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLng / 2) * std::sin(dLng / 2);
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

double HVGeometryUtils::bearingBetweenPoints(platform::Coordinate from, platform::Coordinate to) {
    const double lat1 = radians(from.latitude);
    const double lat2 = radians(to.latitude);
    const double dLng = radians(to.longitude - from.longitude);
    const double y = std::sin(dLng) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLng);
    const double bearing = std::fmod(degrees(std::atan2(y, x)) + 360.0, 360.0);
    return bearing;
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
