/*
 * Each delegate keeps a reference to a Log owned by the test, so the log must outlive every
 * delegate that writes to it. Entries carry an "app:", "core:" or "route:" prefix, so one log can
 * hold all three sources in the order they were heard. AppDelegate's answers, its throwing
 * callbacks and its `during` hook are public fields the test sets before an event. CoreDelegate
 * can likewise be made to throw after it logs.
 */
#pragma once

// Delegates that write what they hear into one shared log, so that a test can check who heard
// an event and in which order.

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/hv_map_provider_delegate.hpp"
#include "platform/core/hv_route_renderer.hpp"
#include "platform/mapsdk/map_view_delegate.hpp"

namespace delegate_support {

using Log = std::vector<std::string>;
using Callback = gms::MapViewDelegate::Callback;

/// The application's own map-view delegate, providing only the callbacks in `provided`.
class AppDelegate : public gms::MapViewDelegate {
  public:
    // Only a reference to the log is stored; the set of provided callbacks is moved in and never
    // changes afterwards.
    AppDelegate(Log& log, std::set<Callback> provided) : log_(log), provided_(std::move(provided)) {}

    // Only this answer comes from `provided`: an override that is called directly still logs
    // whether or not its callback is in the set.
    bool implements(Callback c) const override { return provided_.contains(c); }

    // Returned by didTapMarker; it defaults to false, so a tap is not claimed unless a test sets
    // it.
    bool tapAnswer = false;
    // Returned by didTapMyLocationButton; it is false by default.
    bool myLocationAnswer = false;
    // Returned by markerInfoWindow; it stays null unless the test supplies a view.
    std::shared_ptr<platform::View> infoWindowAnswer;
    /// Callbacks that throw after logging.
    std::set<Callback> throwing;
    /// Called inside every callback, after logging (for a delegate that lets itself go).
    std::function<void()> during;

    void willMove(gms::MapView&, bool gesture) override {
        // The gesture flag is recorded in the entry itself, so a test can tell a gesture move from
        // any other move by the text alone.
        hear(Callback::willMove, gesture ? "app:willMove(gesture)" : "app:willMove");
    }
    void didChange(gms::MapView&, const gms::CameraPosition&) override { hear(Callback::didChange, "app:didChange"); }
    void idleAt(gms::MapView&, const gms::CameraPosition&) override { hear(Callback::idleAt, "app:idleAt"); }
    void didTapAt(gms::MapView&, platform::Coordinate) override { hear(Callback::didTapAt, "app:didTapAt"); }
    bool didTapMarker(gms::MapView&, const std::shared_ptr<gms::Marker>&) override {
        hear(Callback::didTapMarker, "app:didTapMarker");
        return tapAnswer;
    }
    void didTapInfoWindowOf(gms::MapView&, const std::shared_ptr<gms::Marker>&) override {
        hear(Callback::didTapInfoWindowOf, "app:didTapInfoWindowOf");
    }
    void didBeginDraggingMarker(gms::MapView&, const std::shared_ptr<gms::Marker>&) override {
        hear(Callback::didBeginDraggingMarker, "app:didBeginDraggingMarker");
    }
    void didEndDraggingMarker(gms::MapView&, const std::shared_ptr<gms::Marker>&) override {
        hear(Callback::didEndDraggingMarker, "app:didEndDraggingMarker");
    }
    void didDragMarker(gms::MapView&, const std::shared_ptr<gms::Marker>&) override {
        hear(Callback::didDragMarker, "app:didDragMarker");
    }
    void didStartTileRendering(gms::MapView&) override {
        hear(Callback::didStartTileRendering, "app:didStartTileRendering");
    }
    void didFinishTileRendering(gms::MapView&) override {
        hear(Callback::didFinishTileRendering, "app:didFinishTileRendering");
    }
    void didTapOverlay(gms::MapView&, const std::shared_ptr<gms::Overlay>&) override {
        hear(Callback::didTapOverlay, "app:didTapOverlay");
    }
    void didLongPressAt(gms::MapView&, platform::Coordinate) override {
        hear(Callback::didLongPressAt, "app:didLongPressAt");
    }
    void didLongPressInfoWindowOf(gms::MapView&, const std::shared_ptr<gms::Marker>&) override {
        hear(Callback::didLongPressInfoWindowOf, "app:didLongPressInfoWindowOf");
    }
    bool didTapMyLocationButton(gms::MapView&) override {
        hear(Callback::didTapMyLocationButton, "app:didTapMyLocationButton");
        return myLocationAnswer;
    }
    void didTapMyLocation(gms::MapView&, platform::Coordinate) override {
        hear(Callback::didTapMyLocation, "app:didTapMyLocation");
    }
    void snapshotReady(gms::MapView&) override { hear(Callback::snapshotReady, "app:snapshotReady"); }
    void didCloseInfoWindowOf(gms::MapView&, const std::shared_ptr<gms::Marker>&) override {
        hear(Callback::didCloseInfoWindowOf, "app:didCloseInfoWindowOf");
    }
    void didTapPOI(gms::MapView&, const std::string& placeId, const std::string&, platform::Coordinate) override {
        hear(Callback::didTapPOI, "app:didTapPOI(" + placeId + ")");
    }
    std::shared_ptr<platform::View> markerInfoContents(gms::MapView&, const std::shared_ptr<gms::Marker>&) override {
        hear(Callback::markerInfoContents, "app:markerInfoContents");
        // Unlike markerInfoWindow, this callback has no answer field and always returns null.
        return nullptr;
    }
    std::shared_ptr<platform::View> markerInfoWindow(gms::MapView&, const std::shared_ptr<gms::Marker>&) override {
        hear(Callback::markerInfoWindow, "app:markerInfoWindow");
        return infoWindowAnswer;
    }

