#include "provider/gm_position_presenter.hpp"

#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "render/z_index.hpp"

namespace hvgm {

std::shared_ptr<GMPositionPresenter> GMPositionPresenter::create(const std::shared_ptr<gms::MapView>& map) {
    return std::shared_ptr<GMPositionPresenter>(new GMPositionPresenter(map));
}

GMPositionPresenter::GMPositionPresenter(const std::shared_ptr<gms::MapView>& map)
    : map_(map),
      dispatcher_(map ? map->dispatcher().link() : platform::DispatcherLink()),
      marker_(gms::Marker::create({0.0, 0.0})),
      circle_(gms::Circle::create({0.0, 0.0}, 0.0)) {
    marker_->setGroundAnchor({0.5, 0.5});
    marker_->setFlat(true);
    marker_->setZIndex(kPositionMarkerZIndex);
    circle_->setZIndex(kAccuracyCircleZIndex);
}

void GMPositionPresenter::enqueue(std::function<void(GMPositionPresenter&)> step) {
    dispatcher_.use([&](platform::Dispatcher& dispatcher) {
        dispatcher.main().post([self = shared_from_this(), step = std::move(step)] { step(*self); });
    });
}

void GMPositionPresenter::apply(platform::Coordinate position, platform::ImagePtr markerIcon, double markerBearing,
                                double markerOpacity, double circleRadiusMeters, platform::Color circleFillColor,
                                platform::Color circleStrokeColor, double circleStrokeWidth) {
    enqueue([=, markerIcon = std::move(markerIcon)](GMPositionPresenter& self) {
        self.marker_->setPosition(position);
        self.marker_->setIcon(markerIcon);
        self.marker_->setRotation(markerBearing);
        // The map SDK keeps a marker's opacity as a 32-bit float.
        self.marker_->setOpacity(static_cast<float>(markerOpacity));
        self.circle_->setPosition(position);
        self.circle_->setRadius(circleRadiusMeters);
        self.circle_->setFillColor(circleFillColor);
        self.circle_->setStrokeColor(circleStrokeColor);
        self.circle_->setStrokeWidth(circleStrokeWidth);
        const auto map = self.map_.lock();
        if (!map) return;
        if (!self.marker_->map()) self.marker_->setMap(map);
        if (!self.circle_->map()) self.circle_->setMap(map);
    });
}

void GMPositionPresenter::clear() {
    enqueue([](GMPositionPresenter& self) {
        self.marker_->setMap(nullptr);
        self.circle_->setMap(nullptr);
    });
}

}  // namespace hvgm
