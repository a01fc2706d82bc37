// Pushes a sample venue through a GoogleMapProvider over a headless map view, pumps the main
// thread until the render pass has ended, fits the camera to the venue through the camera
// operator, shows a user position with its accuracy circle, draws a route through the venue
// with its progress line part of the way along, fits the camera to the route, and prints what
// is on the map. After each camera move the view models are pushed again, as the core SDK does,
// so that labels which fit at the new zoom are shown. Each marker's image and a picture of the
// map at each fit, the venue's and the route's, are written into the output folder. Last, it
// taps a marker, an area, the map and the route's start marker through the map view, prints
// what the core SDK's delegate and the route-marker delegate hear, and applies the default map
// style from the bundle folder beside the venue. It also asks both web services, against a
// loopback server answering with the sample replies beside the venue.

#include <cairo.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>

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
#include "route/gm_route_renderer.hpp"
#include "route/value_animator.hpp"
#include "services/gm_directions_service.hpp"
#include "services/gm_distance_matrix_service.hpp"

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
        // The rim's path must go with its fill: kept, it would join the dot's path and the dot's
        // fill would cover the whole rim.
        cairo_fill(cr);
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

// The route renderer's receiver of route-marker taps.
class PrintingRouteMarkerDelegate : public hv::HVRouteMarkerDelegate {
  public:
    void onRouteMarkerClickedWithTag(const std::string& tag) override {
        std::cout << "  route-marker delegate: onRouteMarkerClickedWithTag(\"" << tag << "\")\n";
    }
};

// Stands in for Google's web services on the loopback address: each service's path answers with
// a sample reply from `replies`. The clients reach it through their injectable base URL.
class SampleServices {
  public:
    explicit SampleServices(const std::filesystem::path& replies) {
        serve("/maps/api/directions/json", replies / "directions.json");
        serve("/maps/api/distancematrix/json", replies / "distancematrix.json");
        // One request per connection, closed once answered: the library's transport keeps a
        // connection open for its next request, and stopping a server that still waits on such a
        // connection would wait out the server's keep-alive timeout (five seconds).
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("the sample services found no loopback port");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~SampleServices() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path + "?"; }

