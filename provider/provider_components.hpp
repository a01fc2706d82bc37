#pragma once

#include <memory>
#include <mutex>

#include "platform/core/hv_custom_info_window.hpp"
#include "platform/core/hv_route_renderer.hpp"
#include "platform/core/hv_tile_provider.hpp"
#include "platform/mapsdk/map_view_ref.hpp"

namespace hvgm {

class GMTileProvider;

/// The parts of a GoogleMapProvider that outlive none of it but are reached from elsewhere:
/// the map-view delegate adapter and queued tile hand-overs hold them weakly, so that a
/// provider destroyed on any thread leaves them nothing to call into. The provider owns it.
///
/// Threads: any thread, except replaceTileLayer (main thread).
class ProviderComponents {
  public:
    explicit ProviderComponents(gms::MapViewRef map) : map_(std::move(map)) {}

    /// The route renderer, made on the first call over the map view of that moment; later
    /// calls, also concurrent ones, return the same one.
    std::shared_ptr<hv::HVRouteRenderer> routeRenderer();

    std::shared_ptr<hv::HVCustomInfoWindow> customInfoWindow() const;
    void setCustomInfoWindow(std::shared_ptr<hv::HVCustomInfoWindow> window);

    /// Makes a new tile layer over `tileProvider`, takes the current one off the map, then puts
    /// the new one on the map view (kept off any map when the map view is gone). Main thread.
    void replaceTileLayer(std::shared_ptr<hv::HVTileProvider> tileProvider);
    std::shared_ptr<GMTileProvider> tileLayer() const;

  private:
    const gms::MapViewRef map_;
    mutable std::mutex mutex_;
    std::shared_ptr<hv::HVRouteRenderer> routeRenderer_;        // guarded by mutex_
    std::shared_ptr<hv::HVCustomInfoWindow> customInfoWindow_;  // guarded by mutex_
    std::shared_ptr<GMTileProvider> tileLayer_;                 // guarded by mutex_
};

}  // namespace hvgm
