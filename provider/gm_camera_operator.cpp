#include "provider/gm_camera_operator.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include "platform/core/hv_log.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/gm_camera_position.hpp"
#include "provider/gm_projection.hpp"
#include "provider/lat_lng_bounds_converter.hpp"

namespace hvgm {
namespace {

// Whether a camera change may reach the map: `bad` names its value that is not finite, if any.
// Such a change is logged and left out, so the camera stays where it was.
bool acceptable(const char* bad, std::string_view change) {
    if (!bad) return true;
    hv::HVLog::google().log(hv::HVLogLevel::warning,
                            "Camera operator: " + std::string(change) + " ignored: its " + bad + " is not finite.");
    return false;
}

bool acceptable(const gms::CameraPosition& camera, std::string_view change) {
    return acceptable(gms::nonFiniteValue(camera), change);
}

bool finite(platform::Coordinate c) { return std::isfinite(c.latitude) && std::isfinite(c.longitude); }

}  // namespace

std::shared_ptr<GMCameraOperator> GMCameraOperator::create(gms::MapViewRef map) {
    return std::shared_ptr<GMCameraOperator>(new GMCameraOperator(std::move(map)));
}

std::shared_ptr<GMCameraOperator> GMCameraOperator::create(const std::shared_ptr<gms::MapView>& map) {
    return create(gms::MapViewRef(map));
}

void GMCameraOperator::enqueue(std::function<void(gms::MapView&)> step) {
    if (map_.expired()) return;
    map_.dispatcher().use([&](platform::Dispatcher& dispatcher) {
        dispatcher.main().post([self = shared_from_this(), step = std::move(step)] {
            if (const auto live = self->map_.lock()) step(*live);
        });
    });
}

void GMCameraOperator::move(platform::Coordinate target, float zoom) {
    enqueue([camera = gms::CameraPosition{target, zoom, 0.0, 0.0}](gms::MapView& map) {
        if (acceptable(camera, "move")) map.moveCamera(gms::CameraUpdate::setCamera(camera));
    });
}

void GMCameraOperator::animate(std::shared_ptr<const hv::HVCameraPosition> pos) {
    if (!pos) return;
    enqueue([pos = std::move(pos)](gms::MapView& map) {
        const gms::CameraPosition camera{pos->target(), pos->zoom(), pos->bearing(), pos->viewingAngle()};
        if (acceptable(camera, "animation")) map.animate(camera);
    });
}

void GMCameraOperator::animate(const hv::HVGeoBounds& bounds) {
    // Read before the conversion, whose min and max may pass over a NaN.
    const bool finiteBounds = finite(bounds.southWest) && finite(bounds.northEast);
    enqueue([bounds = LatLngBoundsConverter::convertToGoogleBounds(bounds), finiteBounds](gms::MapView& map) {
        if (acceptable(finiteBounds ? nullptr : "bounds", "fit")) map.animate(gms::CameraUpdate::fitBounds(bounds));
    });
}

void GMCameraOperator::animate(platform::Coordinate target, std::optional<float> zoom) {
    enqueue([target, zoom](gms::MapView& map) {
        const gms::CameraPosition camera{target, zoom.value_or(map.camera().zoom), 0.0, 0.0};
        if (acceptable(camera, "animation")) map.animate(camera);
    });
}

std::shared_ptr<hv::HVCameraPosition> GMCameraOperator::position() const {
    return std::make_shared<GMCameraPosition>(map_.cameraSnapshot());
}

std::shared_ptr<hv::HVProjection> GMCameraOperator::projection() const {
    using Result = std::shared_ptr<hv::HVProjection>;
    return gms::callOnMain<Result>(
        map_,
        [](const std::shared_ptr<gms::MapView>& map) -> Result {
            return std::make_shared<GMProjection>(map ? std::optional(map->projection()) : std::nullopt);
        },
        std::make_shared<GMProjection>(std::nullopt));
}

std::shared_ptr<hv::HVCameraPosition> GMCameraOperator::camera(const hv::HVGeoBounds& bounds,
                                                               platform::EdgeInsets inserts) const {
    using Result = std::shared_ptr<hv::HVCameraPosition>;
    const gms::CameraPosition fallback{{0.0, 0.0}, kFallbackZoom, 0.0, 0.0};
    return gms::callOnMain<Result>(
        map_,
        [bounds = LatLngBoundsConverter::convertToGoogleBounds(bounds), inserts,
         fallback](const std::shared_ptr<gms::MapView>& map) -> Result {
            const auto camera = map ? map->cameraForBounds(bounds, inserts) : std::nullopt;
            return GMCameraPosition::make(camera.value_or(fallback));
        },
        GMCameraPosition::make(fallback));
}

}  // namespace hvgm
