#pragma once

#include "platform/base/coordinate.hpp"

// Spherical geometry below both the map SDK and the core SDK: the map SDK offers it under its
// own names (platform/mapsdk/geometry_utils.hpp) and the core SDK's types measure with it, so
// that the two never disagree about how far apart two points are.

namespace platform {

/// Radius of the sphere the spherical geometry works on, in metres: the map SDK's.
inline constexpr double kEarthRadiusMeters = 6371009.0;

/// Great-circle distance between two coordinates, in metres. The spherical formulas of the
/// whole library live here; a NaN coordinate gives NaN from each of them.
double geometryDistance(Coordinate from, Coordinate to);

/// Initial heading from `from` to `to`, degrees clockwise from north in [0, 360).
double geometryHeading(Coordinate from, Coordinate to);

/// The coordinate reached from `from` after `distance` metres along the great circle that
/// starts at `heading` degrees clockwise from north, on a sphere of `radius` metres; the
/// longitude is not normalised.
Coordinate geometryOffset(Coordinate from, double distance, double heading, double radius = kEarthRadiusMeters);

/// The coordinate at `fraction` (0 at `from`, 1 at `to`) of the great circle between them.
Coordinate geometryInterpolate(Coordinate from, Coordinate to, double fraction);

}  // namespace platform
