#pragma once

namespace platform {

/// A geographic coordinate in degrees (WGS 84): latitude north positive, longitude east positive.
/// Equality is exact, as the platform's coordinate comparison is.
struct Coordinate {
    double latitude = 0.0;
    double longitude = 0.0;

    friend bool operator==(const Coordinate&, const Coordinate&) = default;
};

/// Whether `c` names a place on the globe: latitude within ±90°, longitude within ±180°. A value
/// that is not finite fails, as every comparison with NaN is false.
constexpr bool isValid(Coordinate c) {
    return c.latitude >= -90.0 && c.latitude <= 90.0 && c.longitude >= -180.0 && c.longitude <= 180.0;
}

}  // namespace platform
