/*
 * Keeps the map view's state on the main thread, and every setter first goes through willSet,
 * which checks the thread and counts the attribute. A camera change clamps the zoom, stores the
 * camera and publishes an immutable copy for other threads. The delegate is told willMove before
 * the change, then didChange and idleAt after it. Overlays join attached_ with a rising order
 * number and leave by swap-and-pop, each keeping its own slot index in mapSlot_.
 */
#include "platform/mapsdk/map_view.hpp"

#include <algorithm>
#include <utility>

#include "platform/mapsdk/marker.hpp"

namespace gms {

// The constructor is private, so every map view is owned by a shared_ptr from the start, which
// enable_shared_from_this needs.
std::shared_ptr<MapView> MapView::create(std::shared_ptr<platform::Dispatcher> dispatcher, platform::Size viewport) {
    platform::requireMainThread("MapView.init");
    return std::shared_ptr<MapView>(new MapView(std::move(dispatcher), viewport));
}

MapView::MapView(std::shared_ptr<platform::Dispatcher> dispatcher, platform::Size viewport)
    : dispatcher_(std::move(dispatcher)), viewport_(viewport) {}

MapView::~MapView() = default;

// The count is noted before any setter's early return, so setMinZoom with min above max and
// setSelectedMarker with the same marker still count one change.
void MapView::willSet(Attribute a, const char* what) {
    platform::requireMainThread(what);
    counts_.note(a);
}

void MapView::setCamera(CameraPosition camera) { changeCamera(camera, false); }

// The delegate is locked once and held for the whole event, so willMove, didChange and idleAt all
// reach the same object, even if setDelegate runs in between.
void MapView::changeCamera(CameraPosition camera, bool gesture) {
    willSet(Attribute::camera, "MapView.camera");
    const auto listener = delegate();
    if (listener) listener->willMove(*this, gesture);
    // Clamping comes after willMove, so limits a delegate sets inside willMove apply; e.g. zoom 25
    // with limits 2–21 becomes 21.
    camera.zoom = std::clamp(camera.zoom, minZoom_, maxZoom_);
    camera_ = camera;
    publishCamera();
    if (listener) {
        // Copies: a delegate that moves the camera again must not see these change under it.
        const CameraPosition changed = camera_;
        listener->didChange(*this, changed);
        listener->idleAt(*this, changed);
    }
}

void MapView::publishCamera() { cameraCell_->publish(camera_); }

std::shared_ptr<const CameraPosition> MapView::cameraSnapshot() const { return cameraCell_->read(); }

void MapView::setMinZoom(float min, float max) {
    willSet(Attribute::zoomLimits, "MapView.setMinZoom");
    // The negated test also rejects a NaN limit, since every comparison with NaN is false; the
    // limits then stay as they were.
    if (!(min <= max)) return;
    minZoom_ = min;
    maxZoom_ = max;
    camera_.zoom = std::clamp(camera_.zoom, minZoom_, maxZoom_);
    publishCamera();
}

void MapView::setViewportSize(platform::Size size) {
    willSet(Attribute::viewport, "MapView.frame");
    viewport_ = size;
}

void MapView::setPadding(platform::EdgeInsets padding) {
    willSet(Attribute::padding, "MapView.padding");
    padding_ = padding;
}

Projection MapView::projection() const {
    platform::requireMainThread("MapView.projection");
    return Projection(camera_, viewport_, padding_);
}

void MapView::setBuildingsEnabled(bool enabled) {
    willSet(Attribute::buildings, "MapView.buildingsEnabled");
    buildingsEnabled_ = enabled;
}

void MapView::setIndoorEnabled(bool enabled) {
    willSet(Attribute::indoor, "MapView.indoorEnabled");
    indoorEnabled_ = enabled;
}

void MapView::setAccessibilityElementsHidden(bool hidden) {
    willSet(Attribute::accessibility, "MapView.accessibilityElementsHidden");
    accessibilityElementsHidden_ = hidden;
}

void MapView::setSelectedMarker(std::shared_ptr<Marker> marker) {
    willSet(Attribute::selectedMarker, "MapView.selectedMarker");
    if (marker == selectedMarker_) return;
    const auto closed = std::exchange(selectedMarker_, marker);
    // The old view is dropped before any delegate call, so infoWindow() never shows the previous
    // marker's view while the next one is built.
    infoWindow_.reset();
    const auto listener = delegate();
    if (!listener) return;
    if (closed) listener->didCloseInfoWindowOf(*this, closed);
    if (!marker) return;
    auto window = listener->markerInfoWindow(*this, marker);
    if (!window) window = listener->markerInfoContents(*this, marker);
    // The delegate may have opened another window meanwhile; the view belongs to this one.
    if (selectedMarker_ == marker) infoWindow_ = std::move(window);
}

void MapView::setDelegate(std::weak_ptr<MapViewDelegate> delegate) {
    willSet(Attribute::delegate, "MapView.delegate");
    delegate_ = std::move(delegate);
}

void MapView::setMapStyle(std::optional<std::string> styleJson) {
    willSet(Attribute::style, "MapView.mapStyle");
    mapStyle_ = std::move(styleJson);
}

std::vector<std::shared_ptr<Overlay>> MapView::overlays() const {
    platform::requireMainThread("MapView.overlays");
    std::vector<const Attached*> ordered;
    ordered.reserve(attached_.size());
    for (const auto& entry : attached_) ordered.push_back(&entry);
    // Sorts by order number because detach's swap-and-pop scrambles positions; e.g. attaching A,
    // B, C and detaching A leaves the table C, B, but this returns B, C.
    std::sort(ordered.begin(), ordered.end(), [](const Attached* a, const Attached* b) { return a->order < b->order; });
    std::vector<std::shared_ptr<Overlay>> out;
    out.reserve(ordered.size());
    for (const Attached* entry : ordered) out.push_back(entry->overlay);
    return out;
}

void MapView::clear() {
    // Iterates the copy that overlays() returns, so whatever setMap does to attached_ cannot
    // disturb the loop.
    for (const auto& overlay : overlays()) overlay->setMap(nullptr);
}

void MapView::attach(const std::shared_ptr<Overlay>& overlay) {
    overlay->mapSlot_ = attached_.size();
    attached_.push_back(Attached{overlay, nextOrder_++});
}

void MapView::detach(Overlay* overlay) {
    if (selectedMarker_.get() == overlay) {
        selectedMarker_.reset();
        infoWindow_.reset();
    }
    const std::size_t slot = overlay->mapSlot_;
    // A slot out of range, or held by a different overlay, means this overlay is not attached
    // here, and nothing is removed.
    if (slot >= attached_.size() || attached_[slot].overlay.get() != overlay) return;
    // The table may hold the overlay's last owner: it goes once the table is consistent again.
    const auto leaving = std::move(attached_[slot].overlay);
    // Moving the last entry into the freed slot and fixing its mapSlot_ keeps every index right in
    // constant time; this is skipped when the leaving entry is already last.
    if (slot + 1 != attached_.size()) {
        attached_[slot] = std::move(attached_.back());
        attached_[slot].overlay->mapSlot_ = slot;
    }
    attached_.pop_back();
}

}  // namespace gms
