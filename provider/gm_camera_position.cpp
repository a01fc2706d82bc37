/*
 * Reads each camera value from the wrapped map SDK camera position, answering zero when there is
 * none, and builds new wrappers through make.
 */
#include "provider/gm_camera_position.hpp"

namespace hvgm {

std::shared_ptr<hv::HVCameraPosition> GMCameraPosition::cameraWithTarget(platform::Coordinate target,
                                                                         float zoom) const {
    // Reads nothing from this position: the result carries only the given target and zoom, with
    // the other two fields at 0.
    return make(gms::CameraPosition{target, zoom, 0.0, 0.0});
}

platform::Coordinate GMCameraPosition::target() const {
    return googleCameraPosition_ ? googleCameraPosition_->target : platform::Coordinate{};
}

float GMCameraPosition::zoom() const { return googleCameraPosition_ ? googleCameraPosition_->zoom : 0.0f; }

double GMCameraPosition::bearing() const { return googleCameraPosition_ ? googleCameraPosition_->bearing : 0.0; }

double GMCameraPosition::viewingAngle() const {
    return googleCameraPosition_ ? googleCameraPosition_->viewingAngle : 0.0;
}

}  // namespace hvgm
