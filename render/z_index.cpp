#include "render/z_index.hpp"

#include <cmath>

namespace hvgm {
namespace {

// The distance of `a` from `top`, folded into [base, 2·base). The band values are whole
// numbers far inside a double's exact range, so they convert exactly.
double folded(double a, double top, double base) { return std::fmod(std::abs(top - a), base) + base; }

}  // namespace

std::optional<std::int32_t> areaPolygonZIndex(double a) {
    const double z = folded(a, kPolygonBand.last(), kPolygonBand.start);
    if (!std::isfinite(z)) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(z));
}

std::optional<std::int32_t> floorPlanZIndex(double a) {
    const double z = folded(a, kPolygonBand.start - 1, kFloorPlanBand.start + 1) - 1.0;
    if (!std::isfinite(z)) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(z));
}

std::optional<std::int32_t> model2DZIndex(double a) {
    const double z = folded(a, kModel2DBand.last(), kModel2DBand.start);
    if (!std::isfinite(z)) return std::nullopt;
    return static_cast<std::int32_t>(z);
}

}  // namespace hvgm
