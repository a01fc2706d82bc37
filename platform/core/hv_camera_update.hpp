#pragma once

#include <memory>

#include "platform/base/geometry.hpp"
#include "platform/core/hv_geo_bounds.hpp"

namespace hv {

/// The core SDK's factories of camera updates that fit bounds into the map. None reads the
/// receiver; each returns a new update. Any thread.
class HVCameraUpdate {
  public:
    virtual ~HVCameraUpdate() = default;

    virtual std::shared_ptr<HVCameraUpdate> fitBounds(const HVGeoBounds& bounds) const = 0;
    /// `padding` in points on every side.
    virtual std::shared_ptr<HVCameraUpdate> fitBoundsWithPadding(const HVGeoBounds& bounds, double padding) const = 0;
    virtual std::shared_ptr<HVCameraUpdate> fitBoundsWithEdgeInserts(const HVGeoBounds& bounds,
                                                                     platform::EdgeInsets edgeInsets) const = 0;
};

}  // namespace hv
