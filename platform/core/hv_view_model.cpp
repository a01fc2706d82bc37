/*
 * Converts each view-model property key to the name the core SDK spells it with, and a name back
 * to its key. Both directions scan the one table of key and name pairs below, so the two always
 * agree.
 */
#include "platform/core/hv_view_model.hpp"

#include <array>
#include <utility>

namespace hv {
namespace {

using enum HVModelPropertyKey;
// Each key appears once, in the enum's order. A key left out of this table gets an empty name and
// cannot be found by its name.
constexpr std::array<std::pair<HVModelPropertyKey, std::string_view>, 25> kNames{{
    {markerLabel, "markerLabel"},
    {markerLabelInfoWindow, "markerLabelInfoWindow"},
    {labelSize, "labelSize"},
    {labelFont, "labelFont"},
    {labelColor, "labelColor"},
    {labelOpacity, "labelOpacity"},
    {labelHaloWidth, "labelHaloWidth"},
    {labelHaloColor, "labelHaloColor"},
    {labelHaloBlur, "labelHaloBlur"},
    {labelMaxWidth, "labelMaxWidth"},
    {labelAnchor, "labelAnchor"},
    {markerIconPlacement, "markerIconPlacement"},
    {markerGeometryArea, "markerGeometryArea"},
    {clickable, "clickable"},
    {isCollidable, "isCollidable"},
    {polygonArea, "polygonArea"},
    {polygonFillcolorAlpha, "polygonFillcolorAlpha"},
    {polygonStrokeColorAlpha, "polygonStrokeColorAlpha"},
    {polygonStrokeWidth, "polygonStrokeWidth"},
    {floorPlanStrokeColorAlpha, "floorPlanStrokeColorAlpha"},
    {floorPlanStrokeWidth, "floorPlanStrokeWidth"},
    {floorPlanFillColorAlpha, "floorPlanFillColorAlpha"},
    {model2DWidth, "model2DWidth"},
    {model2DHeight, "model2DHeight"},
    {model2dBearing, "model2dBearing"},
}};

}  // namespace

std::string_view name(HVModelPropertyKey key) {
    for (const auto& [k, n] : kNames)
        if (k == key) return n;
    // Reached only for a key with no table entry. The empty view it returns is never a valid name.
    return {};
}

std::optional<HVModelPropertyKey> propertyKeyNamed(std::string_view text) {
    for (const auto& [k, n] : kNames)
        if (n == text) return k;
    // Names match exactly and case-sensitively: "MarkerLabel" finds no key.
    return std::nullopt;
}

}  // namespace hv
