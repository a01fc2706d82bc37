#pragma once

#include <memory>

#include "platform/core/hv_camera_position.hpp"
#include "platform/mapsdk/camera_position.hpp"

namespace hvgm {

/// One camera position of the map SDK, wrapped for the core SDK. Immutable: it keeps the
/// values it was made with whatever the map's camera does later, and any thread may read it.
/// Without a camera position every value reads 0 (target (0, 0)).
class GMCameraPosition final : public hv::HVCameraPosition {
  public:
    explicit GMCameraPosition(std::shared_ptr<const gms::CameraPosition> googleCameraPosition = nullptr)
        : googleCameraPosition_(std::move(googleCameraPosition)) {}
    /// A wrapper over a new camera position with these values.
    static std::shared_ptr<GMCameraPosition> make(const gms::CameraPosition& position) {
        return std::make_shared<GMCameraPosition>(std::make_shared<const gms::CameraPosition>(position));
    }

    std::shared_ptr<hv::HVCameraPosition> cameraWithTarget(platform::Coordinate target, float zoom) const override;

    platform::Coordinate target() const override;
    float zoom() const override;
    double bearing() const override;
    double viewingAngle() const override;

    const std::shared_ptr<const gms::CameraPosition>& googleCameraPosition() const { return googleCameraPosition_; }

  private:
    const std::shared_ptr<const gms::CameraPosition> googleCameraPosition_;
};

}  // namespace hvgm
