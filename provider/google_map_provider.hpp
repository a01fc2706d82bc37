#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/hv_map_provider.hpp"

namespace gms {
class MapView;
}

namespace hvgm {

class Renderer;
class GMCameraOperator;
class GMCameraPosition;
class GMPositionPresenter;

/// The object an application creates over its map view and Google API key, and the only one
/// through which the core SDK drives the library.
///
/// Construction runs on the main thread (it adjusts the map view: buildings and indoor layers
/// off, zoom limited to 1–21). The map view is held weakly: once the application releases it,
/// `view()` is none, `padding()` reads zero insets, the flag reads true and setters do nothing.
/// `setViewModels` may be called from any thread and returns at once; the drawing follows in
/// the background. The provider owns its renderer; destroying it leaves the map as it is.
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

    void setViewModels(std::vector<hv::HVViewModelPtr> models, bool forceClear) override;

    /// Reads the current solution's modules into the renderer's switches: "2dmodels" and
    /// "floorplan", compared exactly. Without a current solution the switches stay as they are.
    void applySolutionModules();

    const std::shared_ptr<Renderer>& renderer() const { return renderer_; }
    /// A new camera operator over the map view on every call.
    std::shared_ptr<GMCameraOperator> cameraOperator() const;
    /// The position presenter made at construction.
    const std::shared_ptr<GMPositionPresenter>& positionPresenter() const { return positionPresenter_; }
    /// The camera-position wrapper made at construction (the map SDK's default camera).
    const std::shared_ptr<GMCameraPosition>& cameraPosition() const { return cameraPosition_; }
    const std::optional<std::string>& googleApiKey() const { return googleApiKey_; }

    static constexpr int kModel2DResolutionLimit = 200;

  private:
    std::shared_ptr<gms::MapView> liveMapView() const { return mapView_.lock(); }

    std::atomic<bool> enableNativeMapBuildings_{false};
    std::atomic<hv::HVCollisionHandling> collisionHandling_{hv::HVCollisionHandling::off};
    std::weak_ptr<gms::MapView> mapView_;
    std::shared_ptr<Renderer> renderer_;
    std::optional<std::string> googleApiKey_;
    std::shared_ptr<GMPositionPresenter> positionPresenter_;
    std::shared_ptr<GMCameraPosition> cameraPosition_;
    std::atomic<double> wallExtrusionOpacity_{0.0};
    std::atomic<double> featureExtrusionOpacity_{0.0};
};

/// The facade's map configuration built over a map view: its `mapProvider` is a new
/// GoogleMapProvider over the map view and the key.
hv::HVMapConfig makeMapConfig(const std::shared_ptr<gms::MapView>& gmsMapView, const std::string& googleApiKey);

}  // namespace hvgm
