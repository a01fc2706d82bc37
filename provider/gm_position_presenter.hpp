#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/core/hv_position_presenter.hpp"
#include "platform/dispatch/dispatcher.hpp"

namespace gms {
class Circle;
class MapView;
class Marker;
}  // namespace gms

namespace platform {
class Dispatcher;
}

namespace hvgm {

/// Shows the user's position: one flat marker (centred on the position, at
/// kPositionMarkerZIndex) and one accuracy circle below it (at kAccuracyCircleZIndex), both
/// made once and reused.
///
/// Made on the main thread over a map view held weakly. `apply` and `clear` may be called from
/// any thread and return at once: each queues one item on the main queue, in call order,
/// holding the presenter. `apply` sets every value and then puts on the map whichever object
/// is on none; `clear` takes both off and they keep their values. When the map view is gone
/// the values are still set but nothing goes on a map. A presenter made without a map view has
/// no main queue to use: its `apply` and `clear` do nothing.
///
/// An `apply` whose position is not finite takes both objects off the map, as `clear` does. A
/// bearing that is not finite, an opacity outside 0 to 1 (or NaN) and a radius that is negative
/// or not finite are drawn as the defaults below. Each kind of such input is logged as a warning
/// the first time a presenter meets it.
class GMPositionPresenter final : public hv::HVPositionPresenter,
                                  public std::enable_shared_from_this<GMPositionPresenter> {
  public:
    static std::shared_ptr<GMPositionPresenter> create(const std::shared_ptr<gms::MapView>& map);

    void apply(platform::Coordinate position, platform::ImagePtr markerIcon, double markerBearing, double markerOpacity,
               double circleRadiusMeters, platform::Color circleFillColor, platform::Color circleStrokeColor,
               double circleStrokeWidth) override;
    void clear() override;

    /// The two map objects; read them on the main thread.
    const std::shared_ptr<gms::Marker>& marker() const { return marker_; }
    const std::shared_ptr<gms::Circle>& circle() const { return circle_; }

    static constexpr double kDefaultRotation = 0.0;
    static constexpr double kDefaultOpacity = 1.0;
    static constexpr double kDefaultRadius = 0.0;

  private:
    // Inputs that cannot be drawn as given; each is logged once per presenter.
    enum class Flaw : unsigned { position, bearing, opacity, radius };

    explicit GMPositionPresenter(const std::shared_ptr<gms::MapView>& map);
    void enqueue(std::function<void(GMPositionPresenter&)> step);
    // Main thread, as every step is.
    void hide();
    void logOnce(Flaw flaw, std::string_view message);
    double usable(double value, bool ok, double fallback, Flaw flaw, std::string_view message);

    const std::weak_ptr<gms::MapView> map_;
    const platform::DispatcherLink dispatcher_;
    const std::shared_ptr<gms::Marker> marker_;
    const std::shared_ptr<gms::Circle> circle_;
    unsigned logged_ = 0;  // a bit per Flaw; main thread
};

}  // namespace hvgm
