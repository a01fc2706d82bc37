#include "route/path_smoother.hpp"

#include <algorithm>

#include "platform/core/hv_geometry_utils.hpp"
#include "platform/mapsdk/geometry_utils.hpp"

namespace hvgm {
namespace {

// A leg this short (or a repeated point) gives no direction worth rounding.
constexpr double kMinLegMeters = 0.1;
// The curve points between the fillet's two ends, in order along the curve.
constexpr double kCurveSteps[] = {0.25, 0.5, 0.75};

}  // namespace

gms::MutablePath PathSmoother::smooth(const gms::MutablePath& path) {
    const std::size_t n = path.count();
    if (n < 3) return path;

    const auto& in = path.coordinates();
    std::vector<platform::Coordinate> out;
    out.reserve(5 * (n - 2) + 2);
    out.push_back(in.front());
    for (std::size_t i = 2; i < n; ++i) {
        // After a rounded corner the incoming leg starts at that fillet's end, not at the input.
        const platform::Coordinate prev = out.back();
        const platform::Coordinate cur = in[i - 1];
        const platform::Coordinate next = in[i];
        const double d1 = gms::geometryDistance(prev, cur);
        const double d2 = gms::geometryDistance(cur, next);
        if (d1 <= kMinLegMeters || d2 <= kMinLegMeters) {
            out.push_back(cur);
            continue;
        }
        // 1 m from the corner, or halfway along a leg shorter than 2 m.
        const double f1 = std::min(1.0 / d1, 0.5);
        const double f2 = std::min(1.0 / d2, 0.5);
        const platform::Coordinate a = gms::geometryInterpolate(cur, prev, f1);
        const platform::Coordinate b = gms::geometryInterpolate(cur, next, f2);
        out.push_back(a);
        for (double t : kCurveSteps) out.push_back(hv::HVGeometryUtils::coordinateInQuadCurve(a, cur, b, t));
        out.push_back(b);
    }
    out.push_back(in.back());

    gms::MutablePath smoothed(std::move(out));
    smoothed.accessibilityLabel = path.accessibilityLabel;
    return smoothed;
}

}  // namespace hvgm
