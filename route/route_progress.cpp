/*
 * Measures a route once, keeping the running distance to each vertex, so that pathAt can cut the
 * route at a fraction of its length by binary search instead of re-measuring. A cut that ends
 * mid-leg places its last point by a spherical offset along that leg's bearing.
 */
#include "route/route_progress.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/hv_geometry_utils.hpp"
#include "platform/mapsdk/geometry_utils.hpp"

namespace hvgm {
namespace {

constexpr double kDestinationRadius = 6378137.0;

}  // namespace

// Legs of 3 m and 4 m give reached_ {0, 3, 7} and total_ 7; under two coordinates both stay empty
// and 0.
RouteProgress::RouteProgress(std::vector<platform::Coordinate> coordinates) : coordinates_(std::move(coordinates)) {
    if (coordinates_.size() < 2) return;
    reached_.reserve(coordinates_.size());
    reached_.push_back(0.0);
    for (std::size_t k = 0; k + 1 < coordinates_.size(); ++k) {
        total_ += hv::HVGeometryUtils::distance(hv::HVGeoPoint(coordinates_[k]), hv::HVGeoPoint(coordinates_[k + 1]));
        reached_.push_back(total_);
    }
}

gms::MutablePath RouteProgress::pathAt(double value) const {
    if (value == 1.0 || coordinates_.size() < 2) return gms::MutablePath(coordinates_);
    const double target = total_ * value;
    // The walk passes vertex i while target ≥ reached_[i], the sum of the legs before it taken
    // in order; so the first vertex not passed is the first whose sum exceeds the target.
    const auto next =
        static_cast<std::size_t>(std::upper_bound(reached_.begin() + 1, reached_.end(), target) - reached_.begin());
    // Searching from index 1 keeps next at least 1, so next − 1 is valid. With reached_ {0, 3, 7}
    // and value 0.5, target 3.5 gives next 2: vertices 0 and 1, then a point 0.5 m along leg 1→2.
    std::vector<platform::Coordinate> result;
    result.reserve(next + 1);
    result.insert(result.end(), coordinates_.begin(), coordinates_.begin() + static_cast<std::ptrdiff_t>(next));
    // A target at or past the total makes next the size, so no point is added.
    if (next < coordinates_.size()) {
        const platform::Coordinate from = coordinates_[next - 1];
        result.push_back(destinationPoint(from, target - reached_[next - 1],
                                          hv::HVGeometryUtils::bearingBetweenPoints(from, coordinates_[next])));
    }
    return gms::MutablePath(std::move(result));
}

platform::Coordinate RouteProgress::destinationPoint(platform::Coordinate start, double distance, double bearing) {
    return gms::geometryOffset(start, distance, bearing, kDestinationRadius);
}

}  // namespace hvgm
