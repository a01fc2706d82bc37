#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace hvgm {

/// A band of z-indices: from `start` (included) to `end` (excluded).
struct ZIndexBand {
    std::int32_t start = 0;
    std::int32_t end = 0;

    /// The band's highest z-index.
    constexpr std::int32_t last() const { return end - 1; }

    friend constexpr bool operator==(const ZIndexBand&, const ZIndexBand&) = default;
};

/// The z-index band of each map layer, in the order of the layers' raw values (`HVLayer`, in
/// provider/hv_layer.hpp, which hands these bands to applications). Every z-index the library
/// draws at comes from here. The bands overlap on purpose: floor plans span everything, the
/// route band spans the marker band.
inline constexpr std::array<ZIndexBand, 8> kLayerZIndexBands{{
    {1000000, 1500000},  // 0 floor-plan polygons
    {1300100, 1300501},  // 1 view markers and route markers
    {1200000, 1202001},  // 2 area polygons
    {1300000, 1300011},  // 3 reserved
    {1300010, 1300021},  // 4 reserved
    {1300020, 1300511},  // 5 route lines
    {1202001, 1205001},  // 6 2D-model ground overlays
    {1300510, 1300521},  // 7 the user position's circle and marker
}};

// The rows the drawing code uses.
inline constexpr ZIndexBand kFloorPlanBand = kLayerZIndexBands[0];
inline constexpr ZIndexBand kMarkerBand = kLayerZIndexBands[1];
inline constexpr ZIndexBand kPolygonBand = kLayerZIndexBands[2];
inline constexpr ZIndexBand kRouteBand = kLayerZIndexBands[5];
inline constexpr ZIndexBand kModel2DBand = kLayerZIndexBands[6];
inline constexpr ZIndexBand kUserPositionBand = kLayerZIndexBands[7];

// The fixed z-indices, at the ends of their bands: route lines under every marker, the route's
// start marker under its end and stops, the user position's circle under its marker and both
// above the markers and route lines.

/// Every view marker, as created.
inline constexpr std::int32_t kViewMarkerZIndex = kMarkerBand.start;
/// The route's start marker.
inline constexpr std::int32_t kRouteStartMarkerZIndex = kMarkerBand.start;
/// The route's end marker and its stop markers.
inline constexpr std::int32_t kRouteEndAndStopMarkerZIndex = kMarkerBand.last();
/// The route line and its progress line.
inline constexpr std::int32_t kRouteLineZIndex = kRouteBand.start;
/// The user position's accuracy circle.
inline constexpr std::int32_t kAccuracyCircleZIndex = kUserPositionBand.start;
/// The user position's marker.
inline constexpr std::int32_t kPositionMarkerZIndex = kUserPositionBand.last();

// Z-indices of area-dependent objects, from the area `a` of the view model's geometry: the
// distance of `a` from a top value, folded into a span that starts at the band's start. Small
// areas land inside their layer's band with larger areas lower, so that a room's polygon stays
// above the floor's; large areas wrap round and may land above the band. None when the area is
// not finite.

/// Area polygons: fmod(|last − a|, start) + start, over kPolygonBand.
std::optional<std::int32_t> areaPolygonZIndex(double a);
/// Floor-plan polygons: fmod(|top − a|, start + 1) + (start + 1) − 1, over kFloorPlanBand, from
/// top = kPolygonBand.start − 1, just under the area polygons.
std::optional<std::int32_t> floorPlanZIndex(double a);
/// 2D-model ground overlays: fmod(|last − a|, start) + start, over kModel2DBand.
std::optional<std::int32_t> model2DZIndex(double a);

}  // namespace hvgm
