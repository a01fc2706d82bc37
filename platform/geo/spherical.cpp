/*
 * Spherical geometry on a sphere of kEarthRadiusMeters: great-circle distance, initial heading,
 * the point reached from a start along a heading, and interpolation along a great circle. Every
 * public function turns degrees into radians with rad, computes in radians, and turns the result
 * back with deg. Distance and interpolation share centralAngle, so they agree on the angle between
 * two points.
 */
#include "platform/geo/spherical.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

double rad(double degrees) { return degrees * std::numbers::pi / 180.0; }
double deg(double radians) { return radians * 180.0 / std::numbers::pi; }

// Central angle between two points, by the haversine formula (exact for small distances).
double centralAngle(double lat1, double lng1, double lat2, double lng2) {
    // h is the haversine of the central angle: sin²(Δlat/2) + cos(lat1)·cos(lat2)·sin²(Δlng/2).
    const double h = std::pow(std::sin((lat2 - lat1) / 2), 2) +
                     std::cos(lat1) * std::cos(lat2) * std::pow(std::sin((lng2 - lng1) / 2), 2);
    // Rounding can push h a little outside [0, 1], for instance for antipodal points. Clamping
    // keeps sqrt and asin in their domains, so finite input never gives NaN.
    return 2 * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

}  // namespace

double geometryDistance(Coordinate from, Coordinate to) {
    // The arc length is the radius times the central angle in radians.
    return kEarthRadiusMeters *
           centralAngle(rad(from.latitude), rad(from.longitude), rad(to.latitude), rad(to.longitude));
}

double geometryHeading(Coordinate from, Coordinate to) {
    const double lat1 = rad(from.latitude);
    const double lat2 = rad(to.latitude);
    const double dLng = rad(to.longitude - from.longitude);
    const double heading =
        deg(std::atan2(std::sin(dLng) * std::cos(lat2),
                       std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLng)));
    // atan2 answers in (-180, 180]. Adding a turn and taking fmod maps that into [0, 360): -90
    // becomes 270, and 90 becomes 450 and then 90.
    return std::fmod(heading + 360.0, 360.0);
}

Coordinate geometryOffset(Coordinate from, double distance, double heading, double radius) {
    // d is the angular distance in radians; 6371009 m on the default radius is exactly 1 radian.
    const double d = distance / radius;
    const double h = rad(heading);
    const double lat1 = rad(from.latitude);
    const double lng1 = rad(from.longitude);
    const double sinLat = std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(h);
    // Clamping keeps the asin argument in [-1, 1] after rounding.
    const double lat2 = std::asin(std::clamp(sinLat, -1.0, 1.0));
    const double lng2 =
        lng1 + std::atan2(std::sin(h) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * sinLat);
    return {deg(lat2), deg(lng2)};
}

Coordinate geometryInterpolate(Coordinate from, Coordinate to, double fraction) {
    const double lat1 = rad(from.latitude);
    const double lng1 = rad(from.longitude);
    const double lat2 = rad(to.latitude);
    const double lng2 = rad(to.longitude);
    const double angle = centralAngle(lat1, lng1, lat2, lng2);
    // For coincident or nearly coincident points sin(angle) is about 0, and the weights below
    // would divide by it. Plain linear interpolation of the degrees is used instead.
    if (angle < 1e-12) {
        return {from.latitude + fraction * (to.latitude - from.latitude),
                from.longitude + fraction * (to.longitude - from.longitude)};
    }
    // These are the slerp weights of the two endpoints. At fraction 0, a is 1 and b is 0, giving
    // `from`; at fraction 1 it gives `to`.
    const double a = std::sin((1 - fraction) * angle) / std::sin(angle);
    const double b = std::sin(fraction * angle) / std::sin(angle);
    // The weighted sum of the two points as 3D unit vectors is turned back into a latitude and a
    // longitude. The longitude comes out of atan2 in (-180, 180].
    const double x = a * std::cos(lat1) * std::cos(lng1) + b * std::cos(lat2) * std::cos(lng2);
    const double y = a * std::cos(lat1) * std::sin(lng1) + b * std::cos(lat2) * std::sin(lng2);
    const double z = a * std::sin(lat1) + b * std::sin(lat2);
    return {deg(std::atan2(z, std::sqrt(x * x + y * y))), deg(std::atan2(y, x))};
}

}  // namespace platform
