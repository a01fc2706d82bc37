/*
 * Relays each map-view callback through two delegate layers: `previous` finds the application's
 * delegate only when it implements that callback, `forwardMapViewEvent` passes the event on to it,
 * and the callback then translates the event for the core SDK's delegate, which is read under a
 * mutex. Every call into foreign code goes through `attempt`, which catches and logs exceptions so
 * the callback can still give the map view an answer. Marker taps with a route tag also reach the
 * route renderer's route-marker delegate. Info windows come from the application's delegate first,
 * then from the provider's custom info window. The default map style is searched for after each
 * finished tile rendering until one loads.
 */
#include "provider/google_map_view_delegate.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/bundle/bundle.hpp"
#include "platform/core/hv_halvora.hpp"
#include "platform/core/hv_log.hpp"
#include "platform/mapsdk/map_style.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "provider/location_id.hpp"
#include "provider/provider_components.hpp"
#include "render/view_state.hpp"

namespace hvgm {
namespace {

using Callback = gms::MapViewDelegate::Callback;

// Gives the phrase that log warnings use for a callback; the return after the switch covers any
// value outside the listed enumerators.
const char* eventName(Callback callback) {
    switch (callback) {
        case Callback::willMove:
            return "camera will move";
        case Callback::didChange:
            return "camera changed";
        case Callback::idleAt:
            return "camera idle";
        case Callback::didTapAt:
            return "map tap";
        case Callback::didTapMarker:
            return "marker tap";
        case Callback::didTapInfoWindowOf:
            return "info-window tap";
        case Callback::didBeginDraggingMarker:
            return "marker drag began";
        case Callback::didEndDraggingMarker:
            return "marker drag ended";
        case Callback::didDragMarker:
            return "marker dragged";
        case Callback::didStartTileRendering:
            return "tile rendering started";
        case Callback::didFinishTileRendering:
            return "tile rendering finished";
        case Callback::didTapOverlay:
            return "overlay tap";
        case Callback::didLongPressAt:
            return "long press";
        case Callback::didLongPressInfoWindowOf:
            return "info-window long press";
        case Callback::didTapMyLocationButton:
            return "my-location button tap";
        case Callback::didTapMyLocation:
            return "my-location tap";
        case Callback::snapshotReady:
            return "snapshot ready";
        case Callback::didCloseInfoWindowOf:
            return "info window closed";
        case Callback::didTapPOI:
            return "point-of-interest tap";
        case Callback::markerInfoContents:
            return "info-window contents";
        case Callback::markerInfoWindow:
            return "info window";
    }
    return "map event";
}

// Names for the two delegate layers, so that a warning tells whose code threw.
constexpr std::string_view kPrevious = "the application's map-view delegate";
constexpr std::string_view kHalvora = "the core SDK's map delegate";

// For example: "the core SDK's map delegate threw at the camera idle event, which goes on without
// it: <message>".
void logThrown(std::string_view who, Callback callback, std::string_view what) {
    hv::HVLog::google().log(hv::HVLogLevel::warning, std::string(who) + " threw at the " + eventName(callback) +
                                                         " event, which goes on without it: " + std::string(what));
}

// Runs `call`, a call into someone else's code; an exception is logged and stops there. Gives
// the call's result, or none when it threw (nothing for a call without a result).
template <class F>
auto attempt(std::string_view who, Callback callback, F&& call) {
    using R = std::invoke_result_t<F>;
    // A call without a result runs for its effects only; a call with a result returns from inside
    // the try, so execution reaches the end only after a catch.
    try {
        if constexpr (std::is_void_v<R>) {
            call();
        } else {
            // Wrapping the value in an optional separates a delegate that answered false or null
            // from one that threw.
            return std::optional<R>(call());
        }
    } catch (const std::exception& e) {
        logThrown(who, callback, e.what());
    } catch (...) {
        logThrown(who, callback, "an exception of unknown type");
    }
    // Reached for a result type only when the call threw; it gives an empty optional, which
    // callers collapse with value_or or test before use.
    if constexpr (!std::is_void_v<R>) return std::optional<R>();
}

}  // namespace

// Uses `new` because the constructor is private, which keeps std::make_shared from reaching it.
std::shared_ptr<GoogleMapViewDelegate> GoogleMapViewDelegate::create(std::weak_ptr<ProviderComponents> map) {
    return std::shared_ptr<GoogleMapViewDelegate>(new GoogleMapViewDelegate(std::move(map)));
}

// The lock guards against a concurrent setHalvoraDelegate. The returned strong pointer keeps the
// delegate alive until the callback that asked for it is done.
std::shared_ptr<hv::HVMapProviderDelegate> GoogleMapViewDelegate::halvoraDelegate() const {
    std::lock_guard lock(halvoraDelegateMutex_);
    return halvoraDelegate_.lock();
}

void GoogleMapViewDelegate::setHalvoraDelegate(const std::shared_ptr<hv::HVMapProviderDelegate>& delegate) {
    std::lock_guard lock(halvoraDelegateMutex_);
    halvoraDelegate_ = delegate;
}

// `implements` is also foreign code. If it throws, value_or(false) treats the callback as not
// implemented, so the event is not forwarded.
std::shared_ptr<gms::MapViewDelegate> GoogleMapViewDelegate::previous(Callback callback) const {
    auto delegate = originalMapViewDelegate_.lock();
    if (!delegate) return nullptr;
    return attempt(kPrevious, callback, [&] { return delegate->implements(callback); }).value_or(false) ? delegate
                                                                                                        : nullptr;
}

// The strong pointer held in the `if` keeps the previous delegate alive while `call` uses it by
// reference.
template <class F>
void GoogleMapViewDelegate::forwardMapViewEvent(Callback callback, F&& call) const {
    if (const auto delegate = previous(callback)) attempt(kPrevious, callback, [&] { call(*delegate); });
}

// Only idleAt and didChange come here: idleAt goes to the previous delegate's idleAt, and any
// other callback goes to its didChange. `event` is the core SDK member the caller picks; for
// example idleAt maps to cameraIdle.
void GoogleMapViewDelegate::forwardCameraEvent(Callback callback, gms::MapView& mapView,
                                               const gms::CameraPosition& position,
                                               void (hv::HVCameraEventDelegate::*event)()) const {
    forwardMapViewEvent(callback, [&](gms::MapViewDelegate& d) {
        if (callback == Callback::idleAt) {
            d.idleAt(mapView, position);
        } else {
            d.didChange(mapView, position);
        }
    });
    if (const auto halvora = halvoraDelegate()) attempt(kHalvora, callback, [&] { ((*halvora).*event)(); });
}

// Reached only for didTapAt, didLongPressAt and didTapMyLocation, so the default branch stands for
// didTapMyLocation. The core SDK is not told here; didTapAt notifies it on its own.
void GoogleMapViewDelegate::forwardCoordinateEvent(Callback callback, gms::MapView& mapView,
                                                   platform::Coordinate coordinate) const {
    forwardMapViewEvent(callback, [&](gms::MapViewDelegate& d) {
        switch (callback) {
            case Callback::didTapAt:
                d.didTapAt(mapView, coordinate);
                break;
            case Callback::didLongPressAt:
                d.didLongPressAt(mapView, coordinate);
                break;
            default:
                d.didTapMyLocation(mapView, coordinate);
                break;
        }
    });
}

// The default branch stands for didCloseInfoWindowOf, the only other marker callback routed here.
void GoogleMapViewDelegate::forwardMarkerEvent(Callback callback, gms::MapView& mapView,
                                               const std::shared_ptr<gms::Marker>& marker) const {
    forwardMapViewEvent(callback, [&](gms::MapViewDelegate& d) {
        switch (callback) {
            case Callback::didTapInfoWindowOf:
                d.didTapInfoWindowOf(mapView, marker);
                break;
            case Callback::didBeginDraggingMarker:
                d.didBeginDraggingMarker(mapView, marker);
                break;
            case Callback::didEndDraggingMarker:
                d.didEndDraggingMarker(mapView, marker);
                break;
            case Callback::didDragMarker:
                d.didDragMarker(mapView, marker);
                break;
            case Callback::didLongPressInfoWindowOf:
                d.didLongPressInfoWindowOf(mapView, marker);
                break;
            default:
                d.didCloseInfoWindowOf(mapView, marker);
                break;
        }
    });
}

// The gesture flag reaches only the previous delegate; the core SDK's cameraWillMove takes no
// argument.
void GoogleMapViewDelegate::willMove(gms::MapView& mapView, bool gesture) {
    forwardMapViewEvent(Callback::willMove, [&](gms::MapViewDelegate& d) { d.willMove(mapView, gesture); });
    if (const auto halvora = halvoraDelegate())
        attempt(kHalvora, Callback::willMove, [&] { halvora->cameraWillMove(); });
}

void GoogleMapViewDelegate::didChange(gms::MapView& mapView, const gms::CameraPosition& position) {
    forwardCameraEvent(Callback::didChange, mapView, position, &hv::HVCameraEventDelegate::cameraChangedPosition);
}

void GoogleMapViewDelegate::idleAt(gms::MapView& mapView, const gms::CameraPosition& position) {
    forwardCameraEvent(Callback::idleAt, mapView, position, &hv::HVCameraEventDelegate::cameraIdle);
}

// The previous delegate hears of the tap first, then the core SDK gets it as a coordinate tap.
void GoogleMapViewDelegate::didTapAt(gms::MapView& mapView, platform::Coordinate coordinate) {
    forwardCoordinateEvent(Callback::didTapAt, mapView, coordinate);
    if (const auto halvora = halvoraDelegate()) {
        attempt(kHalvora, Callback::didTapAt, [&] { halvora->didTap(coordinate); });
    }
}

bool GoogleMapViewDelegate::didTapMarker(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) {
    // A null or non-tappable marker returns false before any delegate, the route-marker delegate
    // included, is told.
    if (!marker || !marker->tappable()) return false;
    bool answer = false;
    if (const auto delegate = previous(Callback::didTapMarker)) {
        // If the previous delegate throws, its answer counts as false.
        answer = attempt(kPrevious, Callback::didTapMarker, [&] {
                     return delegate->didTapMarker(mapView, marker);
                 }).value_or(false);
    }
    // The location id is read before any other code runs with the marker, so the core SDK gets the
    // id the marker had when it was tapped.
    const std::string id = locationId(*marker);
    // `userData` is a variant; only a string tag that isRouteMarkerTag accepts reaches the route
    // renderer.
    if (const auto* tag = std::get_if<std::string>(&marker->userData()); tag && isRouteMarkerTag(*tag)) {
        notifyRouteMarker(std::string(*tag));
    }
    if (const auto halvora = halvoraDelegate()) {
        const auto handled = attempt(kHalvora, Callback::didTapMarker,
                                     [&] { return halvora->didTap(id, hv::HVRenderedFeatureType::marker); });
        // The core SDK's answer replaces the previous delegate's only when the call returned. For
        // example, if the previous delegate answers true and the core SDK throws, the result stays
        // true.
        if (handled) answer = *handled;
    }
    return answer;
}

void GoogleMapViewDelegate::notifyRouteMarker(const std::string& tag) const {
    // Once the provider's components are gone, route-marker taps are dropped.
    const auto components = map_.lock();
    if (!components) return;
    const auto who = "the route renderer's route-marker delegate";
    // Reading the route renderer may create it, so the read is wrapped. A throw leaves `renderer`
    // empty, and a null renderer is also skipped.
    const auto renderer = attempt(who, Callback::didTapMarker, [&] { return components->routeRenderer(); });
    if (!renderer || !*renderer) return;
    const auto receiver = (*renderer)->routeMarkerDelegate();
    if (receiver) attempt(who, Callback::didTapMarker, [&] { receiver->onRouteMarkerClickedWithTag(tag); });
}

void GoogleMapViewDelegate::didTapInfoWindowOf(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) {
    forwardMarkerEvent(Callback::didTapInfoWindowOf, mapView, marker);
    // The previous delegate hears of a tap on any marker's info window, but the core SDK does so
    // only for markers with a view state, and it gets that state's id.
    const auto state = marker ? viewStateOf(*marker) : nullptr;
    if (!state) return;
    if (const auto halvora = halvoraDelegate()) {
        attempt(kHalvora, Callback::didTapInfoWindowOf, [&] { halvora->didTapInfoWindowOf(state->id); });
    }
}

void GoogleMapViewDelegate::didBeginDraggingMarker(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) {
    forwardMarkerEvent(Callback::didBeginDraggingMarker, mapView, marker);
}

void GoogleMapViewDelegate::didEndDraggingMarker(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) {
    forwardMarkerEvent(Callback::didEndDraggingMarker, mapView, marker);
}

void GoogleMapViewDelegate::didDragMarker(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) {
    forwardMarkerEvent(Callback::didDragMarker, mapView, marker);
}

void GoogleMapViewDelegate::didStartTileRendering(gms::MapView& mapView) {
    forwardMapViewEvent(Callback::didStartTileRendering,
                        [&](gms::MapViewDelegate& d) { d.didStartTileRendering(mapView); });
}

void GoogleMapViewDelegate::didFinishTileRendering(gms::MapView& mapView) {
    forwardMapViewEvent(Callback::didFinishTileRendering,
                        [&](gms::MapViewDelegate& d) { d.didFinishTileRendering(mapView); });
    // Runs after each finished tile rendering; applyDefaultMapStyle returns at once after the
    // first success.
    applyDefaultMapStyle(mapView);
}

void GoogleMapViewDelegate::applyDefaultMapStyle(gms::MapView& mapView) {
    // Once a style has loaded, later frames do no search.
    if (didLoadStyling_) return;
    // The search runs at every frame, on the main thread: a style file that failed is passed over
    // until it changes, rather than read and parsed again each time. Only the failures of files
    // still found are kept.
    std::vector<platform::FileIdentity> failed;
    // Bundles are tried in the order allBundles gives them, and the first style that loads wins.
    for (const auto& bundle : platform::Bundle::allBundles()) {
        const auto file = bundle.openResource(kDefaultStyleName, kDefaultStyleExtension);
        if (!file) continue;
        // A file whose identity is in the last failure list is not read again, but it is still
        // recorded at the bottom, so it stays skipped until its identity changes.
        if (std::find(failedStyles_.begin(), failedStyles_.end(), file->identity()) == failedStyles_.end()) {
            try {
                // Read from the file the lookup checked: its name may lead elsewhere by now.
                const auto style = gms::MapStyle::fromDescriptor(file->descriptor(), file->path());
                mapView.setMapStyle(style.json());
                didLoadStyling_ = true;
                // Nothing more is searched after a success, so the failure memory is dropped.
                failedStyles_.clear();
                return;
            } catch (const gms::MapStyleError&) {
                // An unreadable style is passed over quietly: the next bundle may hold a good one.
            }
        }
        // For example, if bundle A's unchanged file was skipped and bundle B's new file failed,
        // `failed` becomes [A, B].
        failed.push_back(file->identity());
    }
    // Replacing the list rather than appending to it forgets files that were not found this time.
    failedStyles_ = std::move(failed);
}

void GoogleMapViewDelegate::didTapOverlay(gms::MapView& mapView, const std::shared_ptr<gms::Overlay>& overlay) {
    // A null or non-tappable overlay is ignored entirely; not even the previous delegate hears of
    // it.
    if (!overlay || !overlay->tappable()) return;
    forwardMapViewEvent(Callback::didTapOverlay, [&](gms::MapViewDelegate& d) { d.didTapOverlay(mapView, overlay); });
    if (const auto halvora = halvoraDelegate()) {
        // A Polygon is reported as a polygon; every other overlay type is reported as a 2D model.
        const auto type = dynamic_cast<const gms::Polygon*>(overlay.get()) ? hv::HVRenderedFeatureType::polygon
                                                                           : hv::HVRenderedFeatureType::model2d;
        const std::string id = locationId(*overlay);
        attempt(kHalvora, Callback::didTapOverlay, [&] { halvora->didTap(id, type); });
    }
}

void GoogleMapViewDelegate::didLongPressAt(gms::MapView& mapView, platform::Coordinate coordinate) {
    forwardCoordinateEvent(Callback::didLongPressAt, mapView, coordinate);
}

void GoogleMapViewDelegate::didLongPressInfoWindowOf(gms::MapView& mapView,
                                                     const std::shared_ptr<gms::Marker>& marker) {
    forwardMarkerEvent(Callback::didLongPressInfoWindowOf, mapView, marker);
}

bool GoogleMapViewDelegate::didTapMyLocationButton(gms::MapView& mapView) {
    forwardMapViewEvent(Callback::didTapMyLocationButton,
                        [&](gms::MapViewDelegate& d) { d.didTapMyLocationButton(mapView); });
    // The result is true whatever the previous delegate does, so the map view never acts on the
    // button by itself.
    return true;
}

void GoogleMapViewDelegate::didTapMyLocation(gms::MapView& mapView, platform::Coordinate location) {
    forwardCoordinateEvent(Callback::didTapMyLocation, mapView, location);
}

void GoogleMapViewDelegate::snapshotReady(gms::MapView& mapView) {
    forwardMapViewEvent(Callback::snapshotReady, [&](gms::MapViewDelegate& d) { d.snapshotReady(mapView); });
}

void GoogleMapViewDelegate::didCloseInfoWindowOf(gms::MapView& mapView, const std::shared_ptr<gms::Marker>& marker) {
    forwardMarkerEvent(Callback::didCloseInfoWindowOf, mapView, marker);
}

void GoogleMapViewDelegate::didTapPOI(gms::MapView& mapView, const std::string& placeId, const std::string& name,
                                      platform::Coordinate coordinate) {
    forwardMapViewEvent(Callback::didTapPOI,
                        [&](gms::MapViewDelegate& d) { d.didTapPOI(mapView, placeId, name, coordinate); });
}

std::shared_ptr<platform::View> GoogleMapViewDelegate::markerInfoContents(gms::MapView& mapView,
                                                                          const std::shared_ptr<gms::Marker>& marker) {
    // With no previous delegate, or one that throws, the map view gets no contents.
    const auto delegate = previous(Callback::markerInfoContents);
    if (!delegate) return nullptr;
    return attempt(kPrevious, Callback::markerInfoContents,
                   [&] { return delegate->markerInfoContents(mapView, marker); })
        .value_or(nullptr);
}

std::shared_ptr<platform::View> GoogleMapViewDelegate::markerInfoWindow(gms::MapView& mapView,
                                                                        const std::shared_ptr<gms::Marker>& marker) {
    if (const auto delegate = previous(Callback::markerInfoWindow)) {
        auto view = attempt(kPrevious, Callback::markerInfoWindow, [&] {
                        return delegate->markerInfoWindow(mapView, marker);
                    }).value_or(nullptr);
        // A null answer or a throw from the previous delegate falls through to the custom info
        // window.
        if (view) return view;
    }
    return marker ? customInfoWindow(*marker) : nullptr;
}

std::shared_ptr<platform::View> GoogleMapViewDelegate::customInfoWindow(const gms::Marker& marker) const {
    // Each lookup can come up empty: view state, core SDK location by id, provider components,
    // custom info window. The first one missing gives null.
    const auto state = viewStateOf(marker);
    if (!state) return nullptr;
    // The location comes from the shared core SDK instance by the view state's id, so a marker
    // whose location the core SDK does not know gets no custom window.
    const auto location = hv::HVHalvora::shared().locationWithLocationId(state->id);
    if (!location) return nullptr;
    const auto components = map_.lock();
    if (!components) return nullptr;
    const auto window = components->customInfoWindow();
    if (!window) return nullptr;
    return attempt("the custom info window", Callback::markerInfoWindow,
                   [&] { return window->infoWindowForLocation(*location); })
        .value_or(nullptr);
}

}  // namespace hvgm
