/*
 * Defines the setters of every overlay kind, and of the tile layer, over one pattern. Each create
 * checks the main thread and returns a shared_ptr. Each setter goes through setCounted, which
 * checks the thread, counts the call under an Attribute both in the overlay and in a process-wide
 * total, then stores. An overlay goes on a map with setMap, which relies on the shared ownership
 * that create sets up.
 */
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

// Total of every note call in the process; a relaxed atomic, so totalMutations can be read from
// any thread.
std::atomic<std::uint64_t> gMutations{0};

}  // namespace

void SetterCounts::note(Attribute a) {
    // The per-overlay array is plain, as only the main thread writes it; any Attribute below
    // count_ indexes inside the array.
    ++counts_[static_cast<std::size_t>(a)];
    gMutations.fetch_add(1, std::memory_order_relaxed);
}

// Sums the per-attribute counts as uint64; e.g. two position calls and one icon call give 3.
std::uint64_t SetterCounts::total() const { return std::accumulate(counts_.begin(), counts_.end(), std::uint64_t{0}); }

std::uint64_t totalMutations() { return gMutations.load(std::memory_order_relaxed); }

void Overlay::willSet(Attribute a, const char* what) {
    platform::requireMainThread(what);
    counts_.note(a);
}

// Counted even if map is unchanged, and then returns early. Otherwise the old map detaches first
// and map_ is updated. Then the new map attaches a shared_ptr from shared_from_this, which throws
// bad_weak_ptr unless the overlay is already owned by one.
void Overlay::setMap(const std::shared_ptr<MapView>& map) {
    willSet(Attribute::map, "Overlay.map");
    auto current = map_.lock();
    if (current == map) return;
    if (current) current->detach(this);
    map_ = map;
    if (map) map->attach(shared_from_this());
}

void Overlay::setZIndex(std::int32_t z) { setCounted(zIndex_, z, Attribute::zIndex, "Overlay.zIndex"); }

void Overlay::setUserData(UserData data) {
    setCounted(userData_, std::move(data), Attribute::userData, "Overlay.userData");
}

void Overlay::setTappable(bool tappable) { setCounted(tappable_, tappable, Attribute::tappable, "Overlay.tappable"); }

void Overlay::setTitle(std::string title) { setCounted(title_, std::move(title), Attribute::title, "Overlay.title"); }

// Checks the main thread before constructing. The shared_ptr ownership made here is what setMap's
// shared_from_this needs. Creation itself is not counted.
std::shared_ptr<Marker> Marker::create(platform::Coordinate position) {
    platform::requireMainThread("Marker.init");
    return std::shared_ptr<Marker>(new Marker(position));
}

void Marker::setPosition(platform::Coordinate position) {
    setCounted(position_, position, Attribute::position, "Marker.position");
}

void Marker::setIcon(platform::ImagePtr icon) { setCounted(icon_, std::move(icon), Attribute::icon, "Marker.icon"); }

void Marker::setGroundAnchor(platform::Point anchor) {
    setCounted(groundAnchor_, anchor, Attribute::groundAnchor, "Marker.groundAnchor");
}

void Marker::setInfoWindowAnchor(platform::Point anchor) {
    setCounted(infoWindowAnchor_, anchor, Attribute::infoWindowAnchor, "Marker.infoWindowAnchor");
}

void Marker::setOpacity(double opacity) { setCounted(opacity_, opacity, Attribute::opacity, "Marker.opacity"); }

// Rotation is counted under Attribute::bearing, so tests reading the counts find it there,
// alongside GroundOverlay bearing calls.
void Marker::setRotation(double degrees) { setCounted(rotation_, degrees, Attribute::bearing, "Marker.rotation"); }

void Marker::setFlat(bool flat) { setCounted(flat_, flat, Attribute::flat, "Marker.flat"); }

std::shared_ptr<Polygon> Polygon::create(std::optional<MutablePath> path) {
    platform::requireMainThread("Polygon.init");
    return std::shared_ptr<Polygon>(new Polygon(std::move(path)));
}

