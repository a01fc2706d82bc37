// The map view's camera moves and its fit of bounds into the viewport.

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/mapsdk/map_view.hpp"

namespace gms {
namespace {

constexpr double kWorldAtZoomZero = 256.0;

bool finite(platform::Coordinate c) { return std::isfinite(c.latitude) && std::isfinite(c.longitude); }

// The largest float not above `zoom`: a zoom rounded up to float would let the bounds spill
// over the edge of the area by a fraction of a point.
float floatNotAbove(double zoom) {
    float z = static_cast<float>(zoom);
    if (static_cast<double>(z) > zoom) z = std::nextafter(z, -std::numeric_limits<float>::infinity());
    return z;
}

}  // namespace

std::optional<CameraPosition> MapView::cameraForBounds(const CoordinateBounds& bounds,
                                                       platform::EdgeInsets insets) const {
    platform::requireMainThread("MapView.cameraForBounds");
    if (!finite(bounds.southWest()) || !finite(bounds.northEast())) return std::nullopt;
    const double areaWidth = viewport_.width - padding_.left - padding_.right - insets.left - insets.right;
    const double areaHeight = viewport_.height - padding_.top - padding_.bottom - insets.top - insets.bottom;
    if (!(areaWidth > 0 && areaHeight > 0)) return std::nullopt;

    // Extent at zoom 0, in world points; bounds whose east edge lies west of their west edge
    // run across the antimeridian.
    const platform::Point sw = worldPointForCoordinate(bounds.southWest(), kWorldAtZoomZero);
    const platform::Point ne = worldPointForCoordinate(bounds.northEast(), kWorldAtZoomZero);
    double width = ne.x - sw.x;
    if (width < 0) width += kWorldAtZoomZero;
    const double height = sw.y - ne.y;

    double zoom = maxZoom_;
    if (width > 0 || height > 0) {
        const double scale = std::min(width > 0 ? areaWidth / width : std::numeric_limits<double>::infinity(),
                                      height > 0 ? areaHeight / height : std::numeric_limits<double>::infinity());
        zoom = std::log2(scale);
    }
    const float z = floatNotAbove(std::clamp(zoom, static_cast<double>(minZoom_), static_cast<double>(maxZoom_)));

    // Put the bounds' centre on the centre of the area, which sits off the camera's focus (the
    // padded viewport's centre) when the insets differ side to side.
    const double worldSize = kWorldAtZoomZero * std::pow(2.0, static_cast<double>(z));
    const double k = worldSize / kWorldAtZoomZero;
    const platform::Point centre{(sw.x + width / 2) * k, (ne.y + height / 2) * k};
    const double focusX = padding_.left + (viewport_.width - padding_.left - padding_.right) / 2;
    const double focusY = padding_.top + (viewport_.height - padding_.top - padding_.bottom) / 2;
    const double areaX = padding_.left + insets.left + areaWidth / 2;
    const double areaY = padding_.top + insets.top + areaHeight / 2;
    platform::Coordinate target =
        coordinateForWorldPoint({centre.x - (areaX - focusX), centre.y - (areaY - focusY)}, worldSize);
    target.longitude = std::remainder(target.longitude, 360.0);
    return CameraPosition{target, z, 0.0, 0.0};
}

std::optional<CameraPosition> MapView::cameraForUpdate(const CameraUpdate& update) const {
    if (const auto* camera = update.camera()) return *camera;
    const auto* fit = update.fit();
    return cameraForBounds(fit->bounds, fit->insets);
}

void MapView::moveCamera(const CameraUpdate& update) {
    platform::requireMainThread("MapView.moveCamera");
    if (const auto camera = cameraForUpdate(update)) setCamera(*camera);
}

void MapView::animate(const CameraUpdate& update) {
    platform::requireMainThread("MapView.animate");
    lastAnimation_ = CameraAnimation{update};
    ++animationCount_;
    if (const auto camera = cameraForUpdate(update)) setCamera(*camera);
}

void MapView::animate(CameraPosition camera) {
    platform::requireMainThread("MapView.animate");
    lastAnimation_ = CameraAnimation{camera};
    ++animationCount_;
    setCamera(camera);
}

}  // namespace gms
