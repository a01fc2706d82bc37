#pragma once

#include <span>

#include "platform/base/coordinate.hpp"

namespace hv {

/// The core SDK's bounds: a south-west and a north-east corner in degrees.
struct HVGeoBounds {
    HVGeoBounds() = default;
    HVGeoBounds(platform::Coordinate southWest, platform::Coordinate northEast)
        : southWest(southWest), northEast(northEast) {}
    /// The smallest bounds around `points` (latitude and longitude ranges); empty input gives
    /// bounds at (0, 0).
    explicit HVGeoBounds(std::span<const platform::Coordinate> points);

    platform::Coordinate center() const {
        return {(southWest.latitude + northEast.latitude) / 2, (southWest.longitude + northEast.longitude) / 2};
    }

    platform::Coordinate southWest;
    platform::Coordinate northEast;

    friend bool operator==(const HVGeoBounds&, const HVGeoBounds&) = default;
};

}  // namespace hv
