#pragma once

#include "platform/base/coordinate.hpp"

namespace gms {

/// Coordinate bounds: a south-west and a north-east corner. When the east edge lies west of
/// the west edge the bounds cross the antimeridian.
class CoordinateBounds {
  public:
    /// The smallest bounds holding both coordinates; of the two ways round the globe the
    /// narrower longitude span is taken.
    CoordinateBounds(platform::Coordinate a, platform::Coordinate b);

    platform::Coordinate southWest() const { return southWest_; }
    platform::Coordinate northEast() const { return northEast_; }

    bool contains(platform::Coordinate c) const;
    /// These bounds grown to hold `c`.
    CoordinateBounds including(platform::Coordinate c) const;

    friend bool operator==(const CoordinateBounds&, const CoordinateBounds&) = default;

  private:
    platform::Coordinate southWest_;
    platform::Coordinate northEast_;
};

}  // namespace gms