  private:
    // The entry is pushed first, then `during` runs, then the throw happens, so a failing callback
    // still leaves its entry in the log and its hook still runs.
    void hear(Callback c, std::string entry) {
        log_.push_back(std::move(entry));
        if (during) during();
        if (throwing.contains(c)) throw std::runtime_error("the application's delegate failed");
    }

    Log& log_;
    std::set<Callback> provided_;
};

/// The core SDK's delegate.
class CoreDelegate : public hv::HVMapProviderDelegate {
  public:
    explicit CoreDelegate(Log& log) : log_(log) {}

    // Unlike AppDelegate's tapAnswer, this one defaults to true, so feature taps are claimed
    // unless a test turns it off.
    bool tapAnswer = true;
    bool throws = false;

    void cameraWillMove() override { hear("core:cameraWillMove"); }
    void cameraChangedPosition() override { hear("core:cameraChangedPosition"); }
    void cameraIdle() override { hear("core:cameraIdle"); }
    bool didTap(const std::string& locationId, hv::HVRenderedFeatureType type) override {
        // The type's integer value indexes this table: a value of 1 logs as
        // "core:didTap(id,polygon)".
        static constexpr const char* names[] = {"marker", "polygon", "model2d"};
        hear("core:didTap(" + locationId + "," + names[static_cast<int>(type)] + ")");
        return tapAnswer;
    }
    void didTap(platform::Coordinate) override { hear("core:didTap(coordinate)"); }
    bool didTapInfoWindowOf(const std::string& locationId) override {
        hear("core:didTapInfoWindowOf(" + locationId + ")");
        // This always returns true and does not read tapAnswer, which only the feature-tap
        // overload returns.
        return true;
    }

  private:
    void hear(std::string entry) {
        // The entry is logged before the throw, so a test can see that the core delegate was
        // reached even when it fails.
        log_.push_back(std::move(entry));
        if (throws) throw std::runtime_error("the core delegate failed");
    }
    Log& log_;
};

/// The route renderer's receiver of route-marker taps.
class RouteMarkerListener : public hv::HVRouteMarkerDelegate {
  public:
    explicit RouteMarkerListener(Log& log) : log_(log) {}
    // The tag is logged as "route:" followed by the tag; this listener has no way to throw and no
    // answer to give.
    void onRouteMarkerClickedWithTag(const std::string& tag) override { log_.push_back("route:" + tag); }

  private:
    Log& log_;
};

}  // namespace delegate_support
