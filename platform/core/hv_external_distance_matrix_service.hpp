#pragma once

#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <vector>

#include "platform/base/coordinate.hpp"
#include "platform/core/hv_directions_config.hpp"
#include "platform/core/hv_distance_matrix.hpp"
#include "platform/core/hv_point.hpp"

namespace hv {

/// The core SDK's interface to an outdoor distance-matrix service.
class HVExternalDistanceMatrixService {
  public:
    virtual ~HVExternalDistanceMatrixService() = default;

    /// Travel durations and distances from every origin to every destination (degrees). Blocks
    /// the calling thread until the answer is in; a stop request on `stop` cancels the query.
    /// Failures are thrown.
    virtual std::optional<HVDistanceMatrixResult> query(std::span<const platform::Coordinate> origins,
                                                        std::span<const platform::Coordinate> destinations,
                                                        const HVDirectionsConfig& config,
                                                        std::stop_token stop = {}) = 0;

    /// The origins and destinations cut down to what one query of the service may carry.
    /// Synchronous; never fails.
    virtual std::pair<std::vector<HVPoint>, std::vector<HVPoint>> pruneDistanceMatrixDimensions(
        std::vector<HVPoint> origins, std::vector<HVPoint> destinations) = 0;
};

}  // namespace hv
