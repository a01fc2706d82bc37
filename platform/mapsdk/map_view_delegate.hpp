#pragma once

#include <memory>
#include <string>

#include "platform/base/coordinate.hpp"
#include "platform/base/geometry.hpp"
#include "platform/mapsdk/camera_position.hpp"

namespace gms {

class MapView;
class Marker;
class Overlay;

/// Receives the map view's events, on the main thread, with the map view as the first argument.
///
/// Every member has a default that does nothing and gives the answer the map view uses when no
/// delegate handles the event (false, or no view). As with the platform's optional protocol
/// members, a delegate provides only some of them: `implements` names the ones it provides, so
/// that an object that relays events (as the library's map-view delegate adapter does) relays
/// only those. A delegate that overrides a member but does not name it in `implements` is still
/// called by the map view, but not by relays.
class MapViewDelegate {
  public:
    enum class Callback {
        willMove,
        didChange,
        idleAt,
        didTapAt,
        didTapMarker,
        didTapInfoWindowOf,
        didBeginDraggingMarker,
        didEndDraggingMarker,
        didDragMarker,
        didStartTileRendering,
        didFinishTileRendering,
        didTapOverlay,
        didLongPressAt,
        didLongPressInfoWindowOf,
        didTapMyLocationButton,
        didTapMyLocation,
        snapshotReady,
        didCloseInfoWindowOf,
        didTapPOI,
        markerInfoContents,
        markerInfoWindow,
    };

    virtual ~MapViewDelegate() = default;
    virtual bool implements(Callback) const { return false; }

    /// The camera is about to move; `gesture` when the user's gesture moves it.
    virtual void willMove(MapView&, bool /*gesture*/) {}
    virtual void didChange(MapView&, const CameraPosition&) {}
    /// The camera has settled.
    virtual void idleAt(MapView&, const CameraPosition&) {}
    /// A tap on the map where no tappable object is.
    virtual void didTapAt(MapView&, platform::Coordinate) {}
    /// True when the tap was handled: the map then does not open the marker's info window.
    virtual bool didTapMarker(MapView&, const std::shared_ptr<Marker>&) { return false; }
    virtual void didTapInfoWindowOf(MapView&, const std::shared_ptr<Marker>&) {}
    virtual void didBeginDraggingMarker(MapView&, const std::shared_ptr<Marker>&) {}
    virtual void didEndDraggingMarker(MapView&, const std::shared_ptr<Marker>&) {}
    virtual void didDragMarker(MapView&, const std::shared_ptr<Marker>&) {}
    virtual void didStartTileRendering(MapView&) {}
    virtual void didFinishTileRendering(MapView&) {}
    /// A tap on a polygon, polyline, circle or ground overlay.
    virtual void didTapOverlay(MapView&, const std::shared_ptr<Overlay>&) {}
    virtual void didLongPressAt(MapView&, platform::Coordinate) {}
    virtual void didLongPressInfoWindowOf(MapView&, const std::shared_ptr<Marker>&) {}
    /// True when the tap was handled (the map would otherwise centre on the user's location).
    virtual bool didTapMyLocationButton(MapView&) { return false; }
    /// A tap on the dot of the user's location, at `location`.
    virtual void didTapMyLocation(MapView&, platform::Coordinate /*location*/) {}
    virtual void snapshotReady(MapView&) {}
    virtual void didCloseInfoWindowOf(MapView&, const std::shared_ptr<Marker>&) {}
    /// A tap on one of the map's own points of interest.
    virtual void didTapPOI(MapView&, const std::string& /*placeId*/, const std::string& /*name*/,
                           platform::Coordinate) {}
    /// The contents to show inside the map's default info-window frame; none: the map's own.
    virtual std::shared_ptr<platform::View> markerInfoContents(MapView&, const std::shared_ptr<Marker>&) {
        return nullptr;
    }
    /// The whole info window; none: the map asks for contents next.
    virtual std::shared_ptr<platform::View> markerInfoWindow(MapView&, const std::shared_ptr<Marker>&) {
        return nullptr;
    }
};

}  // namespace gms
