#pragma once

#include <span>
#include <vector>

#include "platform/base/coordinate.hpp"
#include "platform/mapsdk/path.hpp"

namespace hvgm {

/// A route measured once for its progress line: its coordinates and the distance along it to
/// each of them, in metres by the core SDK's distance. A frame then finds the leg it ends on by
/// a binary search, without measuring again. A value; any thread.
class RouteProgress {
  public:
    RouteProgress() = default;
    explicit RouteProgress(std::vector<platform::Coordinate> coordinates);

    const std::vector<platform::Coordinate>& coordinates() const { return coordinates_; }
    /// Metres; 0 for fewer than two coordinates.
    double total() const { return total_; }

    /// The part of the route that `value` (0 to 1 of the total) covers: every vertex passed,
    /// then the point reached on the leg being walked. A vertex reached exactly is passed, so
    /// the path then ends 0 m into the next leg. At exactly 1 the whole route.
    gms::MutablePath pathAt(double value) const;

    /// The coordinate `distance` metres from `start` on the initial bearing `bearing` (degrees
    /// clockwise from north), on a sphere of radius 6378137 m. The longitude is not normalised.
    static platform::Coordinate destinationPoint(platform::Coordinate start, double distance, double bearing);

  private:
    std::vector<platform::Coordinate> coordinates_;
    // reached_[i]: metres from the first coordinate to coordinate i along the route, summed leg
    // by leg in order, as a walk along it would add them.
    std::vector<double> reached_;
    double total_ = 0.0;
};

}  // namespace hvgm
