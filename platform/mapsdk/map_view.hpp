#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/geometry.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/camera_position.hpp"
#include "platform/mapsdk/map_view_delegate.hpp"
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
/// shares it with everything drawn on it.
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
    void setSelectedMarker(std::shared_ptr<Marker> marker);

    std::shared_ptr<MapViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MapViewDelegate> delegate);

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
    explicit MapView(std::shared_ptr<platform::Dispatcher> dispatcher, platform::Size viewport);
    void willSet(Attribute a, const char* what);
    void attach(const std::shared_ptr<Overlay>& overlay);
    void detach(const Overlay* overlay);

    std::shared_ptr<platform::Dispatcher> dispatcher_;
    CameraPosition camera_;
    float minZoom_ = 2.0f;
    float maxZoom_ = 21.0f;
    platform::Size viewport_;
    platform::EdgeInsets padding_;
    bool buildingsEnabled_ = true;
    bool indoorEnabled_ = true;
    bool accessibilityElementsHidden_ = false;
    std::shared_ptr<Marker> selectedMarker_;
    std::weak_ptr<MapViewDelegate> delegate_;
    std::optional<std::string> mapStyle_;
    struct Attached {
        std::shared_ptr<Overlay> overlay;
        std::uint64_t order;
    };
    std::unordered_map<const Overlay*, Attached> attached_;
    std::uint64_t nextOrder_ = 0;
    SetterCounts counts_;
};

}  // namespace gms
