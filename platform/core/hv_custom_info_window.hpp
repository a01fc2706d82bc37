#pragma once

#include <memory>

#include "platform/base/geometry.hpp"
#include "platform/core/hv_halvora.hpp"

namespace hv {

/// An application's own info windows for the core SDK's locations. Called on the main thread.
class HVCustomInfoWindow {
  public:
    virtual ~HVCustomInfoWindow() = default;
    /// The view to show as `location`'s info window; none for no info window.
    virtual std::shared_ptr<platform::View> infoWindowForLocation(const HVLocation& location) = 0;
};

}  // namespace hv
