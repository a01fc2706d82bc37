// Pushes a sample venue through a GoogleMapProvider over a headless map view, pumps the main
// thread until the render pass has ended, fits the camera to the venue through the camera
// operator, shows a user position with its accuracy circle, and prints what is on the map.
// Each marker's image and a picture of the whole map are written into the output folder. Last,
// it taps a marker, an area and the map through the map view, prints what the core SDK's
// delegate hears, and applies the default map style from the bundle folder beside the venue.

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <string>

#include "examples/map_snapshot.hpp"
#include "examples/venue_loader.hpp"
#include "platform/bundle/bundle.hpp"
#include "platform/core/hv_map_provider_delegate.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/ground_overlay.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "provider/gm_camera_operator.hpp"
#include "provider/gm_position_presenter.hpp"
#include "provider/google_map_provider.hpp"
#include "provider/location_id.hpp"
#include "render/renderer.hpp"

namespace {

std::string describe(const gms::Overlay& overlay, const gms::MapView& map) {
    char position[96] = "";
    if (const auto* marker = dynamic_cast<const gms::Marker*>(&overlay)) {
        std::snprintf(position, sizeof position, "%.6f, %.6f", marker->position().latitude,
                      marker->position().longitude);
    } else if (const auto* polygon = dynamic_cast<const gms::Polygon*>(&overlay)) {
        if (polygon->path() && polygon->path()->count() > 0) {
            const auto c = polygon->path()->coordinate(0);
            std::snprintf(position, sizeof position, "%.6f, %.6f (+%zu)", c.latitude, c.longitude,
                          polygon->path()->count() - 1);
        }
    } else if (const auto* ground = dynamic_cast<const gms::GroundOverlay*>(&overlay)) {
        if (ground->bounds())
            std::snprintf(position, sizeof position, "%.6f, %.6f", ground->bounds()->southWest().latitude,
                          ground->bounds()->southWest().longitude);
    }
    char line[256];
    std::snprintf(line, sizeof line, "%-14s z=%-8d %-24s %s", overlay.kind(), overlay.zIndex(), position,
                  overlay.map().get() == &map ? "visible" : "hidden");
    return line;
}

// Everything drawn for the venue, as bounds.
hv::HVGeoBounds venueBounds(const gms::MapView& map) {
    std::vector<platform::Coordinate> points;
    for (const auto& overlay : map.overlays()) {
        if (const auto* marker = dynamic_cast<const gms::Marker*>(overlay.get())) {
            points.push_back(marker->position());
        } else if (const auto* polygon = dynamic_cast<const gms::Polygon*>(overlay.get())) {
            if (polygon->path())
                points.insert(points.end(), polygon->path()->coordinates().begin(),
                              polygon->path()->coordinates().end());
        } else if (const auto* ground = dynamic_cast<const gms::GroundOverlay*>(overlay.get())) {
            if (ground->bounds()) {
                points.push_back(ground->bounds()->southWest());
                points.push_back(ground->bounds()->northEast());
            }
        }
    }
    return hv::HVGeoBounds(points);
}

// A blue dot with a white rim and a heading wedge, as position icons go.
platform::ImagePtr positionIcon() {
    return platform::Image::render({26, 26}, platform::mainScreenScale(), [](cairo_t* cr) {
        cairo_move_to(cr, 13, 0);
        cairo_line_to(cr, 18, 8);
        cairo_line_to(cr, 8, 8);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0.10, 0.45, 0.95);
        cairo_fill(cr);
        cairo_arc(cr, 13, 13, 7.5, 0, 2 * std::numbers::pi);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_arc(cr, 13, 13, 5.5, 0, 2 * std::numbers::pi);
        cairo_set_source_rgb(cr, 0.10, 0.45, 0.95);
        cairo_fill(cr);
    });
}

const char* featureTypeName(hv::HVRenderedFeatureType type) {
    switch (type) {
        case hv::HVRenderedFeatureType::marker:
            return "marker";
        case hv::HVRenderedFeatureType::polygon:
            return "polygon";
        case hv::HVRenderedFeatureType::model2d:
            return "model2d";
    }
    return "?";
}

// The core SDK's side of the map's events: it prints what it hears.
class PrintingDelegate : public hv::HVMapProviderDelegate {
  public:
    void cameraWillMove() override { std::cout << "  core SDK delegate: cameraWillMove()\n"; }
    void cameraChangedPosition() override { std::cout << "  core SDK delegate: cameraChangedPosition()\n"; }
    void cameraIdle() override { std::cout << "  core SDK delegate: cameraIdle()\n"; }
    bool didTap(const std::string& locationId, hv::HVRenderedFeatureType type) override {
        std::cout << "  core SDK delegate: didTap(locationId: \"" << locationId << "\", type: " << featureTypeName(type)
                  << ")\n";
        return true;
    }
    void didTap(platform::Coordinate coordinate) override {
        std::cout << "  core SDK delegate: didTap(coordinate: " << coordinate.latitude << ", " << coordinate.longitude
                  << ")\n";
    }
    bool didTapInfoWindowOf(const std::string& locationId) override {
        std::cout << "  core SDK delegate: didTapInfoWindowOf(locationId: \"" << locationId << "\")\n";
        return true;
    }
};

