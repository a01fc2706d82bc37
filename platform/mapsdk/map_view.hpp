#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/base/geometry.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/camera_position.hpp"
#include "platform/mapsdk/camera_update.hpp"
#include "platform/mapsdk/coordinate_bounds.hpp"
#include "platform/mapsdk/map_view_delegate.hpp"
#include "platform/mapsdk/map_view_ref.hpp"
#include "platform/mapsdk/overlay.hpp"
#include "platform/mapsdk/projection.hpp"

namespace gms {

class Marker;

/// A headless map view that behaves like the map SDK's: a camera with zoom limits over a
/// viewport with padding, a projection consistent with them, map switches, a selected marker, a
/// weakly held delegate, a style, and the overlays attached to it (kept alive while attached).
///
/// Created, read and changed on the main thread of its dispatcher: every setter checks the
/// thread (platform::requireMainThread). The dispatcher is the application's; the map view
/// shares it with everything drawn on it. The one exception is `cameraSnapshot()`, which any
/// thread may call while the main thread moves the camera. Code off the main thread holds a
/// MapViewRef rather than the map view itself.
class MapView : public platform::View, public std::enable_shared_from_this<MapView> {
  public:
    static std::shared_ptr<MapView> create(std::shared_ptr<platform::Dispatcher> dispatcher,
                                           platform::Size viewport = {390, 844});
    ~MapView() override;

    platform::Dispatcher& dispatcher() const { return *dispatcher_; }
    const std::shared_ptr<platform::Dispatcher>& sharedDispatcher() const { return dispatcher_; }

    // Camera. The zoom is clamped to the limits.
    CameraPosition camera() const { return camera_; }
    void setCamera(CameraPosition camera);
    /// The camera as an immutable snapshot, replaced (never changed) at every camera change:
    /// any thread may read it, and a snapshot keeps its values after the camera moves on.
    std::shared_ptr<const CameraPosition> cameraSnapshot() const;

    /// Moves the camera by `update` without animation. A fit that cannot be met (see
    /// cameraForBounds) leaves the camera as it is.
    void moveCamera(const CameraUpdate& update);
    /// What an animation was asked to reach: an update, or a camera position.
    struct CameraAnimation {
        std::variant<CameraUpdate, CameraPosition> to;
    };
    /// Animates the camera by `update` or to `camera`. The headless view has no frames to show,
    /// so the camera reaches its end at once; the animation is recorded (lastAnimation).
    void animate(const CameraUpdate& update);
    void animate(CameraPosition camera);
    const std::optional<CameraAnimation>& lastAnimation() const { return lastAnimation_; }
    std::uint64_t animationCount() const { return animationCount_; }

    /// The camera that shows `bounds` as large as it can within the viewport less the padding
    /// and `insets` (points), its centre at the centre of that area; bearing and viewing angle
    /// 0, zoom within the limits (a single point gets the maximum zoom). None when no area is
    /// left inside the insets or a corner is not finite. Main thread.
    std::optional<CameraPosition> cameraForBounds(const CoordinateBounds& bounds, platform::EdgeInsets insets) const;
    /// The camera `update` leads to from here; none for a fit that cannot be met. Main thread.
    std::optional<CameraPosition> cameraForUpdate(const CameraUpdate& update) const;
    float minZoom() const { return minZoom_; }
    float maxZoom() const { return maxZoom_; }
    /// Ignored unless min ≤ max; the camera's zoom is clamped into the new range.
    void setMinZoom(float min, float max);

    platform::Size viewportSize() const { return viewport_; }
    void setViewportSize(platform::Size size);
    platform::EdgeInsets padding() const { return padding_; }
    void setPadding(platform::EdgeInsets padding);

    /// The projection for the current camera, viewport and padding.
    Projection projection() const;

    bool buildingsEnabled() const { return buildingsEnabled_; }
    void setBuildingsEnabled(bool enabled);
    bool indoorEnabled() const { return indoorEnabled_; }
    void setIndoorEnabled(bool enabled);
    bool accessibilityElementsHidden() const { return accessibilityElementsHidden_; }
    void setAccessibilityElementsHidden(bool hidden);

    /// The marker whose info window is open.
    std::shared_ptr<Marker> selectedMarker() const { return selectedMarker_; }
    /// Opens `marker`'s info window (none closes it). A change of marker tells the delegate
    /// that the old window closed and asks it for the new one's view: markerInfoWindow, then
    /// markerInfoContents when that gives none.
    void setSelectedMarker(std::shared_ptr<Marker> marker);
    /// The view the delegate gave for the open info window; none for the map's own window.
    const std::shared_ptr<platform::View>& infoWindow() const { return infoWindow_; }

