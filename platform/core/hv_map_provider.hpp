#pragma once

#include <memory>
#include <vector>

#include "platform/base/geometry.hpp"
#include "platform/core/hv_camera_operator.hpp"
#include "platform/core/hv_collision_handling.hpp"
#include "platform/core/hv_custom_info_window.hpp"
#include "platform/core/hv_external_directions_service.hpp"
#include "platform/core/hv_external_distance_matrix_service.hpp"
#include "platform/core/hv_map_provider_delegate.hpp"
#include "platform/core/hv_position_presenter.hpp"
#include "platform/core/hv_route_renderer.hpp"
#include "platform/core/hv_tile_provider.hpp"
#include "platform/core/hv_view_model.hpp"

namespace hv {

/// The core SDK's interface to a map: the only way the core SDK drives a map library.
class HVMapProvider {
  public:
    virtual ~HVMapProvider() = default;

    /// The map as a platform view; none once it is gone.
    virtual std::shared_ptr<platform::View> view() const = 0;

    virtual platform::EdgeInsets padding() const = 0;
    virtual void setPadding(platform::EdgeInsets padding) = 0;

    virtual bool HVaccessibilityElementsHidden() const = 0;
    virtual void setHVaccessibilityElementsHidden(bool hidden) = 0;

    /// The receiver of the map's taps and camera events, held weakly: none once it is gone.
    virtual std::shared_ptr<HVMapProviderDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<HVMapProviderDelegate>& delegate) = 0;

    virtual std::shared_ptr<HVPositionPresenter> positionPresenter() const = 0;

    /// The application's info windows for locations, owned; none by default.
    virtual std::shared_ptr<HVCustomInfoWindow> customInfoWindow() const = 0;
    virtual void setCustomInfoWindow(std::shared_ptr<HVCustomInfoWindow> window) = 0;

    /// The map's one route renderer.
    virtual std::shared_ptr<HVRouteRenderer> routeRenderer() = 0;

    virtual HVCollisionHandling collisionHandling() const = 0;
    virtual void setCollisionHandling(HVCollisionHandling handling) = 0;

    virtual double wallExtrusionOpacity() const = 0;
    virtual void setWallExtrusionOpacity(double opacity) = 0;

    virtual double featureExtrusionOpacity() const = 0;
    virtual void setFeatureExtrusionOpacity(double opacity) = 0;

    virtual bool enableNativeMapBuildings() const = 0;
    virtual void setEnableNativeMapBuildings(bool enable) = 0;

    /// A camera operator over the map; the caller keeps it as long as it needs it.
    virtual std::shared_ptr<HVCameraOperator> cameraOperator() const = 0;

    virtual int model2DResolutionLimit() const = 0;

    /// Web-service clients, one per caller; each serves one query at a time.
    virtual std::shared_ptr<HVExternalDirectionsService> routingService() const = 0;
    virtual std::shared_ptr<HVExternalDistanceMatrixService> distanceMatrixService() const = 0;

    /// Hands the view models to draw to the map; returns without waiting for the drawing.
    virtual void setViewModels(std::vector<HVViewModelPtr> models, bool forceClear) = 0;

    /// Shows the map's tiles from `tileProvider` in place of the previous one's; returns
    /// without waiting.
    virtual void setTileProvider(std::shared_ptr<HVTileProvider> tileProvider) = 0;
    /// Called when the venue's floor changes.
    virtual void reloadTilesForFloorChange() = 0;
};

/// The facade's map configuration, which applications fill in.
struct HVMapConfig {
    std::shared_ptr<HVMapProvider> mapProvider;
};

}  // namespace hv
