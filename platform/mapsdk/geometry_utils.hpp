#pragma once

#include "platform/geo/spherical.hpp"

namespace gms {

// The map SDK's spherical geometry, under the names it offers it by: the platform's formulas,
// which the core SDK measures with too.
using platform::geometryDistance;
using platform::geometryHeading;
using platform::geometryInterpolate;
using platform::geometryOffset;
using platform::kEarthRadiusMeters;

}  // namespace gms
