#pragma once

#include "platform/mapsdk/path.hpp"

namespace hvgm {

/// Rounds the corners of a route path. Each inner vertex whose two legs are both longer than
/// 0.1 m becomes a five-point fillet: the point 1 m back along the incoming leg (or its midpoint
/// when shorter than 2 m), three points of the quadratic curve through the corner, and the
/// matching point on the outgoing leg. The incoming leg is measured from the end of the
/// previous fillet, not from the previous input vertex. Corners with a leg of 0.1 m or less
/// (a repeated point, for one) stay sharp; the two end points are kept.
///
/// Distances and interpolation are great-circle ones on a sphere of radius 6371009 m; the
/// curve is interpolated in latitude and longitude (fine for fillets a metre across). Stateless:
/// any thread.
class PathSmoother {
  public:
    /// A new path of between n and 5(n − 2) + 2 points for an input of n ≥ 3, or an equal copy
    /// for fewer; the accessibility label is carried over. The input is not changed.
    static gms::MutablePath smooth(const gms::MutablePath& path);
};

}  // namespace hvgm
