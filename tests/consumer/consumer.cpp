// Puts one labelled marker with a Cairo-drawn icon on a map view through the provider, and
// exits 0 once the marker is on the map.
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/dispatcher.hpp"
#include "platform/graphics/image.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/google_map_provider.hpp"

int main() {
    auto dispatcher = std::make_shared<platform::Dispatcher>(2);
    auto mapView = gms::MapView::create(dispatcher);
    hvgm::GoogleMapProvider provider(mapView, std::nullopt);

    auto model = std::make_shared<hv::HVViewModel>();
    model->id = "entrance";
    model->marker.emplace();
    model->marker->geometry = {hv::GeoJsonGeometryType::Point, hv::HVPoint(52.5, 13.4)};
    model->marker->properties[hv::HVModelPropertyKey::markerLabel] = std::string("Main Entrance");
    model->data[hv::HVModelData::icon] = platform::Image::render({16, 16}, 2.0, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.1, 0.4, 0.8);
        cairo_paint(cr);
    });
    provider.setViewModels({model}, false);

    const bool drawn = dispatcher->main().pumpUntil([&] { return !mapView->overlays().empty(); },
                                                    std::chrono::seconds(20));
    std::printf("%zu overlay(s) on the map\n", mapView->overlays().size());
    return drawn ? 0 : 1;
}
