/*
 * Converts between coordinates and screen points through a Web-Mercator world plane whose side
 * doubles with each zoom level. A Projection computes three values once, at construction: the
 * world size, the focus point at the centre of the padded viewport, and the camera target's world
 * point. Every later call measures from those three. pointForCoordinate and coordinateForPoint
 * rotate about the focus by the bearing in opposite directions, and the other methods are built on
 * them.
 */
#include "platform/mapsdk/projection.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/mapsdk/geometry_utils.hpp"

namespace gms {
namespace {

// Latitudes past this limit would put y outside [0, worldSize], and at ±90 the logarithm diverges;
// clamping keeps every world point inside the square world.
constexpr double kMaxLatitude = 85.05112878;
constexpr double kPi = std::numbers::pi;

}  // namespace

platform::Point worldPointForCoordinate(platform::Coordinate c, double worldSize) {
    // Example: latitude 0 gives tan(pi/4) = 1 and log 0, so y = worldSize / 2; longitude 0 gives x
    // = worldSize / 2, which is (128, 128) at zoom 0.
    const double lat = std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude) * kPi / 180.0;
    const double x = (c.longitude + 180.0) / 360.0 * worldSize;
    const double y = (1.0 - std::log(std::tan(kPi / 4 + lat / 2)) / kPi) / 2.0 * worldSize;
    return {x, y};
}

platform::Coordinate coordinateForWorldPoint(platform::Point p, double worldSize) {
    const double longitude = p.x / worldSize * 360.0 - 180.0;
    // Inverts the y formula: y = 0 gives n = pi, which is about 85.0511 degrees of latitude, the
    // clamp limit.
    const double n = kPi * (1.0 - 2.0 * p.y / worldSize);
    const double latitude = std::atan(std::sinh(n)) * 180.0 / kPi;
    return {latitude, longitude};
}

Projection::Projection(CameraPosition camera, platform::Size viewport, platform::EdgeInsets padding)
    : camera_(camera),
      viewport_(viewport),
      padding_(padding),
      worldSize_(256.0 * std::pow(2.0, static_cast<double>(camera.zoom))),
      focus_{padding.left + (viewport.width - padding.left - padding.right) / 2.0,
             padding.top + (viewport.height - padding.top - padding.bottom) / 2.0},
      targetWorld_(worldPointForCoordinate(camera.target, worldSize_)) {}

platform::Point Projection::pointForCoordinate(platform::Coordinate coordinate) const {
    const platform::Point w = worldPointForCoordinate(coordinate, worldSize_);
    double dx = w.x - targetWorld_.x;
    // The shorter way round the globe.
    dx -= std::round(dx / worldSize_) * worldSize_;
    const double dy = w.y - targetWorld_.y;
    const double b = camera_.bearing * kPi / 180.0;
    return {focus_.x + dx * std::cos(b) + dy * std::sin(b), focus_.y - dx * std::sin(b) + dy * std::cos(b)};
}

platform::Coordinate Projection::coordinateForPoint(platform::Point point) const {
    const double sx = point.x - focus_.x;
    const double sy = point.y - focus_.y;
    const double b = camera_.bearing * kPi / 180.0;
    // The transposed rotation, which undoes the rotation in pointForCoordinate.
    const double dx = sx * std::cos(b) - sy * std::sin(b);
    const double dy = sx * std::sin(b) + sy * std::cos(b);
    platform::Coordinate c = coordinateForWorldPoint({targetWorld_.x + dx, targetWorld_.y + dy}, worldSize_);
    // dx may reach past the world's edge, so the longitude is folded back into [-180, 180].
    c.longitude = std::remainder(c.longitude, 360.0);
    return c;
}

VisibleRegion Projection::visibleRegion() const {
    const double left = padding_.left;
    const double right = viewport_.width - padding_.right;
    const double top = padding_.top;
    const double bottom = viewport_.height - padding_.bottom;
    // Near is the bottom edge of the padded viewport and far is the top edge.
    return {coordinateForPoint({left, bottom}), coordinateForPoint({right, bottom}), coordinateForPoint({left, top}),
            coordinateForPoint({right, top})};
}

bool Projection::containsCoordinate(platform::Coordinate coordinate) const {
    const platform::Point p = pointForCoordinate(coordinate);
    // The bounds are inclusive, so a coordinate exactly on a padding edge counts as contained.
    return p.x >= padding_.left && p.x <= viewport_.width - padding_.right && p.y >= padding_.top &&
           p.y <= viewport_.height - padding_.bottom;
}

double Projection::pointsForMeters(double meters, platform::Coordinate at) const {
    const platform::Point a = pointForCoordinate(at);
    const platform::Point b = pointForCoordinate(geometryOffset(at, meters, 90.0));
    // The length is in screen points; hypot makes it independent of the bearing.
    return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace gms
