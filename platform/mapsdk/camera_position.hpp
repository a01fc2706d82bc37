#pragma once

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

}  // namespace gms
