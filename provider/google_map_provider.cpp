/*
 * Connects a map SDK map view to the core SDK. The constructor sets up the renderer, the shared
 * provider components, the position presenter and an initial camera position. It then installs its
 * own view delegate, chained after any earlier one. The presenter and camera position are guarded
 * by mutex_, and the rendering options are atomics, so any thread may read or set them. Calls that
 * touch the map view go through liveMapView and do nothing, or return defaults, once the view is
 * gone. Tile layer changes run on the main thread, and other threads hand them there.
 */
#include "provider/google_map_provider.hpp"

#include <algorithm>

#include "platform/core/hv_halvora.hpp"
#include "platform/dispatch/apply_on_main.hpp"
#include "platform/dispatch/main_queue.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/gm_camera_operator.hpp"
#include "provider/gm_camera_position.hpp"
#include "provider/gm_position_presenter.hpp"
#include "provider/gm_tile_provider.hpp"
#include "provider/google_map_view_delegate.hpp"
#include "provider/provider_components.hpp"
#include "render/renderer.hpp"
#include "services/gm_directions_service.hpp"
#include "services/gm_distance_matrix_service.hpp"

namespace hvgm {

GoogleMapProvider::GoogleMapProvider(const std::shared_ptr<gms::MapView>& mapView,
                                     std::optional<std::string> googleApiKey)
    : mapView_(mapView),
      renderer_(Renderer::create(mapView)),
      components_(std::make_shared<ProviderComponents>(mapView_)) {
    if (mapView) {
        // The map SDK's own buildings and indoor maps are turned off here.
        mapView->setBuildingsEnabled(false);
        mapView->setIndoorEnabled(false);
        mapView->setMinZoom(1.0f, 21.0f);
    }
    googleApiKey_ = std::move(googleApiKey);
    // This runs even when mapView is null, in which case the presenter's apply and clear do
    // nothing.
    positionPresenter_ = GMPositionPresenter::create(mapView);
    // The map SDK's default camera values are used until a real position is set.
    cameraPosition_ = GMCameraPosition::make(gms::CameraPosition{});
    mapViewDelegate_ = GoogleMapViewDelegate::create(components_);
    if (mapView) {
        // The earlier delegate keeps hearing every event, first.
        if (const auto earlier = mapView->delegate()) mapViewDelegate_->setOriginalMapViewDelegate(earlier);
        // This runs last, after the earlier delegate has been linked, so the chain is whole before
        // the view sends any event to the new delegate.
        mapView->setDelegate(mapViewDelegate_);
    }
    // Runs here so the renderer's module flags are set before the first setViewModels.
    applySolutionModules();
}

std::shared_ptr<hv::HVMapProviderDelegate> GoogleMapProvider::delegate() const {
    // Returns null when there is no view delegate to ask.
    return mapViewDelegate_ ? mapViewDelegate_->halvoraDelegate() : nullptr;
}

void GoogleMapProvider::setDelegate(const std::shared_ptr<hv::HVMapProviderDelegate>& delegate) {
    if (mapViewDelegate_) mapViewDelegate_->setHalvoraDelegate(delegate);
}

std::shared_ptr<hv::HVPositionPresenter> GoogleMapProvider::positionPresenter() const {
    std::lock_guard lock(mutex_);
    return positionPresenter_;
}

void GoogleMapProvider::setPositionPresenter(std::shared_ptr<hv::HVPositionPresenter> presenter) {
    std::lock_guard lock(mutex_);
    // After the swap, the parameter holds the old presenter. It is released when the function
    // returns, after the lock guard has let the mutex go.
    positionPresenter_.swap(presenter);
}

std::shared_ptr<GMCameraPosition> GoogleMapProvider::cameraPosition() const {
    std::lock_guard lock(mutex_);
    return cameraPosition_;
}

void GoogleMapProvider::setCameraPosition(std::shared_ptr<GMCameraPosition> position) {
    std::lock_guard lock(mutex_);
    // Same swap as for the presenter: the old camera position is released outside the lock.
    cameraPosition_.swap(position);
}

std::shared_ptr<hv::HVCustomInfoWindow> GoogleMapProvider::customInfoWindow() const {
    return components_->customInfoWindow();
}

void GoogleMapProvider::setCustomInfoWindow(std::shared_ptr<hv::HVCustomInfoWindow> window) {
    components_->setCustomInfoWindow(std::move(window));
}

std::shared_ptr<hv::HVRouteRenderer> GoogleMapProvider::routeRenderer() { return components_->routeRenderer(); }

std::shared_ptr<hv::HVCameraOperator> GoogleMapProvider::cameraOperator() const {
    // Each call makes a new camera operator over the same map view.
    return GMCameraOperator::create(mapView_);
}

std::shared_ptr<hv::HVExternalDirectionsService> GoogleMapProvider::routingService() const {
    // With no key, the service is given an empty string.
    return std::make_shared<GMDirectionsService>(googleApiKey_.value_or(std::string()));
}

std::shared_ptr<hv::HVExternalDistanceMatrixService> GoogleMapProvider::distanceMatrixService() const {
    return std::make_shared<GMDistanceMatrixService>(googleApiKey_.value_or(std::string()));
}

void GoogleMapProvider::setTileProvider(std::shared_ptr<hv::HVTileProvider> tileProvider) {
    // On the main thread the tile layer is replaced at once. From any other thread it is queued
    // onto the main thread.
    if (platform::isMainThread()) {
        components_->replaceTileLayer(std::move(tileProvider));
        return;
    }
    // The queued hand-over must not keep the provider's parts alive, nor reach them once the
    // provider is gone.
    platform::applyOnMain(mapView_.dispatcher(), std::weak_ptr(components_),
                          [tileProvider = std::move(tileProvider)](ProviderComponents& components) mutable {
                              components.replaceTileLayer(std::move(tileProvider));
                          });
}

std::shared_ptr<GMTileProvider> GoogleMapProvider::tileLayer() const { return components_->tileLayer(); }

GoogleMapProvider::~GoogleMapProvider() = default;

// Null once the map view is gone.
std::shared_ptr<platform::View> GoogleMapProvider::view() const { return liveMapView(); }

platform::EdgeInsets GoogleMapProvider::padding() const {
    const auto map = liveMapView();
    return map ? map->padding() : platform::EdgeInsets{};
}

void GoogleMapProvider::setPadding(platform::EdgeInsets padding) {
    if (const auto map = liveMapView()) map->setPadding(padding);
}

bool GoogleMapProvider::HVaccessibilityElementsHidden() const {
    const auto map = liveMapView();
    // With no live map view, the elements count as hidden.
    return map ? map->accessibilityElementsHidden() : true;
}

void GoogleMapProvider::setHVaccessibilityElementsHidden(bool hidden) {
    if (const auto map = liveMapView()) map->setAccessibilityElementsHidden(hidden);
}

// The rendering options are atomics, so they can be read and set from any thread without mutex_.
hv::HVCollisionHandling GoogleMapProvider::collisionHandling() const { return collisionHandling_.load(); }
void GoogleMapProvider::setCollisionHandling(hv::HVCollisionHandling handling) { collisionHandling_.store(handling); }

double GoogleMapProvider::wallExtrusionOpacity() const { return wallExtrusionOpacity_.load(); }
void GoogleMapProvider::setWallExtrusionOpacity(double opacity) { wallExtrusionOpacity_.store(opacity); }

double GoogleMapProvider::featureExtrusionOpacity() const { return featureExtrusionOpacity_.load(); }
void GoogleMapProvider::setFeatureExtrusionOpacity(double opacity) { featureExtrusionOpacity_.store(opacity); }

bool GoogleMapProvider::enableNativeMapBuildings() const { return enableNativeMapBuildings_.load(); }
void GoogleMapProvider::setEnableNativeMapBuildings(bool enable) { enableNativeMapBuildings_.store(enable); }

void GoogleMapProvider::setViewModels(std::vector<hv::HVViewModelPtr> models, bool forceClear) {
    // The modules are applied again on each render, so a solution that changed after construction
    // is picked up.
    applySolutionModules();
    if (renderer_) renderer_->render(std::move(models), collisionHandling(), forceClear);
}

void GoogleMapProvider::applySolutionModules() {
    // With no solution, the renderer's flags stay as they were.
    const auto solution = hv::HVHalvora::shared().solution();
    if (!solution) return;
    static const std::vector<std::string> none;
    // A solution without a module list counts as an empty list, which turns both features off.
    const auto& modules = solution->modules ? *solution->modules : none;
    const auto has = [&](std::string_view name) {
        return std::find(modules.begin(), modules.end(), name) != modules.end();
    };
    if (renderer_) {
        renderer_->setIs2dModelsEnabled(has("2dmodels"));
        renderer_->setIsFloorPlanEnabled(has("floorplan"));
    }
}

// Only mapProvider is filled in; the rest of the config keeps its defaults. Passing the key here
// means the routing and distance services always receive it.
hv::HVMapConfig makeMapConfig(const std::shared_ptr<gms::MapView>& gmsMapView, const std::string& googleApiKey) {
    hv::HVMapConfig config;
    config.mapProvider = std::make_shared<GoogleMapProvider>(gmsMapView, googleApiKey);
    return config;
}

}  // namespace hvgm
