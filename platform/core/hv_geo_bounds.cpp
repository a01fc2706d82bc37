/*
 * Computes the smallest latitude-longitude box around a set of points by widening its corners one
 * point at a time.
 */
#include "platform/core/hv_geo_bounds.hpp"

#include <algorithm>

namespace hv {

HVGeoBounds::HVGeoBounds(std::span<const platform::Coordinate> points) {
    if (points.empty()) return;
    // Starting both corners at the first point rather than (0, 0) keeps the origin out of the box.
    southWest = northEast = points.front();
    for (const auto& p : points) {
        southWest.latitude = std::min(southWest.latitude, p.latitude);
        southWest.longitude = std::min(southWest.longitude, p.longitude);
        northEast.latitude = std::max(northEast.latitude, p.latitude);
        northEast.longitude = std::max(northEast.longitude, p.longitude);
    }
}

}  // namespace hv
