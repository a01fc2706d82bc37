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

// What keeps a coordinate off the map, or null: a value that is not finite, or a latitude past
// a pole. The map would keep such a camera as it is given (its projection then answers NaN or
// a place on no globe), and a fit to such bounds leaves the camera at NaN.
const char* placeFault(platform::Coordinate c) {
    if (!std::isfinite(c.latitude) || !std::isfinite(c.longitude)) return "a value that is not finite";
    if (c.latitude < -90.0 || c.latitude > 90.0) return "a latitude outside ±90°";
    return nullptr;
}

// A finite longitude outside ±180° has only gone round the globe: brought back into
// [-180, 180). remainder is exact and takes the same time however far round it went.
platform::Coordinate wrapped(platform::Coordinate c) {
    if (std::isfinite(c.longitude) && (c.longitude < -180.0 || c.longitude > 180.0)) {
        c.longitude = std::remainder(c.longitude, 360.0);
        if (c.longitude >= 180.0) c.longitude -= 360.0;
    }
    return c;
}

// What keeps a camera off the map, as "zoom is not finite", or empty when nothing does.
std::string cameraFault(const gms::CameraPosition& camera) {
    if (const char* fault = placeFault(camera.target)) return std::string("target has ") + fault;
    if (const char* bad = gms::nonFiniteValue(camera)) return std::string(bad) + " is not finite";
    return {};
}

// The same for bounds, read before their conversion, whose min and max may pass over a NaN.
std::string boundsFault(const hv::HVGeoBounds& bounds) {
    const char* fault = placeFault(bounds.southWest);
    if (!fault) fault = placeFault(bounds.northEast);
    return fault ? std::string("bounds have ") + fault : std::string();
}

// Whether a camera change may reach the map. One that may not is logged and left out, so the
// camera stays where it was.
bool acceptable(const std::string& fault, std::string_view change) {
    if (fault.empty()) return true;
    hv::HVLog::google().log(hv::HVLogLevel::warning,
                            "Camera operator: " + std::string(change) + " ignored: its " + fault + ".");
    return false;
}

bool acceptable(const gms::CameraPosition& camera, std::string_view change) {
    return acceptable(cameraFault(camera), change);
}

gms::CameraPosition wrapped(gms::CameraPosition camera) {
    camera.target = wrapped(camera.target);
    return camera;
}

gms::CoordinateBounds googleBounds(const hv::HVGeoBounds& bounds) {
    return LatLngBoundsConverter::convertToGoogleBounds({wrapped(bounds.southWest), wrapped(bounds.northEast)});
}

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
        if (acceptable(camera, "move")) map.moveCamera(gms::CameraUpdate::setCamera(wrapped(camera)));
    });
}

void GMCameraOperator::animate(std::shared_ptr<const hv::HVCameraPosition> pos) {
    if (!pos) return;
    enqueue([pos = std::move(pos)](gms::MapView& map) {
        const gms::CameraPosition camera{pos->target(), pos->zoom(), pos->bearing(), pos->viewingAngle()};
        if (acceptable(camera, "animation")) map.animate(wrapped(camera));
    });
}

void GMCameraOperator::animate(const hv::HVGeoBounds& bounds) {
    std::string fault = boundsFault(bounds);
    enqueue([bounds, fault = std::move(fault)](gms::MapView& map) {
        if (acceptable(fault, "fit")) map.animate(gms::CameraUpdate::fitBounds(googleBounds(bounds)));
    });
}

void GMCameraOperator::animate(platform::Coordinate target, std::optional<float> zoom) {
    enqueue([target, zoom](gms::MapView& map) {
        const gms::CameraPosition camera{target, zoom.value_or(map.camera().zoom), 0.0, 0.0};
        if (acceptable(camera, "animation")) map.animate(wrapped(camera));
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
    // Bounds that name no place have no camera to ask the main thread for.
    if (!acceptable(boundsFault(bounds), "camera for bounds")) return GMCameraPosition::make(fallback);
    return gms::callOnMain<Result>(
        map_,
        [bounds = googleBounds(bounds), inserts, fallback](const std::shared_ptr<gms::MapView>& map) -> Result {
            const auto camera = map ? map->cameraForBounds(bounds, inserts) : std::nullopt;
            return GMCameraPosition::make(camera.value_or(fallback));
        },
        GMCameraPosition::make(fallback));
}

}  // namespace hvgm
