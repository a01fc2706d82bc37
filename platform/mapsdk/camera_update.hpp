#pragma once

#include <variant>

#include "platform/base/geometry.hpp"
#include "platform/mapsdk/camera_position.hpp"
#include "platform/mapsdk/coordinate_bounds.hpp"

namespace gms {

/// A change of camera that a map view applies: either a given camera position, or the camera
/// that fits coordinate bounds into the viewport (less the map view's padding) within edge
/// insets, with bearing and viewing angle 0. A value; any thread may make and copy one.
class CameraUpdate {
  public:
    /// The padding of `fitBounds(bounds)`, in points on every side, as the map SDK's.
    static constexpr double kDefaultFitPadding = 64.0;

    struct Fit {
        CoordinateBounds bounds;
        platform::EdgeInsets insets;
    };

    static CameraUpdate setCamera(CameraPosition camera) { return CameraUpdate(camera); }
    /// Fits the bounds with the default padding of 64 points.
    static CameraUpdate fitBounds(CoordinateBounds bounds) { return fitBounds(bounds, kDefaultFitPadding); }
    static CameraUpdate fitBounds(CoordinateBounds bounds, double padding) {
        return fitBounds(bounds, platform::EdgeInsets{padding, padding, padding, padding});
    }
    static CameraUpdate fitBounds(CoordinateBounds bounds, platform::EdgeInsets insets) {
        return CameraUpdate(Fit{bounds, insets});
    }

    /// The camera position of a set-camera update; none for a fit.
    const CameraPosition* camera() const { return std::get_if<CameraPosition>(&change_); }
    /// The bounds and insets of a fit; none for a set-camera update.
    const Fit* fit() const { return std::get_if<Fit>(&change_); }

  private:
    explicit CameraUpdate(std::variant<CameraPosition, Fit> change) : change_(change) {}
    std::variant<CameraPosition, Fit> change_;
};

}  // namespace gms
