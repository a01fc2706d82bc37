#pragma once

#include "platform/base/coordinate.hpp"

namespace gms {

/// Radius of the sphere the map SDK's spherical geometry works on, in metres.
inline constexpr double kEarthRadiusMeters = 6371009.0;

/// Great-circle distance between two coordinates, in metres. The spherical formulas of the
/// whole library live here; a NaN coordinate gives NaN from each of them.
double geometryDistance(platform::Coordinate from, platform::Coordinate to);

/// Initial heading from `from` to `to`, degrees clockwise from north in [0, 360).
double geometryHeading(platform::Coordinate from, platform::Coordinate to);

/// The coordinate reached from `from` after `distance` metres along the great circle that
/// starts at `heading` degrees clockwise from north, on a sphere of `radius` metres; the
/// longitude is not normalised.
platform::Coordinate geometryOffset(platform::Coordinate from, double distance, double heading,
                                    double radius = kEarthRadiusMeters);

/// The coordinate at `fraction` (0 at `from`, 1 at `to`) of the great circle between them.
platform::Coordinate geometryInterpolate(platform::Coordinate from, platform::Coordinate to, double fraction);

}  // namespace gms
