#include "provider/gm_camera_operator.hpp"

#include "platform/mapsdk/map_view.hpp"
#include "provider/gm_camera_position.hpp"
#include "provider/gm_projection.hpp"
#include "provider/lat_lng_bounds_converter.hpp"
#include "provider/main_thread_call.hpp"

namespace hvgm {

std::shared_ptr<GMCameraOperator> GMCameraOperator::create(const std::shared_ptr<gms::MapView>& map) {
    return std::shared_ptr<GMCameraOperator>(new GMCameraOperator(map));
}

GMCameraOperator::GMCameraOperator(const std::shared_ptr<gms::MapView>& map) : map_(map) {}

void GMCameraOperator::enqueue(std::function<void(gms::MapView&)> step) {
    const auto map = map_.lock();
    if (!map) return;
    map->dispatcher().main().post([self = shared_from_this(), step = std::move(step)] {
        if (const auto live = self->map_.lock()) step(*live);
    });
}

void GMCameraOperator::move(platform::Coordinate target, float zoom) {
    enqueue([camera = gms::CameraPosition{target, zoom, 0.0, 0.0}](gms::MapView& map) {
        map.moveCamera(gms::CameraUpdate::setCamera(camera));
    });
}

void GMCameraOperator::animate(std::shared_ptr<const hv::HVCameraPosition> pos) {
    if (!pos) return;
    enqueue([pos = std::move(pos)](gms::MapView& map) {
        map.animate(gms::CameraPosition{pos->target(), pos->zoom(), pos->bearing(), pos->viewingAngle()});
    });
}

void GMCameraOperator::animate(const hv::HVGeoBounds& bounds) {
    enqueue([bounds = LatLngBoundsConverter::convertToGoogleBounds(bounds)](gms::MapView& map) {
        map.animate(gms::CameraUpdate::fitBounds(bounds));
    });
}

void GMCameraOperator::animate(platform::Coordinate target, std::optional<float> zoom) {
    enqueue([target, zoom](gms::MapView& map) {
        map.animate(gms::CameraPosition{target, zoom.value_or(map.camera().zoom), 0.0, 0.0});
    });
}

std::shared_ptr<hv::HVCameraPosition> GMCameraOperator::position() const {
    const auto map = map_.lock();
    return std::make_shared<GMCameraPosition>(map ? map->cameraSnapshot() : nullptr);
}

std::shared_ptr<hv::HVProjection> GMCameraOperator::projection() const {
    using Result = std::shared_ptr<hv::HVProjection>;
    return callOnMain<Result>(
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
    return callOnMain<Result>(
        map_,
        [bounds = LatLngBoundsConverter::convertToGoogleBounds(bounds), inserts,
         fallback](const std::shared_ptr<gms::MapView>& map) -> Result {
            const auto camera = map ? map->cameraForBounds(bounds, inserts) : std::nullopt;
            return GMCameraPosition::make(camera.value_or(fallback));
        },
        GMCameraPosition::make(fallback));
}

}  // namespace hvgm
