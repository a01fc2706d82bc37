#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/hv_map_provider.hpp"
#include "platform/mapsdk/map_view_ref.hpp"

namespace hvgm {

class Renderer;
class GMCameraOperator;
class GMCameraPosition;
class GMPositionPresenter;
class GMTileProvider;
class GoogleMapViewDelegate;
class ProviderComponents;

/// The object an application creates over its map view and Google API key, and the only one
/// through which the core SDK drives the library.
///
/// Construction runs on the main thread (it adjusts the map view: buildings and indoor layers
/// off, zoom limited to 1–21) and installs a GoogleMapViewDelegate as the map view's delegate,
/// which relays every event to the delegate the map view had before and then to the core SDK's
/// `delegate`. The map view is held weakly: once the application releases it, `view()` is none,
/// `padding()` reads zero insets, the flag reads true and setters do nothing.
/// `setViewModels` may be called from any thread and returns at once; the drawing follows in
/// the background.
///
/// Ownership: the provider owns its renderer, route renderer, tile layer, delegate adapter,
/// position presenter, camera position and custom info window; camera operators and
/// web-service clients belong to whoever asked for them. Destroying the provider leaves the
/// map as it is (overlays, zoom limits, switches) and does not give the map view its earlier
/// delegate back: the map view is then without one.
class GoogleMapProvider : public hv::HVMapProvider {
  public:
    GoogleMapProvider(const std::shared_ptr<gms::MapView>& mapView, std::optional<std::string> googleApiKey);
    ~GoogleMapProvider() override;

    std::shared_ptr<platform::View> view() const override;
    platform::EdgeInsets padding() const override;
    void setPadding(platform::EdgeInsets padding) override;
    bool HVaccessibilityElementsHidden() const override;
    void setHVaccessibilityElementsHidden(bool hidden) override;
    hv::HVCollisionHandling collisionHandling() const override;
    void setCollisionHandling(hv::HVCollisionHandling handling) override;
    double wallExtrusionOpacity() const override;
    void setWallExtrusionOpacity(double opacity) override;
    double featureExtrusionOpacity() const override;
    void setFeatureExtrusionOpacity(double opacity) override;
    /// Stored and reported only: the map's own buildings stay off.
    bool enableNativeMapBuildings() const override;
    void setEnableNativeMapBuildings(bool enable) override;
    int model2DResolutionLimit() const override { return kModel2DResolutionLimit; }

    /// Kept weakly (in the delegate adapter): it reads none once the core SDK drops it. Any
    /// thread.
    std::shared_ptr<hv::HVMapProviderDelegate> delegate() const override;
    void setDelegate(const std::shared_ptr<hv::HVMapProviderDelegate>& delegate) override;

    /// The position presenter made at construction (a GMPositionPresenter) unless replaced.
    std::shared_ptr<hv::HVPositionPresenter> positionPresenter() const override;
    void setPositionPresenter(std::shared_ptr<hv::HVPositionPresenter> presenter);

    /// Any thread; the delegate adapter reads it on the main thread when the map asks for an
    /// info window.
    std::shared_ptr<hv::HVCustomInfoWindow> customInfoWindow() const override;
    void setCustomInfoWindow(std::shared_ptr<hv::HVCustomInfoWindow> window) override;

    /// A GMRouteRenderer made on the first read over the map view of that moment (without a
    /// map when it is gone: it then draws nothing for the provider's life) and returned by
    /// every later read. Any thread; concurrent first reads get the same renderer.
    std::shared_ptr<hv::HVRouteRenderer> routeRenderer() override;

    /// A new GMCameraOperator over the map view on every read. Any thread.
    std::shared_ptr<hv::HVCameraOperator> cameraOperator() const override;

    /// A new GMDirectionsService, or GMDistanceMatrixService, with the provider's key on every
    /// read. A provider made without a key hands out clients with an empty key, which refuse
    /// every query with GMRequestError before sending anything. Any thread.
    std::shared_ptr<hv::HVExternalDirectionsService> routingService() const override;
    std::shared_ptr<hv::HVExternalDistanceMatrixService> distanceMatrixService() const override;

    void setViewModels(std::vector<hv::HVViewModelPtr> models, bool forceClear) override;

    /// Replaces the tile layer, on the main thread: a GMTileProvider over `tileProvider` is
    /// made, the current layer is taken off the map, then the new one takes its place and goes
    /// on the map view (it stays off any map when the map view is gone). On the main thread it
    /// happens before the call returns; from elsewhere it is queued on the map view's main
    /// queue, and dropped once the application's dispatcher is gone.
    void setTileProvider(std::shared_ptr<hv::HVTileProvider> tileProvider) override;
    /// Does nothing: a floor change arrives as a new tile provider.
    void reloadTilesForFloorChange() override {}
    /// The current tile layer; none before the first setTileProvider. Any thread.
    std::shared_ptr<GMTileProvider> tileLayer() const;

    /// Reads the current solution's modules into the renderer's switches: "2dmodels" and
    /// "floorplan", compared exactly. Without a current solution the switches stay as they are.
    void applySolutionModules();

    const std::shared_ptr<Renderer>& renderer() const { return renderer_; }
    /// The camera-position wrapper made at construction (the map SDK's default camera) unless
    /// replaced. Any thread.
    std::shared_ptr<GMCameraPosition> cameraPosition() const;
    void setCameraPosition(std::shared_ptr<GMCameraPosition> position);
    const std::optional<std::string>& googleApiKey() const { return googleApiKey_; }
    /// The adapter installed as the map view's delegate.
    const std::shared_ptr<GoogleMapViewDelegate>& mapViewDelegate() const { return mapViewDelegate_; }

    static constexpr int kModel2DResolutionLimit = 200;

  private:
    // For the map view's own getters and setters, which the application calls on the main thread.
    std::shared_ptr<gms::MapView> liveMapView() const { return mapView_.weak().lock(); }

    std::atomic<bool> enableNativeMapBuildings_{false};
    std::atomic<hv::HVCollisionHandling> collisionHandling_{hv::HVCollisionHandling::off};
    const gms::MapViewRef mapView_;
    std::shared_ptr<Renderer> renderer_;
    std::optional<std::string> googleApiKey_;
    const std::shared_ptr<ProviderComponents> components_;
    std::shared_ptr<GoogleMapViewDelegate> mapViewDelegate_;
    mutable std::mutex mutex_;
    std::shared_ptr<hv::HVPositionPresenter> positionPresenter_;  // guarded by mutex_
    std::shared_ptr<GMCameraPosition> cameraPosition_;            // guarded by mutex_
    std::atomic<double> wallExtrusionOpacity_{0.0};
    std::atomic<double> featureExtrusionOpacity_{0.0};
};

/// The facade's map configuration built over a map view: its `mapProvider` is a new
/// GoogleMapProvider over the map view and the key.
hv::HVMapConfig makeMapConfig(const std::shared_ptr<gms::MapView>& gmsMapView, const std::string& googleApiKey);

}  // namespace hvgm
