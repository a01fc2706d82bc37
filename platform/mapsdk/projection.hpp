#pragma once

#include "platform/base/coordinate.hpp"
#include "platform/base/geometry.hpp"
#include "platform/mapsdk/camera_position.hpp"

namespace gms {

/// The four corners of what the map shows, as coordinates.
struct VisibleRegion {
    platform::Coordinate nearLeft;
    platform::Coordinate nearRight;
    platform::Coordinate farLeft;
    platform::Coordinate farRight;
};

/// The Web-Mercator world point of a coordinate in a world `worldSize` points wide (origin at
/// the north-west corner, latitude clamped to the projection's limit), and back.
platform::Point worldPointForCoordinate(platform::Coordinate coordinate, double worldSize);
platform::Coordinate coordinateForWorldPoint(platform::Point point, double worldSize);

/// Converts between coordinates and screen points for one camera, viewport and padding: a
/// spherical Web-Mercator projection rotated by the camera's bearing (the headless view draws
/// top-down and ignores the viewing angle). A value: it does not follow later camera moves.
class Projection {
  public:
    Projection(CameraPosition camera, platform::Size viewport, platform::EdgeInsets padding);

    platform::Point pointForCoordinate(platform::Coordinate coordinate) const;
    platform::Coordinate coordinateForPoint(platform::Point point) const;
    /// The padded viewport's corners.
    VisibleRegion visibleRegion() const;
    bool containsCoordinate(platform::Coordinate coordinate) const;
    /// Metres on the ground per screen point at `coordinate`.
    double pointsForMeters(double meters, platform::Coordinate at) const;

  private:
    CameraPosition camera_;
    platform::Size viewport_;
    platform::EdgeInsets padding_;
    double worldSize_;
    platform::Point focus_;
    platform::Point targetWorld_;
};

}  // namespace gms
