#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bundle/bundle.hpp"
#include "platform/core/hv_map_provider_delegate.hpp"
#include "platform/mapsdk/map_view_delegate.hpp"

namespace hvgm {

class ProviderComponents;

/// The map view's delegate on behalf of a GoogleMapProvider: it relays every event first to
/// the delegate the map view had before (the application's), when that one implements it, and
/// then translates it for the core SDK's delegate. Taps on view markers and areas become
/// location-id taps, map taps coordinate taps, camera callbacks camera events; taps on route
/// markers also reach the route renderer's route-marker delegate, after the application's
/// delegate and before the core SDK's. It supplies info windows through the provider's custom
/// info window, and applies the default map style found among the application's bundles once
/// the map has finished rendering tiles. A style file that fails to load is passed over at later
/// searches until it changes (see platform::FileIdentity).
///
/// Ownership: the provider owns the adapter; the map view, the previous delegate, the core
/// SDK's delegate and the provider's components are all held weakly, so an event that comes
/// after one of them is gone skips what it would have done with it.
///
/// Threads: the map view calls every callback on the main thread, and the adapter does all
/// its work there, inline. `setHalvoraDelegate` and `halvoraDelegate` may be called from any
/// thread; the previous delegate is set once, on the main thread, before the adapter is
/// installed.
///
/// Failures: an exception that the previous delegate, the core SDK's delegate, the route-marker
/// delegate or the custom info window throws is logged (warning, google channel) and goes no
/// further; the callback carries on as if that delegate had not answered, so the map view always
/// gets a defined answer. A delegate released during a callback stays alive until it returns.
class GoogleMapViewDelegate final : public gms::MapViewDelegate {
  public:
    /// The style resource searched among the application's bundles.
    static constexpr const char* kDefaultStyleName = "default_orlenco_googlemaps_style";
    static constexpr const char* kDefaultStyleExtension = "json";

    /// An adapter for the provider whose components are `map`, with no previous or core SDK
    /// delegate and no style loaded yet.
    static std::shared_ptr<GoogleMapViewDelegate> create(std::weak_ptr<ProviderComponents> map);

    std::shared_ptr<gms::MapViewDelegate> originalMapViewDelegate() const { return originalMapViewDelegate_.lock(); }
    void setOriginalMapViewDelegate(std::weak_ptr<gms::MapViewDelegate> delegate) {
        originalMapViewDelegate_ = std::move(delegate);
    }

    std::shared_ptr<hv::HVMapProviderDelegate> halvoraDelegate() const;
    void setHalvoraDelegate(const std::shared_ptr<hv::HVMapProviderDelegate>& delegate);

    /// Whether the default map style has been applied; it then never is again. Main thread.
    bool didLoadStyling() const { return didLoadStyling_; }

    bool implements(Callback) const override { return true; }

    void willMove(gms::MapView& mapView, bool gesture) override;
    void didChange(gms::MapView& mapView, const gms::CameraPosition& position) override;
    void idleAt(gms::MapView& mapView, const gms::CameraPosition& position) override;
    void didTapAt(gms::MapView& mapView, platform::Coordinate coordinate) override;
    /// False for a marker that is not tappable, which nobody hears of. Otherwise the core SDK
    /// delegate's answer when there is one, else the previous delegate's, else false.
    bool didTapMarker(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) override;
    void didTapInfoWindowOf(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) override;
    void didBeginDraggingMarker(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) override;
    void didEndDraggingMarker(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) override;
    void didDragMarker(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) override;
    void didStartTileRendering(gms::MapView& mapView) override;
    void didFinishTileRendering(gms::MapView& mapView) override;
    void didTapOverlay(gms::MapView& mapView, const std::shared_ptr<gms::Overlay>& overlay) override;
    void didLongPressAt(gms::MapView& mapView, platform::Coordinate coordinate) override;
    void didLongPressInfoWindowOf(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) override;
    /// Always true: the provider's map never centres on the user's location by itself.
    bool didTapMyLocationButton(gms::MapView& mapView) override;
    void didTapMyLocation(gms::MapView& mapView, platform::Coordinate location) override;
    void snapshotReady(gms::MapView& mapView) override;
    void didCloseInfoWindowOf(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) override;
    void didTapPOI(gms::MapView& mapView, const std::string& placeId, const std::string& name,
                   platform::Coordinate coordinate) override;
    /// The previous delegate's contents; the core SDK is not asked.
    std::shared_ptr<platform::View> markerInfoContents(gms::MapView& mapView,
                                                       const std::shared_ptr<gms::Marker>& marker) override;
    /// The previous delegate's window; without one, the custom info window's view for the
    /// location of the marker's view state; none when any of these is missing.
    std::shared_ptr<platform::View> markerInfoWindow(gms::MapView& mapView,
                                                     const std::shared_ptr<gms::Marker>& marker) override;

  private:
    explicit GoogleMapViewDelegate(std::weak_ptr<ProviderComponents> map) : map_(std::move(map)) {}

    // The previous delegate when it implements `callback`; none otherwise.
    std::shared_ptr<gms::MapViewDelegate> previous(Callback callback) const;
    template <class F>
    void forwardMapViewEvent(Callback callback, F&& call) const;
    void forwardCameraEvent(Callback callback, gms::MapView& mapView, const gms::CameraPosition& position,
                            void (hv::HVCameraEventDelegate::*event)()) const;
    void forwardCoordinateEvent(Callback callback, gms::MapView& mapView, platform::Coordinate coordinate) const;
    void forwardMarkerEvent(Callback callback, gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) const;
    void notifyRouteMarker(const std::string& tag) const;
    std::shared_ptr<platform::View> customInfoWindow(const gms::Marker& marker) const;
    void applyDefaultMapStyle(gms::MapView& mapView);

    std::weak_ptr<gms::MapViewDelegate> originalMapViewDelegate_;
    const std::weak_ptr<ProviderComponents> map_;
    mutable std::mutex halvoraDelegateMutex_;
    std::weak_ptr<hv::HVMapProviderDelegate> halvoraDelegate_;  // guarded by halvoraDelegateMutex_
    bool didLoadStyling_ = false;
    // The style files found at the last search that failed to load, as they were then.
    std::vector<platform::FileIdentity> failedStyles_;
};

}  // namespace hvgm
