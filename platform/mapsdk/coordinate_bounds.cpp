#include "platform/mapsdk/coordinate_bounds.hpp"

#include <algorithm>
#include <cmath>

namespace gms {
namespace {

// Eastward distance in degrees from longitude a to longitude b, in [0, 360); NaN when either
// is not finite. fmod is exact and takes the same time for any size, so a longitude far off the
// globe (a reply may carry 1e300) costs no more than a near one.
double eastward(double a, double b) {
    double d = std::fmod(b - a, 360.0);
    if (d < 0) d += 360.0;
    // A tiny negative remainder rounds up to 360 when the turn is added.
    if (d >= 360.0) d = 0.0;
    return d;
}

}  // namespace

CoordinateBounds::CoordinateBounds(platform::Coordinate a, platform::Coordinate b) {
    southWest_.latitude = std::min(a.latitude, b.latitude);
    northEast_.latitude = std::max(a.latitude, b.latitude);
    const double west = std::min(a.longitude, b.longitude);
    const double east = std::max(a.longitude, b.longitude);
    if (east - west <= 180.0) {
        southWest_.longitude = west;
        northEast_.longitude = east;
    } else {  // the way across the antimeridian is narrower
        southWest_.longitude = east;
        northEast_.longitude = west;
    }
}

bool CoordinateBounds::contains(platform::Coordinate c) const {
    if (c.latitude < southWest_.latitude || c.latitude > northEast_.latitude) return false;
    return eastward(southWest_.longitude, c.longitude) <= eastward(southWest_.longitude, northEast_.longitude);
}

CoordinateBounds CoordinateBounds::including(platform::Coordinate c) const {
    CoordinateBounds out = *this;
    out.southWest_.latitude = std::min(out.southWest_.latitude, c.latitude);
    out.northEast_.latitude = std::max(out.northEast_.latitude, c.latitude);
    if (!contains({std::clamp(c.latitude, southWest_.latitude, northEast_.latitude), c.longitude})) {
        // Grow whichever edge needs the smaller step.
        if (eastward(northEast_.longitude, c.longitude) <= eastward(c.longitude, southWest_.longitude)) {
            out.northEast_.longitude = c.longitude;
        } else {
            out.southWest_.longitude = c.longitude;
        }
    }
    return out;
}

}  // namespace gms
