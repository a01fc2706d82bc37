#pragma once

#include "platform/base/coordinate.hpp"
#include "platform/core/hv_point.hpp"

namespace hv {

/// A point for the facade's geometry operations.
struct HVGeoPoint {
    explicit HVGeoPoint(platform::Coordinate coordinate) : coordinate(coordinate) {}
    platform::Coordinate coordinate;
};

/// The facade's geometry operations, on a sphere of radius 6371009 m (the spherical geometry
/// the map view offers too, platform::geometryDistance and platform::geometryHeading). A
/// coordinate that is NaN gives NaN.
struct HVGeometryUtils {
    /// Great-circle distance in metres.
    static double distance(const HVGeoPoint& from, const HVGeoPoint& to);
    /// Initial bearing from `from` to `to`, degrees clockwise from north in [0, 360).
    static double bearingBetweenPoints(platform::Coordinate from, platform::Coordinate to);
    /// The point at parameter t in [0, 1] of the quadratic Bézier curve p0 → p2 with control p1:
    /// (1 − t)²·p0 + 2(1 − t)t·p1 + t²·p2 in latitude and longitude.
    /// The standard curve, taken component by component; over the
    /// metre-wide fillets it draws, the flat interpolation differs from a spherical one by well
    /// under a micrometre.
    static platform::Coordinate coordinateInQuadCurve(platform::Coordinate p0, platform::Coordinate p1,
                                                      platform::Coordinate p2, double t);
};

}  // namespace hv
