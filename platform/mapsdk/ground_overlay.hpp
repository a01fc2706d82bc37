#pragma once

#include <optional>

#include "platform/base/coordinate.hpp"
#include "platform/graphics/image.hpp"
#include "platform/mapsdk/coordinate_bounds.hpp"
#include "platform/mapsdk/overlay.hpp"

namespace gms {

/// An image laid on the ground: stretched over its bounds, or placed at its position.
class GroundOverlay final : public Overlay {
  public:
    static std::shared_ptr<GroundOverlay> create();

    const std::optional<CoordinateBounds>& bounds() const { return bounds_; }
    void setBounds(std::optional<CoordinateBounds> bounds);

    const platform::ImagePtr& icon() const { return icon_; }
    void setIcon(platform::ImagePtr icon);

    platform::Coordinate position() const { return position_; }
    void setPosition(platform::Coordinate position);

    /// Degrees clockwise from north.
    double bearing() const { return bearing_; }
    void setBearing(double bearing);

    const char* kind() const override { return "groundOverlay"; }

  private:
    GroundOverlay() : Overlay(false) {}

    std::optional<CoordinateBounds> bounds_;
    platform::ImagePtr icon_;
    platform::Coordinate position_;
    double bearing_ = 0.0;
};

}  // namespace gms
