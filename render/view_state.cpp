/*
 * Records the map changes one view model asks of its marker, ground overlay and polygons, and
 * applies them on the main thread. update() may run on a pool thread: it stamps the time and reads
 * the marker, polygons and, when switched on, the floor plan and 2D model into operations recorded
 * by kind. render() replays them in kind order against the live map view. The setters change state
 * and record the operations the change needs; screenRect projects the shown marker image for
 * overlap checks, and remove() takes every object off the map.
 */
#include "render/view_state.hpp"

#include <algorithm>
#include <chrono>

#include "platform/dispatch/main_queue.hpp"
#include "platform/graphics/image.hpp"
#include "platform/mapsdk/ground_overlay.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "render/icon_label_bundle.hpp"
#include "render/view_state_operations.hpp"
#include "render/z_index.hpp"

namespace hvgm {

// Seconds since the steady clock's epoch, as a double; only differences between readings mean
// anything, as in removeStaleView's grace test.
Clock steadyClock() {
    return [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
}

std::shared_ptr<ViewState> ViewState::create(const hv::HVViewModel& model, const std::shared_ptr<gms::MapView>& map,
                                             bool is2dModelsEnabled, bool isFloorPlanEnabled, Clock clock) {
    platform::requireMainThread("ViewState.init");
    std::shared_ptr<ViewState> state(
        new ViewState(model, map, is2dModelsEnabled, isFloorPlanEnabled, std::move(clock)));
    // The weak reference can only be made from an existing shared_ptr, so it is set here and not
    // in the constructor; the map objects then never keep the view state alive.
    const std::weak_ptr<gms::UserObject> self = state;
    state->marker->setUserData(self);
    state->overlay2D->setUserData(self);
    return state;
}

// The time tag starts at creation, so a new state has its full grace before removeStaleView can
// take it.
ViewState::ViewState(const hv::HVViewModel& model, const std::shared_ptr<gms::MapView>& map, bool is2dModelsEnabled,
                     bool isFloorPlanEnabled, Clock clock)
    : map(map),
      id(model.id),
      marker(gms::Marker::create({0.0, 0.0})),
      overlay2D(gms::GroundOverlay::create()),
      is2dModelsEnabled(is2dModelsEnabled),
      isFloorPlanEnabled(isFloorPlanEnabled),
      clock_(std::move(clock)),
      dispatcher_(map ? map->dispatcher().link() : platform::DispatcherLink{}),
      lastTimeTag_(clock_()) {
    marker->setZIndex(kViewMarkerZIndex);
}

ViewState::~ViewState() = default;

void ViewState::update(const hv::HVViewModel& model) { update(model, platform::mainScreenScale()); }

void ViewState::update(const hv::HVViewModel& model, double screenScale) {
    // The order matters: the marker state's hook reads the previous update's bundle before the
    // marker steps replace it.
    lastTimeTag_ = clock_();
    readMarker(model, screenScale);
    readPolygon(model);
    if (isFloorPlanEnabled) readFloorPlan(model);
    if (is2dModelsEnabled) readModel2D(model);
}

void ViewState::render() {
    platform::requireMainThread("ViewState.render");
    const auto mapView = map.lock();
    if (!mapView) return;  // the operations stay recorded
    // In the kinds' order, never the table's: some operations build on others (geometry adds
    // the polygons that the later attribute operations then reach), so the result must not
    // depend on the order in which update() happened to record them.
    auto recorded = deltaOperations.items();
    std::sort(recorded.begin(), recorded.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [kind, operation] : recorded) operation(*this, *mapView);
}

void ViewState::remove() {
    platform::requireMainThread("ViewState.remove");
    marker->setIcon(nullptr);
    marker->setMap(nullptr);
    overlay2D->setIcon(nullptr);
    overlay2D->setMap(nullptr);
    for (const auto& polygon : polygons) polygon->setMap(nullptr);
    for (const auto& polygon : floorPlanPolygons) polygon->setMap(nullptr);
    deltaOperations.removeAll();
}

std::optional<platform::Rect> ViewState::screenRect() const {
    platform::requireMainThread("ViewState.screenRect");
    const auto mapView = map.lock();
    if (!mapView) return std::nullopt;
    return screenRect(mapView->projection());
}

// Takes the projection as a parameter so that a collision run can measure every view with one
// camera.
std::optional<platform::Rect> ViewState::screenRect(const gms::Projection& projection) const {
    platform::requireMainThread("ViewState.screenRect");
    // Nothing shown, nothing to project.
    if (markerState_ == MarkerState::UNDEFINED || markerState_ == MarkerState::INVISIBLE) return std::nullopt;
    if (!marker_.markerPosition) return std::nullopt;
    return screenRectAt(projection.pointForCoordinate(*marker_.markerPosition));
}

std::optional<platform::Rect> ViewState::screenRectAt(platform::Point point) const {
    platform::requireMainThread("ViewState.screenRect");
    if (markerState_ == MarkerState::UNDEFINED || markerState_ == MarkerState::INVISIBLE) return std::nullopt;
    // The position places the rectangle, the icon shows something is drawn and the bundle gives
    // its size; without any of them there is no rectangle.
    if (!marker_.markerPosition || !marker_.markerIcon || !marker_.imageBundle) return std::nullopt;
    platform::Size size;
    switch (markerState_) {
        case MarkerState::VISIBLE_ICON:
            size = marker_.imageBundle->iconSize;
            break;
        case MarkerState::VISIBLE_LABEL:
            size = marker_.imageBundle->labelSize;
            break;
        default:
            // The icon-and-label state takes its size from the combined image itself rather than
            // from a size stored in the bundle.
            if (!marker_.imageBundle->both) return std::nullopt;
            size = marker_.imageBundle->both->size();
            break;
    }
    // The anchor is a fraction of the size: a 40 by 20 label anchored at (0.5, 0.5) and projected
    // to (100, 50) gives a rectangle at (80, 40), 40 by 20.
    return platform::Rect{
        {point.x - size.width * marker_.markerAnchor.x, point.y - size.height * marker_.markerAnchor.y}, size};
}

void ViewState::record(StateOperation operation) { deltaOperations.set(operation, operationFor(operation)); }

void ViewState::setMarkerState(MarkerState state) {
    markerState_ = state;
    // Hiding records visibility only; the icon and anchor stay as they were, and showing again
    // sets both afresh.
    if (state == MarkerState::UNDEFINED || state == MarkerState::INVISIBLE) {
        record(StateOperation::MARKER_VISIBLITY);
        return;
    }
    // Cleared first, so a shown state with no bundle records an empty icon rather than the
    // previous state's image.
    marker_.markerIcon = nullptr;
    if (marker_.imageBundle) {
        switch (state) {
            case MarkerState::VISIBLE_ICON:
                marker_.markerIcon = marker_.imageBundle->icon;
                break;
            case MarkerState::VISIBLE_LABEL:
                marker_.markerIcon = marker_.imageBundle->label;
                break;
            default:
                marker_.markerIcon = marker_.imageBundle->both;
                break;
        }
    }
    // Both are recorded on every call, even when nothing changed, unlike the model-2D setters.
    record(StateOperation::MARKER_ICON);
    record(StateOperation::MARKER_VISIBLITY);
    applyShownAnchor();
}

void ViewState::applyShownAnchor() {
    switch (markerState_) {
        case MarkerState::VISIBLE_ICON:
            marker_.markerAnchor = iconOnlyAnchor_;
            break;
        case MarkerState::VISIBLE_LABEL:
            marker_.markerAnchor = {0.5, 0.5};
            break;
        case MarkerState::VISIBLE_ICON_LABEL:
            marker_.markerAnchor = iconLabelAnchor_;
            break;
        default:
            return;  // nothing shown: the anchor stays as it was
    }
    record(StateOperation::MARKER_ANCHOR);
}

void ViewState::setModel2DState(Model2DState state) {
    // Recorded only on a real change, so an update that repeats the state adds no operation.
    const bool changed = state != model2DState_;
    model2DState_ = state;
    if (changed) record(StateOperation::MODEL2D_VISIBILITY);
}

void ViewState::setModel2DBearing(std::optional<double> bearing) {
    // Compared as doubles, so NaN never equals itself and always records.
    const bool same = (!model2DBearing_ && !bearing) || (model2DBearing_ && bearing && *model2DBearing_ == *bearing);
    model2DBearing_ = bearing;
    if (!same) record(StateOperation::MODEL2D_BEARING);
}

}  // namespace hvgm
