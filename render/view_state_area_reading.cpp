// Reading a view model's area polygon, floor-plan extrusion and 2D model into a view state.

#include <algorithm>
#include <string>
#include <utility>

#include "platform/core/hv_color.hpp"
#include "platform/core/hv_log.hpp"
#include "render/icon_label_bundle.hpp"
#include "render/view_state.hpp"

namespace hvgm {
namespace {

using Key = hv::HVModelPropertyKey;

// A ring counts as drawable only when every point's coordinate passes platform::isValid; an empty
// ring passes, because std::all_of over nothing is true, and yields an empty path.
bool isDrawable(const std::vector<hv::HVPoint>& ring) {
    return std::all_of(ring.begin(), ring.end(),
                       [](const hv::HVPoint& point) { return platform::isValid(point.coordinate); });
}

// Coordinates are copied in ring order; the ring is neither closed nor reordered.
gms::MutablePath pathOf(const std::vector<hv::HVPoint>& ring) {
    gms::MutablePath path;
    for (const auto& point : ring) path.add(point.coordinate);
    return path;
}

// A missing feature and a missing key both give none, so callers cannot tell them apart.
std::optional<double> readDouble(const std::optional<hv::HVViewModelFeature>& feature, Key key) {
    return feature ? feature->real(key) : std::nullopt;
}

// None when the feature or its text is missing; otherwise the colour comes from parsing the hex
// text.
std::optional<platform::Color> readColor(const std::optional<hv::HVViewModelFeature>& feature, Key key) {
    const auto text = feature ? feature->text(key) : std::nullopt;
    return text ? hv::colorFromHex(*text) : std::nullopt;
}

// Visible needs both a numeric polygonArea on the model's polygon and at least one drawable ring:
// with an area present but every ring out of range, the state is INVISIBLE.
PolygonState polygonStateOf(const hv::HVViewModel& model, const std::vector<gms::MutablePath>& geometries) {
    const bool hasArea = model.polygon && model.polygon->real(Key::polygonArea).has_value();
    return hasArea && !geometries.empty() ? PolygonState::VISIBLE : PolygonState::INVISIBLE;
}

// Unlike the area polygon, no area property is needed: any drawable ring shows the floor plan.
PolygonState floorPlanStateOf(const std::vector<gms::MutablePath>& geometries) {
    return geometries.empty() ? PolygonState::INVISIBLE : PolygonState::VISIBLE;
}

}  // namespace

std::vector<gms::MutablePath> ViewState::readGeometries(const std::optional<hv::HVViewModelFeature>& feature,
                                                        std::size_t* skipped) {
    std::vector<gms::MutablePath> paths;
    // The count is reset first, so it covers this call alone, including the early return for an
    // absent feature.
    if (skipped) *skipped = 0;
    if (!feature) return paths;
    const auto add = [&](const std::vector<hv::HVPoint>& ring) {
        if (isDrawable(ring)) {
            paths.push_back(pathOf(ring));
        } else if (skipped) {
            ++*skipped;
        }
    };
    // Every ring is a path of its own, holes included: nothing is closed, merged or cut out.
    const auto& geometry = feature->geometry;
    // The declared type and the variant's alternative must agree; a Polygon holding anything but a
    // ring list yields no paths. One outer ring and one hole give two paths.
    if (geometry.type == hv::GeoJsonGeometryType::Polygon) {
        if (const auto* rings = std::get_if<std::vector<std::vector<hv::HVPoint>>>(&geometry.coordinates)) {
            for (const auto& ring : *rings) add(ring);
        }
    }
    // Rings are appended polygon by polygon: two polygons with two and one rings give three paths.
    if (geometry.type == hv::GeoJsonGeometryType::MultiPolygon) {
        if (const auto* polygons = std::get_if<std::vector<hv::HVPolygonGeometry>>(&geometry.coordinates)) {
            for (const auto& polygon : *polygons)
                for (const auto& ring : polygon.coordinates) add(ring);
        }
    }
    return paths;
}

// The static form neither counts nor logs left-out rings.
PolygonState ViewState::readPolygonState(const hv::HVViewModel& model) {
    return polygonStateOf(model, readGeometries(model.polygon));
}

PolygonState ViewState::readFloorPlanState(const hv::HVViewModel& model) {
    return floorPlanStateOf(readGeometries(model.floorPlanExtrusion));
}

Model2DState ViewState::readModel2DState(const hv::HVViewModel& model) {
    return find2DModelImage(model) ? Model2DState::VISIBLE : Model2DState::INVISIBLE;
}

// The image is looked up again, and only for a visible state; a missing width or height becomes 0.
Model2DBundle ViewState::readModel2DBundle(const hv::HVViewModel& model) {
    return Model2DBundle{readModel2DState(model) == Model2DState::VISIBLE ? find2DModelImage(model) : nullptr,
                         readDouble(model.model2D, Key::model2DWidth).value_or(0.0),
                         readDouble(model.model2D, Key::model2DHeight).value_or(0.0)};
}

void ViewState::readPolygon(const hv::HVViewModel& model) {
    // The rings are read, and bad ones logged, before visibility is decided: a polygon whose
    // only ring is bad is hidden for that very reason.
    std::size_t skipped = 0;
    auto geometries = readGeometries(model.polygon, &skipped);
    if (skipped > 0) logUndrawableRings("area polygon", skipped);
    polygon_.state = polygonStateOf(model, geometries);
    // Visibility is recorded on every update, changed or not.
    record(StateOperation::POLYGON_VISIBILITY);
    // A hidden polygon keeps its previous colours, geometries and clickability untouched.
    if (polygon_.state == PolygonState::INVISIBLE) return;
    // A missing colour or width keeps the previous one.
    if (const auto fill = readColor(model.polygon, Key::polygonFillcolorAlpha)) {
        polygon_.fillColor = fill;
        record(StateOperation::POLYGON_FILL_COLOR);
    }
    if (const auto stroke = readColor(model.polygon, Key::polygonStrokeColorAlpha)) {
        polygon_.strokeColor = stroke;
        record(StateOperation::POLYGON_STROKE_COLOR);
    }
    if (const auto width = readDouble(model.polygon, Key::polygonStrokeWidth)) {
        polygon_.strokeWidth = width;
        record(StateOperation::POLYGON_STROKE_WIDTH);
    }
    polygon_.geometries = std::move(geometries);
    record(StateOperation::POLYGON_GEOMETRY);
    // model.polygon is present here, since VISIBLE requires it.
    polygon_.clickable = model.polygon->boolean(Key::clickable).value_or(false);
    record(StateOperation::POLYGON_CLICKABLE);
}

void ViewState::logUndrawableRings(std::string_view what, std::size_t count) {
    // Only the first call in the view state's life logs, for area and floor plan alike; later
    // counts are dropped. The flag is atomic because update may run on any thread.
    if (loggedUndrawableRing_.exchange(true)) return;
    hv::HVLog::google().log(hv::HVLogLevel::warning,
                            "View model " + id + ": " + std::to_string(count) + " " + std::string(what) +
                                " ring(s) with a coordinate that is not finite or out of range are not drawn.");
}

void ViewState::readFloorPlan(const hv::HVViewModel& model) {
    std::size_t skipped = 0;
    auto geometries = readGeometries(model.floorPlanExtrusion, &skipped);
    if (skipped > 0) logUndrawableRings("floor plan", skipped);
    floorPlan_.state = floorPlanStateOf(geometries);
    record(StateOperation::FLOORPLAN_VISIBILITY);
    // A hidden floor plan keeps its previous colours and geometries.
    if (floorPlan_.state == PolygonState::INVISIBLE) return;
    // Unlike the area polygon, a missing colour or width is stored as none.
    floorPlan_.strokeColor = readColor(model.floorPlanExtrusion, Key::floorPlanStrokeColorAlpha);
    record(StateOperation::FLOORPLAN_STROKE_COLOR);
    floorPlan_.strokeWidth = readDouble(model.floorPlanExtrusion, Key::floorPlanStrokeWidth);
    record(StateOperation::FLOORPLAN_STROKE_WIDTH);
    floorPlan_.fillColor = readColor(model.floorPlanExtrusion, Key::floorPlanFillColorAlpha);
    record(StateOperation::FLOORPLAN_FILL_COLOR);
    floorPlan_.geometries = std::move(geometries);
    record(StateOperation::FLOORPLAN_GEOMETRY);
}

void ViewState::readModel2D(const hv::HVViewModel& model) {
    // The setter records MODEL2D_VISIBILITY only when the state changes.
    setModel2DState(readModel2DState(model));
    // Hidden: image, size, position and bearing stay as last read.
    if (model2DState() == Model2DState::INVISIBLE) return;
    auto bundle = std::make_shared<const Model2DBundle>(readModel2DBundle(model));
    // Without an icon no MODEL2D_IMAGE is recorded and the previous image stays.
    if (bundle->icon) {
        model2D_.model2DImage = bundle->icon;
        record(StateOperation::MODEL2D_IMAGE);
    }
    model2D_.model2DWidthMeters = bundle->widthMeters;
    model2D_.model2DHeightMeters = bundle->heightMeters;
    model2D_.model2dBundle = std::move(bundle);
    // Only a Point geometry gives a position; any other geometry keeps the previous one.
    if (const auto position = readPosition(model, model.model2D)) {
        model2D_.model2DPosition = position;
        record(StateOperation::MODEL2D_POSITION);
    }
    // An absent bearing leaves the stored one; the setter records only on change.
    if (const auto bearing = readDouble(model.model2D, Key::model2dBearing)) setModel2DBearing(bearing);
    // The 2D feature may be absent here, since visibility depends only on the image lookup;
    // clickability then falls to false and is recorded every update.
    model2D_.model2DClickable = model.model2D && model.model2D->boolean(Key::clickable).value_or(false);
    record(StateOperation::MODEL2D_CLICKABLE);
}

}  // namespace hvgm
