#pragma once

#include "platform/base/coordinate.hpp"
#include "platform/base/geometry.hpp"

namespace hv {

/// The facade's region of four corner coordinates (degrees): near is the bottom of the map
/// view, far its top.
struct HVGeoRegion {
    HVGeoRegion() = default;
    HVGeoRegion(platform::Coordinate nearLeft, platform::Coordinate farLeft, platform::Coordinate farRight,
                platform::Coordinate nearRight)
        : nearLeft(nearLeft), farLeft(farLeft), farRight(farRight), nearRight(nearRight) {}

    platform::Coordinate nearLeft;
    platform::Coordinate farLeft;
    platform::Coordinate farRight;
    platform::Coordinate nearRight;

    friend bool operator==(const HVGeoRegion&, const HVGeoRegion&) = default;
};

/// The core SDK's conversion between points of the map view (x, y in points) and coordinates
/// (degrees). Any thread.
class HVProjection {
  public:
    virtual ~HVProjection() = default;

    virtual HVGeoRegion visibleRegion() const = 0;
    virtual platform::Coordinate coordinateFor(platform::Point point) const = 0;
    virtual platform::Point pointFor(platform::Coordinate coordinate) const = 0;
};

}  // namespace hv
