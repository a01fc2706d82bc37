#include "route/route_progress.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/hv_geometry_utils.hpp"

namespace hvgm {
namespace {

constexpr double kDestinationRadius = 6378137.0;
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

}  // namespace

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
    std::vector<platform::Coordinate> result;
    result.reserve(next + 1);
    result.insert(result.end(), coordinates_.begin(), coordinates_.begin() + static_cast<std::ptrdiff_t>(next));
    if (next < coordinates_.size()) {
        const platform::Coordinate from = coordinates_[next - 1];
        result.push_back(destinationPoint(from, target - reached_[next - 1],
                                          hv::HVGeometryUtils::bearingBetweenPoints(from, coordinates_[next])));
    }
    return gms::MutablePath(std::move(result));
}

platform::Coordinate RouteProgress::destinationPoint(platform::Coordinate start, double distance, double bearing) {
    const double delta = distance / kDestinationRadius;
    const double theta = radians(bearing);
    const double phi1 = radians(start.latitude);
    const double lambda1 = radians(start.longitude);
    const double sinPhi2 = std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta);
    // Rounding can carry the sine a hair past ±1 next to a pole.
    const double phi2 = std::asin(std::clamp(sinPhi2, -1.0, 1.0));
    const double lambda2 = lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                                std::cos(delta) - std::sin(phi1) * sinPhi2);
    return {degrees(phi2), degrees(lambda2)};
}

}  // namespace hvgm
