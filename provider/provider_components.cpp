#include "provider/provider_components.hpp"

#include <utility>

#include "platform/mapsdk/map_view.hpp"
#include "provider/gm_tile_provider.hpp"
#include "route/gm_route_renderer.hpp"

namespace hvgm {

std::shared_ptr<hv::HVRouteRenderer> ProviderComponents::routeRenderer() {
    // Made under the lock, so that concurrent first reads agree on one renderer.
    std::lock_guard lock(mutex_);
    if (!routeRenderer_) routeRenderer_ = GMRouteRenderer::create(map_);
    return routeRenderer_;
}

std::shared_ptr<hv::HVCustomInfoWindow> ProviderComponents::customInfoWindow() const {
    std::lock_guard lock(mutex_);
    return customInfoWindow_;
}

void ProviderComponents::setCustomInfoWindow(std::shared_ptr<hv::HVCustomInfoWindow> window) {
    std::lock_guard lock(mutex_);
    customInfoWindow_.swap(window);
    // The previous window is released after the lock, by `window`.
}

void ProviderComponents::replaceTileLayer(std::shared_ptr<hv::HVTileProvider> tileProvider) {
    // The new layer is made first, so that a failure while it is made leaves the map with the
    // layer it had. Only the main thread replaces the layer, so the one read here is the one
    // replaced below.
    auto layer = GMTileProvider::create(std::move(tileProvider));
    if (const auto old = tileLayer()) old->setMap(nullptr);
    if (const auto map = map_.lock()) layer->setMap(map);
    std::lock_guard lock(mutex_);
    std::swap(tileLayer_, layer);
    // The old layer is released after the lock, by `layer`.
}

std::shared_ptr<GMTileProvider> ProviderComponents::tileLayer() const {
    std::lock_guard lock(mutex_);
    return tileLayer_;
}

}  // namespace hvgm