// Passing nullopt stores no path; the optional is moved in, so the coordinates are not copied
// again.
void Polygon::setPath(std::optional<MutablePath> path) {
    setCounted(path_, std::move(path), Attribute::path, "Polygon.path");
}

void Polygon::setFillColor(std::optional<platform::Color> color) {
    setCounted(fillColor_, color, Attribute::fillColor, "Polygon.fillColor");
}

void Polygon::setStrokeColor(std::optional<platform::Color> color) {
    setCounted(strokeColor_, color, Attribute::strokeColor, "Polygon.strokeColor");
}

void Polygon::setStrokeWidth(double width) {
    setCounted(strokeWidth_, width, Attribute::strokeWidth, "Polygon.strokeWidth");
}

std::shared_ptr<Polyline> Polyline::create(std::optional<MutablePath> path) {
    platform::requireMainThread("Polyline.init");
    return std::shared_ptr<Polyline>(new Polyline(std::move(path)));
}

void Polyline::setPath(std::optional<MutablePath> path) {
    setCounted(path_, std::move(path), Attribute::path, "Polyline.path");
}

void Polyline::setStrokeColor(std::optional<platform::Color> color) {
    setCounted(strokeColor_, color, Attribute::strokeColor, "Polyline.strokeColor");
}

void Polyline::setStrokeWidth(double width) {
    setCounted(strokeWidth_, width, Attribute::strokeWidth, "Polyline.strokeWidth");
}

void Polyline::setGeodesic(bool geodesic) { setCounted(geodesic_, geodesic, Attribute::geodesic, "Polyline.geodesic"); }

std::shared_ptr<Circle> Circle::create(platform::Coordinate position, double radius) {
    platform::requireMainThread("Circle.init");
    return std::shared_ptr<Circle>(new Circle(position, radius));
}

void Circle::setPosition(platform::Coordinate position) {
    setCounted(position_, position, Attribute::position, "Circle.position");
}

void Circle::setRadius(double metres) { setCounted(radius_, metres, Attribute::radius, "Circle.radius"); }

void Circle::setFillColor(std::optional<platform::Color> color) {
    setCounted(fillColor_, color, Attribute::fillColor, "Circle.fillColor");
}

void Circle::setStrokeColor(std::optional<platform::Color> color) {
    setCounted(strokeColor_, color, Attribute::strokeColor, "Circle.strokeColor");
}

void Circle::setStrokeWidth(double width) {
    setCounted(strokeWidth_, width, Attribute::strokeWidth, "Circle.strokeWidth");
}

std::shared_ptr<GroundOverlay> GroundOverlay::create() {
    platform::requireMainThread("GroundOverlay.init");
    return std::shared_ptr<GroundOverlay>(new GroundOverlay());
}

void GroundOverlay::setBounds(std::optional<CoordinateBounds> bounds) {
    setCounted(bounds_, bounds, Attribute::bounds, "GroundOverlay.bounds");
}

void GroundOverlay::setIcon(platform::ImagePtr icon) {
    setCounted(icon_, std::move(icon), Attribute::icon, "GroundOverlay.icon");
}

void GroundOverlay::setPosition(platform::Coordinate position) {
    setCounted(position_, position, Attribute::position, "GroundOverlay.position");
}

// Counted under the same bearing attribute as Marker rotation.
void GroundOverlay::setBearing(double bearing) {
    setCounted(bearing_, bearing, Attribute::bearing, "GroundOverlay.bearing");
}

}  // namespace gms

namespace gms {

// Tile size is counted under Attribute::bounds, as the enum has no attribute of its own for it.
void TileLayer::setTileSize(std::int64_t size) { setCounted(tileSize_, size, Attribute::bounds, "TileLayer.tileSize"); }

void TileLayer::requestTile(std::uint32_t, std::uint32_t, std::uint32_t, std::shared_ptr<TileReceiver>) {}

// Main thread only, but counted in cacheClears_ rather than in SetterCounts, so totalMutations
// does not change.
void TileLayer::clearTileCache() {
    platform::requireMainThread("TileLayer.clearTileCache");
    ++cacheClears_;
}

}  // namespace gms
