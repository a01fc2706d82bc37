#pragma once

#include <memory>
#include <vector>

#include "platform/base/geometry.hpp"
#include "platform/core/hv_collision_handling.hpp"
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

    virtual HVCollisionHandling collisionHandling() const = 0;
    virtual void setCollisionHandling(HVCollisionHandling handling) = 0;

    virtual double wallExtrusionOpacity() const = 0;
    virtual void setWallExtrusionOpacity(double opacity) = 0;

    virtual double featureExtrusionOpacity() const = 0;
    virtual void setFeatureExtrusionOpacity(double opacity) = 0;

    virtual bool enableNativeMapBuildings() const = 0;
    virtual void setEnableNativeMapBuildings(bool enable) = 0;

    virtual int model2DResolutionLimit() const = 0;

    /// Hands the view models to draw to the map; returns without waiting for the drawing.
    virtual void setViewModels(std::vector<HVViewModelPtr> models, bool forceClear) = 0;
};

/// The facade's map configuration, which applications fill in.
struct HVMapConfig {
    std::shared_ptr<HVMapProvider> mapProvider;
};

}  // namespace hv
