#pragma once

namespace platform {

/// A geographic coordinate in degrees (WGS 84): latitude north positive, longitude east positive.
/// Equality is exact, as the platform's coordinate comparison is.
struct Coordinate {
    double latitude = 0.0;
    double longitude = 0.0;

    friend bool operator==(const Coordinate&, const Coordinate&) = default;
};

}  // namespace platform