  private:
    void serve(const std::string& path, const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("no sample reply " + file.string());
        std::string body((std::istreambuf_iterator<char>(in)), {});
        server_.Get(path, [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/json");
        });
    }
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

std::string cameraText(const hv::HVCameraPosition& camera) {
    char text[128];
    std::snprintf(text, sizeof text, "%.6f, %.6f at zoom %.2f", camera.target().latitude, camera.target().longitude,
                  camera.zoom());
    return text;
}

// A round route-marker icon in `colour` with a white rim.
platform::ImagePtr routeIcon(platform::Color colour) {
    return platform::Image::render({22, 22}, platform::mainScreenScale(), [colour](cairo_t* cr) {
        cairo_arc(cr, 11, 11, 10, 0, 2 * std::numbers::pi);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        cairo_arc(cr, 11, 11, 7.5, 0, 2 * std::numbers::pi);
        cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
        cairo_fill(cr);
    });
}

hv::HVViewModelPtr routeMarker(const std::string& tag, platform::Coordinate at, platform::Color colour) {
    auto model = std::make_shared<hv::HVViewModel>();
    model->id = tag;
    model->marker.emplace();
    model->marker->geometry = {hv::GeoJsonGeometryType::Point, hv::HVPoint(at)};
    model->marker->properties[hv::HVModelPropertyKey::clickable] = true;
    model->data[hv::HVModelData::icon] = routeIcon(colour);
    return model;
}

// A walk across the venue with corners for the smoother to round: start, two stops, end.
hv::RouteViewModelProducer venueRoute(const hv::HVGeoBounds& bounds) {
    const double lat0 = bounds.southWest.latitude;
    const double lng0 = bounds.southWest.longitude;
    const double dLat = bounds.northEast.latitude - lat0;
    const double dLng = bounds.northEast.longitude - lng0;
    auto at = [&](double u, double v) { return platform::Coordinate{lat0 + v * dLat, lng0 + u * dLng}; };
    hv::RouteViewModelProducer route;
    route.polyline = {at(0.15, 0.20), at(0.45, 0.20), at(0.45, 0.55), at(0.75, 0.55), at(0.75, 0.85)};
    route.start = routeMarker("start_marker", route.polyline.front(), {0.15, 0.65, 0.30, 1});
    route.end = routeMarker("end_marker", route.polyline.back(), {0.85, 0.20, 0.20, 1});
    route.stops = std::vector<hv::HVViewModelPtr>{routeMarker("stop_1", route.polyline[1], {0.95, 0.60, 0.10, 1}),
                                                  routeMarker("stop_2", route.polyline[3], {0.95, 0.60, 0.10, 1})};
    return route;
}

// Draws the route with a progress animation held at `fraction` of its way: frames are run by
// hand on a clock of the demo's own, so the picture shows the same progress every time.
bool drawRoute(hvgm::GMRouteRenderer& routes, platform::Dispatcher& dispatcher, hv::RouteViewModelProducer route,
               double fraction) {
    using hvgm::ValueAnimator;
    auto now = std::make_shared<std::atomic<double>>(0.0);
    ValueAnimator::setManualFrames(true);
    ValueAnimator::setClock([now] { return now->load(); });
    const std::size_t markers = 2 + (route.stops ? route.stops->size() : 0);
    routes.apply(std::move(route), true, 10.0, true, {0.26, 0.52, 0.96, 1}, {0.10, 0.20, 0.55, 1}, 7.0f, 4.0f, true);
    auto& main = dispatcher.main();
    const bool drawn =
        main.pumpUntil([&] { return routes.polyline() && routes.valueAnimator() && routes.views().size() == markers; },
                       std::chrono::seconds(30));
    bool held = false;
    if (drawn) {
        for (const double t : {0.0, 0.2, 0.2 + 10.0 * fraction}) {
            now->store(t);
            ValueAnimator::stepFrame();
        }
        // The last frame's path is computed on the renderer queue and then drawn here.
        held = main.pumpUntil([&] { return routes.animationPolyline() != nullptr; }, std::chrono::seconds(30));
    }
    ValueAnimator::setClock({});
    return drawn && held;
}

// Pushes the view models through the provider, as the core SDK does at first and again after each
// camera move (the collision pass weighs the markers at the camera of the push), and pumps the
// main thread until that render pass has ended.
void drawViewModels(hvgm::GoogleMapProvider& provider, const std::vector<hv::HVViewModelPtr>& models,
                    platform::MainQueue& main) {
    const auto& renderer = *provider.renderer();
    const auto passes = renderer.completedPasses() + 1;
    provider.setViewModels(models, false);
    if (!main.pumpUntil([&] { return renderer.completedPasses() >= passes; }, std::chrono::seconds(60)))
        throw std::runtime_error("the render pass did not end within a minute");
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

        drawViewModels(provider, venue.viewModels, dispatcher->main());
        const auto& renderer = *provider.renderer();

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
        drawViewModels(provider, venue.viewModels, dispatcher->main());
        const auto venuePicture = output / "map-venue.png";
        demo::writeMapSnapshot(*mapView, venuePicture);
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

        // A route through the venue, its progress line held at 60 %, and the camera fitted to it.
        // The provider's one route renderer, as the core SDK reaches it.
        const auto routes = std::dynamic_pointer_cast<hvgm::GMRouteRenderer>(provider.routeRenderer());
        const auto route = venueRoute(bounds);
        const auto routePoints = route.polyline;
        if (!drawRoute(*routes, *dispatcher, route, 0.6)) {
            std::cerr << "the route was not drawn within 30 seconds\n";
            return 1;
        }
        routes->moveCamera(routePoints, true, 0, 0.0f, hv::HVCameraViewFitMode::northUp, {80, 16, 160, 16});
        dispatcher->main().pump();
        drawViewModels(provider, venue.viewModels, dispatcher->main());
        std::cout << "\nRoute of " << routePoints.size() << " points, smoothed to "
                  << routes->polyline()->path()->count()
                  << "; camera fitted to it: " << cameraText(*cameraOperator->position()) << "\n";
        std::printf("%-18s %s\n", "route line", describe(*routes->polyline(), *mapView).c_str());
        std::printf("%-18s %s (%zu points)\n", "progress line",
                    describe(*routes->animationPolyline(), *mapView).c_str(),
                    routes->animationPolyline()->path()->count());
        for (const auto& view : routes->views()) {
            const auto* tag = std::get_if<std::string>(&view->marker->userData());
            std::printf("%-18s %s\n", tag ? tag->c_str() : "?", describe(*view->marker, *mapView).c_str());
        }

        const auto routePicture = output / "map-route.png";
        demo::writeMapSnapshot(*mapView, routePicture);
        std::cout << "\nMarker images and pictures of the map, fitted to the venue ("
                  << venuePicture.filename().string() << ") and to the route (" << routePicture.filename().string()
                  << "), are in " << output.string() << "\n";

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
        routes->setRouteMarkerDelegate(std::make_shared<PrintingRouteMarkerDelegate>());
        for (const auto& view : routes->views()) {
            const auto* tag = std::get_if<std::string>(&view->marker->userData());
            if (!tag || *tag != "start_marker") continue;
            std::cout << "Tap on the route's start marker:\n";
            mapView->tapMarker(view->marker);
        }

        // Both web services, through clients made as the provider makes them but pointed at the
        // sample services (the provider's own clients ask Google with its key).
        const SampleServices services(std::filesystem::path(argv[1]).parent_path() / "replies");
        hvgm::GMDirectionsService directions("demo-key", services.url("/maps/api/directions/json"));
        if (const auto route = directions.query({43.6532, -79.3832}, {45.5019, -73.5674}, hv::HVDirectionsConfig())) {
            std::printf("\nDirections: %zu leg(s), %.1f km, %.0f min, %zu steps in the first leg\n", route->legs.size(),
                        route->distance / 1000.0, route->duration / 60.0,
                        route->legs.empty() ? std::size_t{0} : route->legs.front().steps.size());
        }
        hvgm::GMDistanceMatrixService matrix("demo-key", services.url("/maps/api/distancematrix/json"));
        const std::vector<platform::Coordinate> origins{{38.9072, -77.0369}}, destinations{{40.7128, -74.0060}};
        if (const auto result = matrix.query(origins, destinations, hv::HVDirectionsConfig());
            result && result->rows && !result->rows->empty()) {
            std::printf("Distance matrix: %zu row(s) from %s\n", result->rows->size(),
                        result->origin_addresses && !result->origin_addresses->empty()
                            ? result->origin_addresses->front().c_str()
                            : "?");
        }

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
        routes->clear();
        dispatcher->main().pump();
        hvgm::ValueAnimator::setManualFrames(false);
        dispatcher->shutdown();
    } catch (const std::exception& e) {
        std::cerr << "demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