    std::shared_ptr<MapViewDelegate> delegate() const { return delegate_.lock(); }
    /// Held weakly. Each event holds the delegate alive until its callback returns; an
    /// exception a callback throws reaches the caller of the event below.
    void setDelegate(std::weak_ptr<MapViewDelegate> delegate);

    // What a user's touch and the map's drawing cause, raised on request since the headless
    // view has neither a screen nor a renderer of its own. Main thread. Each tells the
    // delegate as the map SDK would; camera moves (setCamera, moveCamera, animate) tell it
    // willMove (no gesture), didChange and idleAt by themselves.

    /// A tap on `marker`, tappable or not (whether a tap counts is the delegate's to decide).
    /// Returns the delegate's answer; when false a tappable marker's info window opens.
    bool tapMarker(const std::shared_ptr<Marker>& marker);
    /// A tap on a shape or ground overlay.
    void tapOverlay(const std::shared_ptr<Overlay>& overlay);
    /// A tap on the map at `coordinate`: an open info window closes first.
    void tapAt(platform::Coordinate coordinate);
    void longPressAt(platform::Coordinate coordinate);
    /// A tap, or a long press, on the open info window; nothing when none is open.
    void tapInfoWindow();
    void longPressInfoWindow();
    /// Drags `marker` to `to`: drag began, the marker moves, dragged, drag ended.
    void dragMarker(const std::shared_ptr<Marker>& marker, platform::Coordinate to);
    /// Returns the delegate's answer (false without one; the headless map has no location to
    /// centre on).
    bool tapMyLocationButton();
    /// A tap on the dot of the user's location.
    void tapMyLocation(platform::Coordinate location);
    void tapPointOfInterest(const std::string& placeId, const std::string& name, platform::Coordinate coordinate);
    /// One drawing of the map: tile rendering started, finished, then the snapshot is ready.
    void renderFrame();
    /// Moves the camera as the user's gesture would: willMove with the gesture flag set.
    void moveCameraByGesture(CameraPosition camera);

    /// The style as JSON text; none is the default style.
    const std::optional<std::string>& mapStyle() const { return mapStyle_; }
    void setMapStyle(std::optional<std::string> styleJson);

    /// The overlays on the map, in the order they were attached.
    std::vector<std::shared_ptr<Overlay>> overlays() const;
    std::size_t overlayCount() const { return attached_.size(); }
    /// Takes every overlay off the map.
    void clear();

    const SetterCounts& setterCounts() const { return counts_; }

  private:
    friend class Overlay;
    friend class MapViewRef;
    explicit MapView(std::shared_ptr<platform::Dispatcher> dispatcher, platform::Size viewport);
    void willSet(Attribute a, const char* what);
    void changeCamera(CameraPosition camera, bool gesture);
    void publishCamera();
    void attach(const std::shared_ptr<Overlay>& overlay);
    void detach(Overlay* overlay);

    std::shared_ptr<platform::Dispatcher> dispatcher_;
    CameraPosition camera_;
    const std::shared_ptr<CameraSnapshotCell> cameraCell_ = std::make_shared<CameraSnapshotCell>();
    std::optional<CameraAnimation> lastAnimation_;
    std::uint64_t animationCount_ = 0;
    float minZoom_ = 2.0f;
    float maxZoom_ = 21.0f;
    platform::Size viewport_;
    platform::EdgeInsets padding_;
    bool buildingsEnabled_ = true;
    bool indoorEnabled_ = true;
    bool accessibilityElementsHidden_ = false;
    std::shared_ptr<Marker> selectedMarker_;
    std::shared_ptr<platform::View> infoWindow_;
    std::weak_ptr<MapViewDelegate> delegate_;
    std::optional<std::string> mapStyle_;
    struct Attached {
        std::shared_ptr<Overlay> overlay;
        std::uint64_t order;
    };
    // Each overlay knows its slot here (Overlay::mapSlot_) and leaves by swapping with the last
    // one. A deque, not a hash table or a vector: it grows a block at a time, never moving
    // every entry at once in the middle of a pass that attaches thousands of overlays.
    std::deque<Attached> attached_;
    std::uint64_t nextOrder_ = 0;
    SetterCounts counts_;
};

}  // namespace gms
