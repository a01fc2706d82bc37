#pragma once

#include <memory>

#include "platform/base/coordinate.hpp"

namespace hv {

/// The facade's camera position: target (degrees), zoom, bearing and viewing angle (degrees).
/// Implementations are immutable and may be read from any thread.
class HVCameraPosition {
  public:
    virtual ~HVCameraPosition() = default;

    /// A new camera position at `target` and `zoom`, bearing and viewing angle 0. Does not read
    /// the receiver.
    virtual std::shared_ptr<HVCameraPosition> cameraWithTarget(platform::Coordinate target, float zoom) const = 0;

    virtual platform::Coordinate target() const = 0;
    virtual float zoom() const = 0;
    virtual double bearing() const = 0;
    virtual double viewingAngle() const = 0;
};

}  // namespace hv
