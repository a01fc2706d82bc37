#pragma once

#include <string>

#include "platform/base/coordinate.hpp"

namespace hv {

/// What kind of drawn feature a tap hit.
enum class HVRenderedFeatureType { marker, polygon, model2d };

/// The camera's events as the core SDK hears them; they carry no arguments. Main thread.
class HVCameraEventDelegate {
  public:
    virtual ~HVCameraEventDelegate() = default;
    virtual void cameraWillMove() = 0;
    virtual void cameraChangedPosition() = 0;
    virtual void cameraIdle() = 0;
};

/// The core SDK's receiver of a map provider's events. Main thread.
class HVMapProviderDelegate : public HVCameraEventDelegate {
  public:
    /// A tap on a feature drawn for the location `locationId` (empty for a feature drawn for
    /// none, such as a route marker). True when the tap was handled.
    virtual bool didTap(const std::string& locationId, HVRenderedFeatureType type) = 0;
    /// A tap on the map where no feature is, at `coordinate` (degrees).
    virtual void didTap(platform::Coordinate coordinate) = 0;
    /// A tap on the info window of the location `locationId`. True when handled.
    virtual bool didTapInfoWindowOf(const std::string& locationId) = 0;
};

}  // namespace hv
