#pragma once

#include "platform/base/coordinate.hpp"
#include "platform/base/geometry.hpp"
#include "platform/graphics/image.hpp"
#include "platform/mapsdk/overlay.hpp"

namespace gms {

/// A marker: an image at a coordinate. Anchors are fractions of the image, (0, 0) its top-left
/// corner; the ground anchor is the image point placed on the coordinate (default (0.5, 1)),
/// the info-window anchor where the info window is attached (default (0.5, 0)).
class Marker final : public Overlay {
  public:
    static std::shared_ptr<Marker> create(platform::Coordinate position = {});

    platform::Coordinate position() const { return position_; }
    void setPosition(platform::Coordinate position);

    /// The image; none shows the map SDK's default pin.
    const platform::ImagePtr& icon() const { return icon_; }
    void setIcon(platform::ImagePtr icon);

    platform::Point groundAnchor() const { return groundAnchor_; }
    void setGroundAnchor(platform::Point anchor);

    platform::Point infoWindowAnchor() const { return infoWindowAnchor_; }
    void setInfoWindowAnchor(platform::Point anchor);

    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

    /// Degrees clockwise, about the ground anchor.
    double rotation() const { return rotation_; }
    void setRotation(double degrees);

    /// A flat marker lies on the ground and turns with the map; otherwise it faces the viewer.
    bool flat() const { return flat_; }
    void setFlat(bool flat);

    const char* kind() const override { return "marker"; }

  private:
    explicit Marker(platform::Coordinate position) : Overlay(true), position_(position) {}

    platform::Coordinate position_;
    platform::ImagePtr icon_;
    platform::Point groundAnchor_{0.5, 1.0};
    platform::Point infoWindowAnchor_{0.5, 0.0};
    double opacity_ = 1.0;
    double rotation_ = 0.0;
    bool flat_ = false;
};

}  // namespace gms
