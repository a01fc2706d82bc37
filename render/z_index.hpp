#pragma once

#include <cstdint>
#include <optional>

namespace hvgm {

// Z-indices of area-dependent objects, from the area `a` of the view model's geometry. Small
// areas land inside their layer's band with larger areas lower, so that a room's polygon
// stays above the floor's; large areas wrap round and may land above the band. None when the
// area is not finite.

/// Area polygons: fmod(|1202000 − a|, 1200000) + 1200000.
std::optional<std::int32_t> areaPolygonZIndex(double a);
/// Floor-plan polygons: fmod(|1199999 − a|, 1000001) + 1000001 − 1.
std::optional<std::int32_t> floorPlanZIndex(double a);
/// 2D-model ground overlays: fmod(|1205000 − a|, 1202001) + 1202001.
std::optional<std::int32_t> model2DZIndex(double a);

/// The z-index every view marker is created with.
inline constexpr std::int32_t kViewMarkerZIndex = 1300100;

}  // namespace hvgm
