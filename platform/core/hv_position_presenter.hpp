#pragma once

#include "platform/base/color.hpp"
#include "platform/base/coordinate.hpp"
#include "platform/graphics/image.hpp"

namespace hv {

/// The core SDK's interface for showing the user's position: a marker and an accuracy circle.
/// Both members may be called from any thread and return at once.
class HVPositionPresenter {
  public:
    virtual ~HVPositionPresenter() = default;

    /// Shows (or updates) the position (degrees) with the marker's icon, bearing (degrees)
    /// and opacity, and a circle of `circleRadiusMeters` with its colours and stroke width
    /// (points).
    virtual void apply(platform::Coordinate position, platform::ImagePtr markerIcon, double markerBearing,
                       double markerOpacity, double circleRadiusMeters, platform::Color circleFillColor,
                       platform::Color circleStrokeColor, double circleStrokeWidth) = 0;
    /// Hides the position.
    virtual void clear() = 0;
};

}  // namespace hv
