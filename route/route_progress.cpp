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
    legs_.reserve(coordinates_.size() - 1);
    for (std::size_t k = 0; k + 1 < coordinates_.size(); ++k) {
        const double d =
            hv::HVGeometryUtils::distance(hv::HVGeoPoint(coordinates_[k]), hv::HVGeoPoint(coordinates_[k + 1]));
        legs_.push_back(d);
        total_ += d;
    }
}

gms::MutablePath RouteProgress::pathAt(double value) const {
    if (value == 1.0) return gms::MutablePath(coordinates_);
    std::vector<platform::Coordinate> result;
    if (coordinates_.empty()) return gms::MutablePath(std::move(result));
    const double target = total_ * value;
    double covered = 0.0;
    result.push_back(coordinates_.front());
    for (std::size_t i = 1; i < coordinates_.size(); ++i) {
        const double d = legs_[i - 1];
        if (target < covered + d) {
            const platform::Coordinate from = coordinates_[i - 1];
            result.push_back(destinationPoint(from, target - covered,
                                              hv::HVGeometryUtils::bearingBetweenPoints(from, coordinates_[i])));
            break;
        }
        result.push_back(coordinates_[i]);
        covered += d;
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
