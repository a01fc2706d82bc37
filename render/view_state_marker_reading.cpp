// Reading a view model's marker and info window into a view state.

#include <algorithm>
#include <memory>

#include "platform/dispatch/apply_on_main.hpp"
#include "platform/mapsdk/marker.hpp"
#include "render/icon_label_bundle.hpp"
#include "render/label_image.hpp"
#include "render/view_state.hpp"

namespace hvgm {
namespace {

using Key = hv::HVModelPropertyKey;

}  // namespace

void ViewState::readMarker(const hv::HVViewModel& model, double screenScale) {
    const auto& feature = model.marker;
    marker_.infoWindowText = feature ? feature->text(Key::markerLabelInfoWindow) : std::nullopt;
    // Assigning the state picks the marker's image from the previous update's bundle; the new
    // bundle below replaces it when it has an image.
    setMarkerState(readMarkerState(model));

    if (markerState() != MarkerState::INVISIBLE) {
        // Drawn anew only when something it is drawn from changed: an unchanged marker keeps
        // its image objects, so the map is not handed a new icon for the same pixels.
        if (!marker_.imageBundle || !imageInputs_ || !imageInputs_->matches(model, screenScale)) {
            marker_.imageBundle = readImageBundle(model, screenScale);
            imageInputs_ = MarkerImageInputs::read(model, screenScale);
        }
        const auto bundle = marker_.imageBundle;
        if (bundle->both) {
            marker_.markerIcon = bundle->both;
            record(StateOperation::MARKER_ICON);
        }
        marker_.iconSize = bundle->iconSize;
        marker_.labelSize = bundle->labelSize;

        marker_.markerClickable = feature->boolean(Key::clickable).value_or(false);
        record(StateOperation::MARKER_CLICKABLE);
        // Only a stored false exempts the marker from collisions.
        marker_.forceRender = feature->boolean(Key::isCollidable) == false;

        if (bundle->both) {
            // The icon's horizontal middle in the combined image, where the composition placed
            // it. An empty combined image has no middle to find; its centre serves.
            const double width = bundle->both->size().width;
            const double x = width > 0 ? (bundle->iconOrigin.x + bundle->iconSize.width * 0.5) / width : 0.5;
            iconOnlyAnchor_ = iconPlacementAnchor(*feature);
            const double left = width > 0 ? bundle->iconOrigin.x / width : 0.0;
            const double right = width > 0 ? (bundle->iconOrigin.x + bundle->iconSize.width) / width : 1.0;
            iconLabelAnchor_ = iconLabelPlacementAnchor(*feature, x, left, right);
            if (markerState() == MarkerState::VISIBLE_ICON) {
                sendInfoWindowAnchor({0.5, 0.0});
            } else if (markerState() == MarkerState::VISIBLE_ICON_LABEL) {
                marker_.InfoWindowAnchorPoint = platform::Point{x, 0.0};
                sendInfoWindowAnchor({x, 0.0});
            }
        }
        // The anchor of the image now shown, from this update's placements.
        applyShownAnchor();

        marker_.markerPosition = readPosition(model, feature);
        record(StateOperation::MARKER_POSITION);
        if (feature->has(Key::markerGeometryArea))
            marker_.poiArea = feature->real(Key::markerGeometryArea).value_or(0.0);
    }

    marker_.shouldShowInfoWindow = model.showInfoWindow;
    record(StateOperation::INFO_WINDOW);
}

// Icon only: where the icon sits on its coordinate.
platform::Point ViewState::iconPlacementAnchor(const hv::HVViewModelFeature& marker) {
    const auto placement = marker.text(Key::markerIconPlacement);
    if (!placement) return {0.5, 0.5};
    if (*placement == "bottom") return {0.5, 1.0};
    if (*placement == "top") return {0.5, 0.0};
    if (*placement == "left") return {0.0, 0.5};
    if (*placement == "right") return {1.0, 0.5};
    return {0.5, 0.5};
}

// Icon and label: the anchor follows the icon's place in the combined image, `iconCentre`,
// `iconLeft` and `iconRight` being the icon's middle and edges as fractions of the image's width.
platform::Point ViewState::iconLabelPlacementAnchor(const hv::HVViewModelFeature& marker, double iconCentre,
                                                    double iconLeft, double iconRight) const {
    const auto placement = marker.text(Key::markerIconPlacement);
    const auto labelAnchor = marker.text(Key::labelAnchor);
    const double x = iconCentre;
    if (!placement || !labelAnchor) return {x, 0.5};
    if (*placement == "bottom" && *labelAnchor == "top") {
        const double hi = marker_.iconSize.height;
        const double hl = marker_.labelSize.height;
        // Both heights zero: no ratio to take; the centre serves, as for a zero width.
        const double tallest = std::max(hi, hl);
        return {0.5, tallest > 0 ? std::min(hi, hl) / tallest : 0.5};
    }
    if (*placement == "bottom") return {x, 1.0};
    if (*placement == "top") return {x, 0.0};
    if (*placement == "left") return {iconLeft, 0.5};
    if (*placement == "right") return {iconRight, 0.5};
    return {x, 0.5};
}

// The marker's info-window anchor is set on the main queue directly, not recorded: it follows
// every update at once, also of markers whose info window is not shown.
void ViewState::sendInfoWindowAnchor(platform::Point anchor) {
    // A view state dropped meanwhile needs no anchor.
    platform::applyOnMain(dispatcher_, weak_from_this(),
                          [anchor](ViewState& self) { self.marker->setInfoWindowAnchor(anchor); });
}

MarkerState ViewState::readMarkerState(const hv::HVViewModel& model) {
    if (!model.marker) return MarkerState::INVISIBLE;
    const bool hasLabel = model.marker->has(Key::markerLabel);  // any type counts
    const bool hasIcon = model.imageAddress(hv::HVModelData::icon) != nullptr;
    if (hasIcon && hasLabel) return MarkerState::VISIBLE_ICON_LABEL;
    if (hasIcon) return MarkerState::VISIBLE_ICON;
    if (hasLabel) return MarkerState::VISIBLE_LABEL;
    return MarkerState::INVISIBLE;
}

std::shared_ptr<const IconLabelBundle> ViewState::readImageBundle(const hv::HVViewModel& model, double screenScale) {
    auto label = labelImage(model, screenScale);
    auto icon = model.image(hv::HVModelData::icon);
    // `labelAnchor` names the side of the label that touches the icon.
    const auto anchor = model.marker ? model.marker->text(Key::labelAnchor) : std::nullopt;
    HVLabelPosition position = HVLabelPosition::labelLeftOfIcon;
    if (!anchor || *anchor == "left") {
        position = HVLabelPosition::labelRightOfIcon;
    } else if (*anchor == "top") {
        position = HVLabelPosition::labelBelowIcon;
    } else if (*anchor == "bottom") {
        position = HVLabelPosition::labelAboveIcon;
    }
    return IconLabelBundle::make(std::move(icon), std::move(label), position, screenScale);
}

std::optional<platform::Coordinate> ViewState::readPosition(const hv::HVViewModel&,
                                                            const std::optional<hv::HVViewModelFeature>& feature) {
    if (!feature) return std::nullopt;
    if (const auto* point = std::get_if<hv::HVPoint>(&feature->geometry.coordinates)) return point->coordinate;
    return std::nullopt;
}

}  // namespace hvgm
