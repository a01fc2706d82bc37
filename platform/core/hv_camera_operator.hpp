#pragma once

#include <memory>
#include <optional>

#include "platform/base/coordinate.hpp"
#include "platform/base/geometry.hpp"
#include "platform/core/hv_camera_position.hpp"
#include "platform/core/hv_geo_bounds.hpp"
#include "platform/core/hv_projection.hpp"

namespace hv {

/// The core SDK's interface to the map's camera. Coordinates in degrees, zoom as a float,
/// insets in points (top, left, bottom, right).
class HVCameraOperator {
  public:
    virtual ~HVCameraOperator() = default;

    /// Moves without animation; returns at once.
    virtual void move(platform::Coordinate target, float zoom) = 0;
    /// Animate to a position, to fit bounds, or to a target (the current zoom when none is
    /// given); each returns at once.
    virtual void animate(std::shared_ptr<const HVCameraPosition> pos) = 0;
    virtual void animate(const HVGeoBounds& bounds) = 0;
    virtual void animate(platform::Coordinate target, std::optional<float> zoom) = 0;

    /// The camera at this moment, read on the caller's thread.
    virtual std::shared_ptr<HVCameraPosition> position() const = 0;
    /// The map's projection at this moment.
    virtual std::shared_ptr<HVProjection> projection() const = 0;
    /// The camera that shows `bounds` within `inserts`.
    virtual std::shared_ptr<HVCameraPosition> camera(const HVGeoBounds& bounds, platform::EdgeInsets inserts) const = 0;
};

}  // namespace hv
