// The user's touches and the map's drawing, raised on request on a headless map view.

#include "platform/dispatch/main_queue.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"

namespace gms {

// The delegate answers first, and only an unhandled tap on a tappable marker selects it, which
// then asks the delegate for its info window. Without a delegate, handled is false, so a tappable
// marker is selected.
bool MapView::tapMarker(const std::shared_ptr<Marker>& marker) {
    platform::requireMainThread("MapView.tapMarker");
    if (!marker) return false;
    const auto listener = delegate();
    const bool handled = listener && listener->didTapMarker(*this, marker);
    if (!handled && marker->tappable()) setSelectedMarker(marker);
    return handled;
}

void MapView::tapOverlay(const std::shared_ptr<Overlay>& overlay) {
    platform::requireMainThread("MapView.tapOverlay");
    if (!overlay) return;
    if (const auto listener = delegate()) listener->didTapOverlay(*this, overlay);
}

void MapView::tapAt(platform::Coordinate coordinate) {
    platform::requireMainThread("MapView.tapAt");
    // Closing first means the delegate hears didCloseInfoWindowOf before didTapAt.
    if (selectedMarker_) setSelectedMarker(nullptr);
    if (const auto listener = delegate()) listener->didTapAt(*this, coordinate);
}

void MapView::longPressAt(platform::Coordinate coordinate) {
    platform::requireMainThread("MapView.longPressAt");
    if (const auto listener = delegate()) listener->didLongPressAt(*this, coordinate);
}

void MapView::tapInfoWindow() {
    platform::requireMainThread("MapView.tapInfoWindow");
    // Copied so the delegate still gets this marker if its callback changes the selection.
    const auto marker = selectedMarker_;
    if (!marker) return;
    if (const auto listener = delegate()) listener->didTapInfoWindowOf(*this, marker);
}

void MapView::longPressInfoWindow() {
    platform::requireMainThread("MapView.longPressInfoWindow");
    const auto marker = selectedMarker_;
    if (!marker) return;
    if (const auto listener = delegate()) listener->didLongPressInfoWindowOf(*this, marker);
}

void MapView::dragMarker(const std::shared_ptr<Marker>& marker, platform::Coordinate to) {
    platform::requireMainThread("MapView.dragMarker");
    if (!marker) return;
    const auto listener = delegate();
    if (listener) listener->didBeginDraggingMarker(*this, marker);
    // The marker moves through its own counted setter, even without a delegate, and between the
    // begin and drag callbacks, so didDragMarker sees the new position.
    marker->setPosition(to);
    if (listener) {
        listener->didDragMarker(*this, marker);
        listener->didEndDraggingMarker(*this, marker);
    }
}

bool MapView::tapMyLocationButton() {
    platform::requireMainThread("MapView.tapMyLocationButton");
    const auto listener = delegate();
    // Without a delegate the answer is false.
    return listener && listener->didTapMyLocationButton(*this);
}

void MapView::tapMyLocation(platform::Coordinate location) {
    platform::requireMainThread("MapView.tapMyLocation");
    if (const auto listener = delegate()) listener->didTapMyLocation(*this, location);
}

void MapView::tapPointOfInterest(const std::string& placeId, const std::string& name, platform::Coordinate coordinate) {
    platform::requireMainThread("MapView.tapPointOfInterest");
    if (const auto listener = delegate()) listener->didTapPOI(*this, placeId, name, coordinate);
}

void MapView::renderFrame() {
    platform::requireMainThread("MapView.renderFrame");
    const auto listener = delegate();
    // Without a delegate nothing happens; otherwise the three callbacks arrive in drawing order.
    if (!listener) return;
    listener->didStartTileRendering(*this);
    listener->didFinishTileRendering(*this);
    listener->snapshotReady(*this);
}

// Takes the same path as setCamera, with the gesture flag passed on to willMove.
void MapView::moveCameraByGesture(CameraPosition camera) { changeCamera(camera, true); }

}  // namespace gms