std::string cameraText(const hv::HVCameraPosition& camera) {
    char text[128];
    std::snprintf(text, sizeof text, "%.6f, %.6f at zoom %.2f", camera.target().latitude, camera.target().longitude,
                  camera.zoom());
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: halvora_demo <venue.json> <output folder>\n";
        return 2;
    }
    const std::filesystem::path output = argv[2];
    try {
        const demo::Venue venue = demo::loadVenue(argv[1]);
        std::filesystem::create_directories(output);

        auto dispatcher = std::make_shared<platform::Dispatcher>();
        auto mapView = gms::MapView::create(dispatcher, {390, 844});
        hv::HVHalvora::shared().setSolution(venue.solution);
        hvgm::GoogleMapProvider provider(mapView, std::nullopt);
        provider.setCollisionHandling(venue.collisionHandling);
        mapView->setCamera({venue.cameraTarget, venue.cameraZoom, 0, 0});

        provider.setViewModels(venue.viewModels, false);
        const auto& renderer = *provider.renderer();
        if (!dispatcher->main().pumpUntil([&] { return renderer.completedPasses() >= 1; }, std::chrono::seconds(60))) {
            std::cerr << "the render pass did not end within a minute\n";
            return 1;
        }

        // The core SDK's way to look at the venue: the camera for its bounds within insets
        // (room for a search bar above and a sheet below), then an animation to it.
        const auto cameraOperator = provider.cameraOperator();
        const auto bounds = venueBounds(*mapView);
        const auto fitted = cameraOperator->camera(bounds, {80, 16, 160, 16});
        cameraOperator->animate(fitted);
        const platform::Coordinate user{
            bounds.center().latitude - (bounds.northEast.latitude - bounds.southWest.latitude) / 5,
            bounds.center().longitude};
        provider.positionPresenter()->apply(user, positionIcon(), 30.0, 1.0, 12.0, {0.10, 0.45, 0.95, 0.18},
                                            {0.10, 0.45, 0.95, 0.9}, 1.0);
        dispatcher->main().pump();
        std::cout << "Camera fitted to the venue: " << cameraText(*cameraOperator->position()) << "\n";
        std::cout << "User position: " << user.latitude << ", " << user.longitude << ", accuracy 12 m\n\n";

        std::cout << "Pushed " << venue.viewModels.size() << " view models; " << renderer.views().size()
                  << " view states; " << mapView->overlayCount() << " objects on the map.\n\n";
        std::printf("%-18s %-14s %-10s %-24s %s\n", "location id", "kind", "z-index", "position", "visibility");
        for (const auto& model : venue.viewModels) {
            const auto it = renderer.views().find(model->id);
            if (it == renderer.views().end()) continue;
            const auto& state = *it->second;
            std::vector<const gms::Overlay*> objects{state.marker.get()};
            for (const auto& p : state.polygons) objects.push_back(p.get());
            for (const auto& p : state.floorPlanPolygons) objects.push_back(p.get());
            objects.push_back(state.overlay2D.get());
            for (const auto* object : objects) {
                // Objects a view state never used (a marker without image, an overlay without
                // image) are left out.
                const bool used = object->map() != nullptr || (object == state.marker.get() && state.marker->icon()) ||
                                  (object == state.overlay2D.get() && state.overlay2D->icon());
                if (!used) continue;
                std::printf("%-18s %s\n",
                            hvgm::locationId(*object).empty() ? state.id.c_str() : hvgm::locationId(*object).c_str(),
                            describe(*object, *mapView).c_str());
            }
            if (state.marker->icon() && state.marker->icon()->size().width > 0) {
                const auto file = output / ("marker-" + state.id + ".png");
                state.marker->icon()->writePng(file);
            }
        }
        const auto snapshot = output / "map.png";
        demo::writeMapSnapshot(*mapView, snapshot);
        std::cout << "\nMarker images and a picture of the map (" << snapshot.string() << ") are in " << output.string()
                  << "\n";

        // The map's events, as a user's taps would raise them, reach the core SDK's delegate.
        const auto events = std::make_shared<PrintingDelegate>();
        provider.setDelegate(events);
        const auto& cafe = *renderer.views().at("cafe");
        std::cout << "\nTap on the marker of \"cafe\":\n";
        mapView->tapMarker(cafe.marker);
        std::cout << "Tap on the area of \"library\":\n";
        mapView->tapOverlay(renderer.views().at("library")->polygons.front());
        std::cout << "Tap on the map:\n";
        mapView->tapAt(cafe.marker->position());

        // The default map style ships in a folder the application registers as a bundle; the
        // map takes it once it has drawn its tiles.
        const auto bundle = std::filesystem::path(argv[1]).parent_path() / "bundle";
        platform::Bundle::registerBundle(bundle);
        mapView->renderFrame();
        if (mapView->mapStyle()) {
            std::cout << "\nDefault map style applied from " << bundle.string() << " (" << mapView->mapStyle()->size()
                      << " bytes of style rules)\n";
        } else {
            std::cout << "\nNo default map style found in " << bundle.string() << "\n";
        }
        dispatcher->shutdown();
    } catch (const std::exception& e) {
        std::cerr << "demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
