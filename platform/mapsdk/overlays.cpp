#include <atomic>
#include <numeric>

#include "platform/dispatch/main_queue.hpp"
#include "platform/mapsdk/ground_overlay.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/overlay.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "platform/mapsdk/tile_layer.hpp"

namespace gms {
namespace {

std::atomic<std::uint64_t> gMutations{0};

}  // namespace

void SetterCounts::note(Attribute a) {
    ++counts_[static_cast<std::size_t>(a)];
    gMutations.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t SetterCounts::total() const { return std::accumulate(counts_.begin(), counts_.end(), std::uint64_t{0}); }

std::uint64_t totalMutations() { return gMutations.load(std::memory_order_relaxed); }

void Overlay::willSet(Attribute a, const char* what) {
    platform::requireMainThread(what);
    counts_.note(a);
}

void Overlay::setMap(const std::shared_ptr<MapView>& map) {
    willSet(Attribute::map, "Overlay.map");
    auto current = map_.lock();
    if (current == map) return;
    if (current) current->detach(this);
    map_ = map;
    if (map) map->attach(shared_from_this());
}

void Overlay::setZIndex(std::int32_t z) {
    willSet(Attribute::zIndex, "Overlay.zIndex");
    zIndex_ = z;
}

void Overlay::setUserData(UserData data) {
    willSet(Attribute::userData, "Overlay.userData");
    userData_ = std::move(data);
}

void Overlay::setTappable(bool tappable) {
    willSet(Attribute::tappable, "Overlay.tappable");
    tappable_ = tappable;
}

void Overlay::setTitle(std::string title) {
    willSet(Attribute::title, "Overlay.title");
    title_ = std::move(title);
}

std::shared_ptr<Marker> Marker::create(platform::Coordinate position) {
    platform::requireMainThread("Marker.init");
    return std::shared_ptr<Marker>(new Marker(position));
}

void Marker::setPosition(platform::Coordinate position) {
    willSet(Attribute::position, "Marker.position");
    position_ = position;
}

void Marker::setIcon(platform::ImagePtr icon) {
    willSet(Attribute::icon, "Marker.icon");
    icon_ = std::move(icon);
}

void Marker::setGroundAnchor(platform::Point anchor) {
    willSet(Attribute::groundAnchor, "Marker.groundAnchor");
    groundAnchor_ = anchor;
}

void Marker::setInfoWindowAnchor(platform::Point anchor) {
    willSet(Attribute::infoWindowAnchor, "Marker.infoWindowAnchor");
    infoWindowAnchor_ = anchor;
}

void Marker::setOpacity(double opacity) {
    willSet(Attribute::opacity, "Marker.opacity");
    opacity_ = opacity;
}

void Marker::setRotation(double degrees) {
    willSet(Attribute::bearing, "Marker.rotation");
    rotation_ = degrees;
}

void Marker::setFlat(bool flat) {
    willSet(Attribute::flat, "Marker.flat");
    flat_ = flat;
}

std::shared_ptr<Polygon> Polygon::create(std::optional<MutablePath> path) {
    platform::requireMainThread("Polygon.init");
    return std::shared_ptr<Polygon>(new Polygon(std::move(path)));
}

void Polygon::setPath(std::optional<MutablePath> path) {
    willSet(Attribute::path, "Polygon.path");
    path_ = std::move(path);
}

void Polygon::setFillColor(std::optional<platform::Color> color) {
    willSet(Attribute::fillColor, "Polygon.fillColor");
    fillColor_ = color;
}

void Polygon::setStrokeColor(std::optional<platform::Color> color) {
    willSet(Attribute::strokeColor, "Polygon.strokeColor");
    strokeColor_ = color;
}

void Polygon::setStrokeWidth(double width) {
    willSet(Attribute::strokeWidth, "Polygon.strokeWidth");
    strokeWidth_ = width;
}

std::shared_ptr<Polyline> Polyline::create(std::optional<MutablePath> path) {
    platform::requireMainThread("Polyline.init");
    return std::shared_ptr<Polyline>(new Polyline(std::move(path)));
}

void Polyline::setPath(std::optional<MutablePath> path) {
    willSet(Attribute::path, "Polyline.path");
    path_ = std::move(path);
}

void Polyline::setStrokeColor(std::optional<platform::Color> color) {
    willSet(Attribute::strokeColor, "Polyline.strokeColor");
    strokeColor_ = color;
}

void Polyline::setStrokeWidth(double width) {
    willSet(Attribute::strokeWidth, "Polyline.strokeWidth");
    strokeWidth_ = width;
}

void Polyline::setGeodesic(bool geodesic) {
    willSet(Attribute::geodesic, "Polyline.geodesic");
    geodesic_ = geodesic;
}

std::shared_ptr<Circle> Circle::create(platform::Coordinate position, double radius) {
    platform::requireMainThread("Circle.init");
    return std::shared_ptr<Circle>(new Circle(position, radius));
}

void Circle::setPosition(platform::Coordinate position) {
    willSet(Attribute::position, "Circle.position");
    position_ = position;
}

void Circle::setRadius(double metres) {
    willSet(Attribute::radius, "Circle.radius");
    radius_ = metres;
}

void Circle::setFillColor(std::optional<platform::Color> color) {
    willSet(Attribute::fillColor, "Circle.fillColor");
    fillColor_ = color;
}

void Circle::setStrokeColor(std::optional<platform::Color> color) {
    willSet(Attribute::strokeColor, "Circle.strokeColor");
    strokeColor_ = color;
}

void Circle::setStrokeWidth(double width) {
    willSet(Attribute::strokeWidth, "Circle.strokeWidth");
    strokeWidth_ = width;
}

std::shared_ptr<GroundOverlay> GroundOverlay::create() {
    platform::requireMainThread("GroundOverlay.init");
    return std::shared_ptr<GroundOverlay>(new GroundOverlay());
}

void GroundOverlay::setBounds(std::optional<CoordinateBounds> bounds) {
    willSet(Attribute::bounds, "GroundOverlay.bounds");
    bounds_ = bounds;
}

void GroundOverlay::setIcon(platform::ImagePtr icon) {
    willSet(Attribute::icon, "GroundOverlay.icon");
    icon_ = std::move(icon);
}

void GroundOverlay::setPosition(platform::Coordinate position) {
    willSet(Attribute::position, "GroundOverlay.position");
    position_ = position;
}

void GroundOverlay::setBearing(double bearing) {
    willSet(Attribute::bearing, "GroundOverlay.bearing");
    bearing_ = bearing;
}

}  // namespace gms

namespace gms {

void TileLayer::setTileSize(std::int64_t size) {
    willSet(Attribute::bounds, "TileLayer.tileSize");
    tileSize_ = size;
}

void TileLayer::requestTile(std::uint32_t, std::uint32_t, std::uint32_t, std::shared_ptr<TileReceiver>) {}

void TileLayer::clearTileCache() {
    platform::requireMainThread("TileLayer.clearTileCache");
    ++cacheClears_;
}

}  // namespace gms
