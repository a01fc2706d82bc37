#pragma once

#include <cmath>

#include "platform/base/coordinate.hpp"

namespace gms {

/// Where the camera looks: its target (at the centre of the padded viewport), zoom (the world
/// is 256 × 2^zoom points wide), bearing (degrees clockwise from north that point up) and
/// viewing angle (tilt, degrees from straight down).
struct CameraPosition {
    platform::Coordinate target;
    float zoom = 0.0f;
    double bearing = 0.0;
    double viewingAngle = 0.0;

    friend bool operator==(const CameraPosition&, const CameraPosition&) = default;
};

/// The name of the first of `camera`'s values that is not finite ("target", "zoom", "bearing" or
/// "viewing angle"), or null when all are. The map keeps such a camera as it is given, and its
/// projection then answers NaN for every point.
inline const char* nonFiniteValue(const CameraPosition& camera) {
    if (!std::isfinite(camera.target.latitude) || !std::isfinite(camera.target.longitude)) return "target";
    if (!std::isfinite(camera.zoom)) return "zoom";
    if (!std::isfinite(camera.bearing)) return "bearing";
    if (!std::isfinite(camera.viewingAngle)) return "viewing angle";
    return nullptr;
}

}  // namespace gms
