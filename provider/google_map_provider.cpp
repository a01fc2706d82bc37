#include "provider/google_map_provider.hpp"

#include <algorithm>

#include "platform/core/hv_halvora.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/gm_camera_operator.hpp"
#include "provider/gm_camera_position.hpp"
#include "provider/gm_position_presenter.hpp"
#include "render/renderer.hpp"

namespace hvgm {

GoogleMapProvider::GoogleMapProvider(const std::shared_ptr<gms::MapView>& mapView,
                                     std::optional<std::string> googleApiKey)
    : mapView_(mapView), renderer_(Renderer::create(mapView)) {
    if (mapView) {
        mapView->setBuildingsEnabled(false);
        mapView->setIndoorEnabled(false);
        mapView->setMinZoom(1.0f, 21.0f);
    }
    googleApiKey_ = std::move(googleApiKey);
    positionPresenter_ = GMPositionPresenter::create(mapView);
    cameraPosition_ = GMCameraPosition::make(gms::CameraPosition{});
    applySolutionModules();
}

std::shared_ptr<GMCameraOperator> GoogleMapProvider::cameraOperator() const {
    return GMCameraOperator::create(liveMapView());
}

GoogleMapProvider::~GoogleMapProvider() = default;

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
    return map ? map->accessibilityElementsHidden() : true;
}

void GoogleMapProvider::setHVaccessibilityElementsHidden(bool hidden) {
    if (const auto map = liveMapView()) map->setAccessibilityElementsHidden(hidden);
}

hv::HVCollisionHandling GoogleMapProvider::collisionHandling() const { return collisionHandling_.load(); }
void GoogleMapProvider::setCollisionHandling(hv::HVCollisionHandling handling) { collisionHandling_.store(handling); }

double GoogleMapProvider::wallExtrusionOpacity() const { return wallExtrusionOpacity_.load(); }
void GoogleMapProvider::setWallExtrusionOpacity(double opacity) { wallExtrusionOpacity_.store(opacity); }

double GoogleMapProvider::featureExtrusionOpacity() const { return featureExtrusionOpacity_.load(); }
void GoogleMapProvider::setFeatureExtrusionOpacity(double opacity) { featureExtrusionOpacity_.store(opacity); }

bool GoogleMapProvider::enableNativeMapBuildings() const { return enableNativeMapBuildings_.load(); }
void GoogleMapProvider::setEnableNativeMapBuildings(bool enable) { enableNativeMapBuildings_.store(enable); }

void GoogleMapProvider::setViewModels(std::vector<hv::HVViewModelPtr> models, bool forceClear) {
    applySolutionModules();
    if (renderer_) renderer_->render(std::move(models), collisionHandling(), forceClear);
}

void GoogleMapProvider::applySolutionModules() {
    const auto solution = hv::HVHalvora::shared().solution();
    if (!solution) return;
    static const std::vector<std::string> none;
    const auto& modules = solution->modules ? *solution->modules : none;
    const auto has = [&](std::string_view name) {
        return std::find(modules.begin(), modules.end(), name) != modules.end();
    };
    if (renderer_) {
        renderer_->setIs2dModelsEnabled(has("2dmodels"));
        renderer_->setIsFloorPlanEnabled(has("floorplan"));
    }
}

hv::HVMapConfig makeMapConfig(const std::shared_ptr<gms::MapView>& gmsMapView, const std::string& googleApiKey) {
    hv::HVMapConfig config;
    config.mapProvider = std::make_shared<GoogleMapProvider>(gmsMapView, googleApiKey);
    return config;
}

}  // namespace hvgm
