#pragma once

#include <memory>
#include <optional>

#include "platform/core/hv_camera_update.hpp"
#include "platform/mapsdk/camera_update.hpp"

namespace hvgm {

/// A map SDK camera update wrapped for the core SDK, and the core SDK's fit-bounds factories
/// (which do not read the receiver). Immutable; any thread.
class GMCameraUpdate final : public hv::HVCameraUpdate {
  public:
    explicit GMCameraUpdate(std::optional<gms::CameraUpdate> googleCameraUpdate = std::nullopt)
        : googleCameraUpdate_(std::move(googleCameraUpdate)) {}

    /// With the map SDK's default padding.
    std::shared_ptr<hv::HVCameraUpdate> fitBounds(const hv::HVGeoBounds& bounds) const override;
    std::shared_ptr<hv::HVCameraUpdate> fitBoundsWithPadding(const hv::HVGeoBounds& bounds,
                                                             double padding) const override;
    std::shared_ptr<hv::HVCameraUpdate> fitBoundsWithEdgeInserts(const hv::HVGeoBounds& bounds,
                                                                 platform::EdgeInsets edgeInsets) const override;

    const std::optional<gms::CameraUpdate>& googleCameraUpdate() const { return googleCameraUpdate_; }

  private:
    const std::optional<gms::CameraUpdate> googleCameraUpdate_;
};

}  // namespace hvgm
