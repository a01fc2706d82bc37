#pragma once

#include <memory>

#include "platform/base/coordinate.hpp"
#include "platform/mapsdk/camera_position.hpp"

namespace gms {

class MapView;
class Marker;
class Overlay;

/// Receives the map view's events on the main thread. Every member has a default that does
/// nothing; `implements` tells which members a delegate really provides, as the platform's
/// optional protocol members do.
class MapViewDelegate {
  public:
    enum class Callback { willMove, didChange, idleAt, didTapAt, didTapMarker, didTapOverlay, didTapInfoWindowOf };

    virtual ~MapViewDelegate() = default;
    virtual bool implements(Callback) const { return false; }

    virtual void willMove(MapView&, bool /*gesture*/) {}
    virtual void didChange(MapView&, const CameraPosition&) {}
    virtual void idleAt(MapView&, const CameraPosition&) {}
    virtual void didTapAt(MapView&, platform::Coordinate) {}
    /// True when the tap was handled (the map then does not select the marker).
    virtual bool didTapMarker(MapView&, const std::shared_ptr<Marker>&) { return false; }
    virtual void didTapOverlay(MapView&, const std::shared_ptr<Overlay>&) {}
    virtual void didTapInfoWindowOf(MapView&, const std::shared_ptr<Marker>&) {}
};

}  // namespace gms
