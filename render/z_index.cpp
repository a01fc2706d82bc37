#include "render/z_index.hpp"

#include <cmath>

namespace hvgm {

std::optional<std::int32_t> areaPolygonZIndex(double a) {
    const double z = std::fmod(std::abs(1202000.0 - a), 1200000.0) + 1200000.0;
    if (!std::isfinite(z)) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(z));
}

std::optional<std::int32_t> floorPlanZIndex(double a) {
    const double z = (std::fmod(std::abs(1199999.0 - a), 1000001.0) + 1000001.0) - 1.0;
    if (!std::isfinite(z)) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(z));
}

std::optional<std::int32_t> model2DZIndex(double a) {
    const double z = std::fmod(std::abs(1205000.0 - a), 1202001.0) + 1202001.0;
    if (!std::isfinite(z)) return std::nullopt;
    return static_cast<std::int32_t>(z);
}

}  // namespace hvgm
