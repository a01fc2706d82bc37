// Quick start: one labelled marker on a map view through the provider, then a tap on it.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/hv_map_provider_delegate.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/google_map_provider.hpp"
#include "render/renderer.hpp"
#include "render/view_state.hpp"

// The core SDK's side: what it hears of taps and camera events (main thread).
struct Events : hv::HVMapProviderDelegate {
    bool didTap(const std::string& locationId, hv::HVRenderedFeatureType) override {
        std::printf("tapped %s\n", locationId.c_str());
        return true;
    }
    void didTap(platform::Coordinate) override {}
    bool didTapInfoWindowOf(const std::string&) override { return false; }
    void cameraWillMove() override {}
    void cameraChangedPosition() override {}
    void cameraIdle() override {}
};

int main() {
    using Key = hv::HVModelPropertyKey;
    auto dispatcher = std::make_shared<platform::Dispatcher>();  // this thread is the main thread
    auto mapView = gms::MapView::create(dispatcher);
    hvgm::GoogleMapProvider provider(mapView, std::nullopt);  // no API key: no web services
    auto events = std::make_shared<Events>();
    provider.setDelegate(events);

    // A label is drawn only with all eight label properties, each of its exact type.
    auto room = std::make_shared<hv::HVViewModel>();
    room->id = "room-101";
    room->marker.emplace();
    room->marker->geometry = {hv::GeoJsonGeometryType::Point, hv::HVPoint(52.5200, 13.4050)};
    room->marker->properties = {{Key::markerLabel, std::string("Room 101")},
                                {Key::labelSize, std::int64_t{14}},
                                {Key::labelFont, std::string("DejaVu Sans")},
                                {Key::labelColor, std::string("#202020")},
                                {Key::labelOpacity, 1.0},
                                {Key::labelHaloWidth, std::int64_t{2}},
                                {Key::labelHaloColor, std::string("#FFFFFF")},
                                {Key::labelHaloBlur, std::int64_t{1}},
                                {Key::clickable, true}};
    mapView->setCamera({{52.5200, 13.4050}, 19});

    // The pass runs in the background; its map changes arrive through the main queue.
    const auto passes = provider.renderer()->completedPasses() + 1;
    provider.setViewModels({room}, false);
    const bool drawn = dispatcher->main().pumpUntil([&] { return provider.renderer()->completedPasses() >= passes; },
                                                    std::chrono::seconds(20));
    if (!drawn) return 1;

    const auto& views = provider.renderer()->views();
    const auto view = views.find("room-101");
    if (view == views.end()) return 1;
    mapView->tapMarker(view->second->marker);  // prints "tapped room-101"
    return 0;
}
