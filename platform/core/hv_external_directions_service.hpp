#pragma once

#include <optional>
#include <stop_token>

#include "platform/base/coordinate.hpp"
#include "platform/core/hv_directions_config.hpp"
#include "platform/core/hv_route.hpp"

namespace hv {

/// The core SDK's interface to an outdoor directions service.
class HVExternalDirectionsService {
  public:
    virtual ~HVExternalDirectionsService() = default;

    /// A route from `origin` to `destination` (degrees), or none when the service has none.
    /// Blocks the calling thread until the answer is in; a stop request on `stop` cancels the
    /// query. Failures are thrown.
    virtual std::optional<HVRouteInternal> query(platform::Coordinate origin, platform::Coordinate destination,
                                                 const HVDirectionsConfig& config, std::stop_token stop = {}) = 0;
};

}  // namespace hv
