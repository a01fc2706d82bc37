/*
 * Keeps one marker and one accuracy circle in step with the position the core SDK supplies. Every
 * call becomes a step queued on the main queue, and each step runs against the presenter it holds.
 * Inputs that cannot be drawn are replaced by defaults through usable. Each kind of bad input sets
 * a bit in logged_, so its warning appears once.
 */
#include "provider/gm_position_presenter.hpp"

#include <cmath>
#include <string>

#include "platform/core/hv_log.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "render/z_index.hpp"

namespace hvgm {

// The constructor is private, so std::make_shared cannot reach it. The presenter must be owned by
// a shared_ptr, because enqueue calls shared_from_this.
std::shared_ptr<GMPositionPresenter> GMPositionPresenter::create(const std::shared_ptr<gms::MapView>& map) {
    return std::shared_ptr<GMPositionPresenter>(new GMPositionPresenter(map));
}

GMPositionPresenter::GMPositionPresenter(const std::shared_ptr<gms::MapView>& map)
    : map_(map),
      dispatcher_(map ? map->dispatcher().link() : platform::DispatcherLink()),
      marker_(gms::Marker::create({0.0, 0.0})),
      circle_(gms::Circle::create({0.0, 0.0}, kDefaultRadius)) {
    // Anchoring at (0.5, 0.5) puts the icon's centre, not its edge, on the position.
    marker_->setGroundAnchor({0.5, 0.5});
    marker_->setFlat(true);
    marker_->setZIndex(kPositionMarkerZIndex);
    circle_->setZIndex(kAccuracyCircleZIndex);
}

void GMPositionPresenter::enqueue(std::function<void(GMPositionPresenter&)> step) {
    dispatcher_.use([&](platform::Dispatcher& dispatcher) {
        // The captured self keeps the presenter alive until its step has run, even if every other
        // owner has let it go.
        dispatcher.main().post([self = shared_from_this(), step = std::move(step)] { step(*self); });
    });
}

void GMPositionPresenter::logOnce(Flaw flaw, std::string_view message) {
    // One bit per Flaw: radius, the fourth value (3), maps to bit 8. Only steps on the main thread
    // touch logged_, so it needs no lock.
    const auto bit = 1u << static_cast<unsigned>(flaw);
    if (logged_ & bit) return;
    logged_ |= bit;
    hv::HVLog::google().log(hv::HVLogLevel::warning, "Position presenter: " + std::string(message));
}

// Returns value when ok holds; otherwise it logs the flaw once and returns the fallback.
double GMPositionPresenter::usable(double value, bool ok, double fallback, Flaw flaw, std::string_view message) {
    if (ok) return value;
    logOnce(flaw, message);
    return fallback;
}

void GMPositionPresenter::hide() {
    marker_->setMap(nullptr);
    circle_->setMap(nullptr);
}

void GMPositionPresenter::apply(platform::Coordinate position, platform::ImagePtr markerIcon, double markerBearing,
                                double markerOpacity, double circleRadiusMeters, platform::Color circleFillColor,
                                platform::Color circleStrokeColor, double circleStrokeWidth) {
    enqueue([=, markerIcon = std::move(markerIcon)](GMPositionPresenter& self) {
        // A NaN or infinite latitude or longitude fails this check.
        if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude)) {
            // There is no place to show: a marker left where it was would show a stale one.
            self.logOnce(Flaw::position, "a position that is not finite is not drawn.");
            self.hide();
            return;
        }
        const double rotation = self.usable(markerBearing, std::isfinite(markerBearing), kDefaultRotation,
                                            Flaw::bearing, "a marker bearing that is not finite is drawn as 0.");
        // Also keeps the opacity within float range for the conversion below.
        const double opacity = self.usable(markerOpacity, markerOpacity >= 0.0 && markerOpacity <= 1.0, kDefaultOpacity,
                                           Flaw::opacity, "a marker opacity that is not within 0 to 1 is drawn as 1.");
        // A radius of -5 is drawn as 0, and only the first such radius is logged.
        const double radius =
            self.usable(circleRadiusMeters, circleRadiusMeters >= 0.0 && std::isfinite(circleRadiusMeters),
                        kDefaultRadius, Flaw::radius, "a circle radius that is negative or not finite is drawn as 0.");
        self.marker_->setPosition(position);
        self.marker_->setIcon(markerIcon);
        self.marker_->setRotation(rotation);
        // The map SDK keeps a marker's opacity as a 32-bit float.
        self.marker_->setOpacity(static_cast<float>(opacity));
        self.circle_->setPosition(position);
        self.circle_->setRadius(radius);
        self.circle_->setFillColor(circleFillColor);
        self.circle_->setStrokeColor(circleStrokeColor);
        self.circle_->setStrokeWidth(circleStrokeWidth);
        // The map view is held weakly; once it is gone, the values above stay set but nothing is
        // shown.
        const auto map = self.map_.lock();
        if (!map) return;
        // Only an object on no map is added, so repeated applies do not add it again. An object
        // taken off by clear or by a non-finite position comes back on the next good apply.
        if (!self.marker_->map()) self.marker_->setMap(map);
        if (!self.circle_->map()) self.circle_->setMap(map);
    });
}

void GMPositionPresenter::clear() {
    enqueue([](GMPositionPresenter& self) { self.hide(); });
}

}  // namespace hvgm
