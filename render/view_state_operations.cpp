#include "render/view_state_operations.hpp"

#include <algorithm>
#include <array>

#include "platform/mapsdk/coordinate_bounds.hpp"
#include "platform/mapsdk/geometry_utils.hpp"
#include "platform/mapsdk/ground_overlay.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "render/z_index.hpp"

namespace hvgm {
namespace {

using Polygons = std::vector<std::shared_ptr<gms::Polygon>>;

// A polygon with no colour of its own gets a fully transparent red.
constexpr platform::Color kTransparentRed{1.0, 0.0, 0.0, 0.0};

bool isVisible(MarkerState s) {
    return s == MarkerState::VISIBLE_ICON || s == MarkerState::VISIBLE_LABEL || s == MarkerState::VISIBLE_ICON_LABEL;
}

void markerVisibility(ViewState& v, gms::MapView& map) {
    if (isVisible(v.markerState())) {
        if (!v.marker->icon()) v.marker->setIcon(platform::Image::empty());
        v.marker->setMap(map.shared_from_this());
    } else {
        v.marker->setMap(nullptr);
    }
}

void markerIcon(ViewState& v, gms::MapView&) {
    // An absent icon never clears the marker's image.
    if (!v.markerFields().markerIcon || v.marker->icon() == v.markerFields().markerIcon) return;
    v.marker->setIcon(v.markerFields().markerIcon);
}

void markerPosition(ViewState& v, gms::MapView&) {
    if (!v.markerFields().markerPosition || v.marker->position() == *v.markerFields().markerPosition) return;
    v.marker->setPosition(*v.markerFields().markerPosition);
}

void markerAnchor(ViewState& v, gms::MapView&) {
    const platform::Point current = v.marker->groundAnchor();
    if (current.x == v.markerFields().markerAnchor.x && current.y == v.markerFields().markerAnchor.y) return;
    v.marker->setGroundAnchor(v.markerFields().markerAnchor);
}

void markerClickable(ViewState& v, gms::MapView&) { v.marker->setTappable(v.markerFields().markerClickable); }

void showPolygons(const Polygons& polygons, bool visible, gms::MapView& map) {
    const auto target = visible ? map.shared_from_this() : nullptr;
    for (const auto& polygon : polygons) polygon->setMap(target);
}

void polygonVisibility(ViewState& v, gms::MapView& map) {
    for (const auto& polygon : v.polygons) polygon->setUserData(std::weak_ptr<gms::UserObject>(v.weak_from_this()));
    showPolygons(v.polygons, v.polygonFields().state == PolygonState::VISIBLE, map);
}

void floorPlanVisibility(ViewState& v, gms::MapView& map) {
    showPolygons(v.floorPlanPolygons, v.floorPlanFields().state == PolygonState::VISIBLE, map);
}

void setFill(const Polygons& polygons, const std::optional<platform::Color>& color) {
    for (const auto& polygon : polygons) polygon->setFillColor(color);
}
void setStroke(const Polygons& polygons, const std::optional<platform::Color>& color) {
    for (const auto& polygon : polygons) polygon->setStrokeColor(color);
}
void setStrokeWidth(const Polygons& polygons, const std::optional<double>& width) {
    for (const auto& polygon : polygons) polygon->setStrokeWidth(width.value_or(0.0));
}

void polygonFillColor(ViewState& v, gms::MapView&) { setFill(v.polygons, v.polygonFields().fillColor); }
void polygonStrokeColor(ViewState& v, gms::MapView&) { setStroke(v.polygons, v.polygonFields().strokeColor); }
void polygonStrokeWidth(ViewState& v, gms::MapView&) { setStrokeWidth(v.polygons, v.polygonFields().strokeWidth); }
void polygonClickable(ViewState& v, gms::MapView&) {
    for (const auto& polygon : v.polygons) polygon->setTappable(v.polygonFields().clickable);
}
void floorPlanStrokeColor(ViewState& v, gms::MapView&) {
    setStroke(v.floorPlanPolygons, v.floorPlanFields().strokeColor);
}
void floorPlanStrokeWidth(ViewState& v, gms::MapView&) {
    setStrokeWidth(v.floorPlanPolygons, v.floorPlanFields().strokeWidth);
}
void floorPlanFillColor(ViewState& v, gms::MapView&) { setFill(v.floorPlanPolygons, v.floorPlanFields().fillColor); }

// What a geometry operation works on: the area polygons or the floor-plan polygons.
struct PolygonSet {
    Polygons& polygons;
    std::vector<std::string>& pathTexts;
    const PolygonFields& fields;
    std::optional<std::int32_t> zIndex;
    // What new polygons carry as user data; none for floor plans.
    std::optional<std::weak_ptr<gms::UserObject>> owner;
};

// Adds one polygon for every path that no polygon of the set has yet; polygons whose path left
// the list stay. Paths are told apart by their encoded text.
void addPolygonsForNewPaths(PolygonSet set, gms::MapView& map) {
    const auto& geometries = set.fields.geometries;
    if (!geometries || !set.zIndex || geometries->empty()) return;
    for (const auto& path : *geometries) {
        // A polygon whose path has exactly these coordinates has this path's text as well, so
        // a path that is already drawn (every path of an unchanged model) is found without
        // encoding it.
        const bool drawn = std::any_of(set.polygons.begin(), set.polygons.end(), [&](const auto& polygon) {
            return polygon->path() && polygon->path()->coordinates() == path.coordinates();
        });
        if (drawn) continue;
        // Reading keeps out rings the format cannot hold; one that has no text has no identity.
        auto encoded = path.encodedPath();
        if (!encoded) continue;
        std::string text = std::move(*encoded);
        if (std::find(set.pathTexts.begin(), set.pathTexts.end(), text) != set.pathTexts.end()) continue;
        auto polygon = gms::Polygon::create(path);
        polygon->setFillColor(set.fields.fillColor.value_or(kTransparentRed));
        polygon->setStrokeColor(set.fields.strokeColor.value_or(kTransparentRed));
        polygon->setStrokeWidth(set.fields.strokeWidth.value_or(0.0));
        polygon->setZIndex(*set.zIndex);
        // Given here as well as by the visibility operation, which runs before this one: a new
        // area polygon must lead back to its view state from its first render on.
        if (set.owner) polygon->setUserData(*set.owner);
        set.polygons.push_back(polygon);
        set.pathTexts.push_back(std::move(text));
        if (set.fields.state == PolygonState::VISIBLE) polygon->setMap(map.shared_from_this());
    }
}

void polygonGeometry(ViewState& v, gms::MapView& map) {
    addPolygonsForNewPaths(
        {v.polygons, v.polygonPathTexts, v.polygonFields(), areaPolygonZIndex(v.markerFields().poiArea),
         std::weak_ptr<gms::UserObject>(v.weak_from_this())},
        map);
}

void floorPlanGeometry(ViewState& v, gms::MapView& map) {
    addPolygonsForNewPaths({v.floorPlanPolygons, v.floorPlanPathTexts, v.floorPlanFields(),
                            floorPlanZIndex(v.markerFields().poiArea), std::nullopt},
                           map);
}

void infoWindow(ViewState& v, gms::MapView& map) {
    const bool selected = map.selectedMarker() == v.marker;
    if (v.markerFields().shouldShowInfoWindow) {
        if (selected) return;
        map.setSelectedMarker(v.marker);
        if (v.markerFields().InfoWindowAnchorPoint)
            v.marker->setInfoWindowAnchor(*v.markerFields().InfoWindowAnchorPoint);
    } else if (selected) {
        // Another marker's selection is never touched.
        map.setSelectedMarker(nullptr);
    }
}

void model2DVisibility(ViewState& v, gms::MapView& map) {
    v.overlay2D->setMap(v.model2DState() == Model2DState::VISIBLE ? map.shared_from_this() : nullptr);
}

void model2DImage(ViewState& v, gms::MapView&) {
    std::optional<gms::CoordinateBounds> bounds;
    if (v.model2DFields().model2DPosition) {
        const platform::Coordinate southWest = *v.model2DFields().model2DPosition;
        const platform::Coordinate east = gms::geometryOffset(southWest, v.model2DFields().model2DWidthMeters, 90.0);
        const platform::Coordinate northEast = gms::geometryOffset(east, v.model2DFields().model2DHeightMeters, 0.0);
        bounds.emplace(southWest, northEast);
    }
    v.overlay2D->setBounds(bounds);
    v.overlay2D->setIcon(v.model2DFields().model2DImage);
    // A non-finite area has no z-index; the overlay keeps the one it has.
    if (const auto z = model2DZIndex(v.markerFields().poiArea)) v.overlay2D->setZIndex(*z);
}

void model2DPosition(ViewState& v, gms::MapView&) {
    if (!v.model2DFields().model2DPosition || v.overlay2D->position() == *v.model2DFields().model2DPosition) return;
    v.overlay2D->setPosition(*v.model2DFields().model2DPosition);
}

void model2DBearing(ViewState& v, gms::MapView&) { v.overlay2D->setBearing(v.model2DBearing().value_or(0.0)); }

void model2DClickable(ViewState& v, gms::MapView&) { v.overlay2D->setTappable(v.model2DFields().model2DClickable); }

constexpr std::array<MapOperation, kStateOperationCount> kOperations{
    markerVisibility,  markerIcon,          markerPosition,       markerAnchor,         markerClickable,
    polygonVisibility, polygonFillColor,    polygonStrokeColor,   polygonStrokeWidth,   polygonGeometry,
    polygonClickable,  floorPlanVisibility, floorPlanStrokeColor, floorPlanStrokeWidth, floorPlanFillColor,
    floorPlanGeometry, infoWindow,          model2DVisibility,    model2DImage,         model2DPosition,
    model2DBearing,    model2DClickable,
};

}  // namespace

MapOperation operationFor(StateOperation operation) { return kOperations[static_cast<std::size_t>(operation)]; }

}  // namespace hvgm
