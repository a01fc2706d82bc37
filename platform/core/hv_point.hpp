#pragma once

#include "platform/base/coordinate.hpp"

namespace hv {

/// The core SDK's geographic point.
struct HVPoint {
    HVPoint() = default;
    explicit HVPoint(platform::Coordinate coordinate) : coordinate(coordinate) {}
    HVPoint(double latitude, double longitude) : coordinate{latitude, longitude} {}

    double latitude() const { return coordinate.latitude; }
    double longitude() const { return coordinate.longitude; }

    /// Great-circle distance to `other` in metres.
    double distanceTo(const HVPoint& other) const;

    platform::Coordinate coordinate;

    friend bool operator==(const HVPoint&, const HVPoint&) = default;
};

}  // namespace hv
