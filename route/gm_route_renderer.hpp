#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/base/color.hpp"
#include "platform/base/coordinate.hpp"
#include "platform/base/geometry.hpp"
#include "platform/core/hv_route_renderer.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/map_view_ref.hpp"
#include "platform/mapsdk/path.hpp"
#include "route/latest_value.hpp"

namespace gms {
class MapView;
class Polyline;
}  // namespace gms

namespace platform {
class Dispatcher;
class SerialQueue;
}  // namespace platform

namespace hvgm {

class ValueAnimator;
class ViewState;

/// Draws one route on a map view: the route line (geodesic, at kRouteLineZIndex), a marker for
/// the start (kRouteStartMarkerZIndex), the end and each stop (kRouteEndAndStopMarkerZIndex),
/// each marker drawn by a ViewState with 2D models and floor plans off and tagged with its view
/// model's id as user data; and, on request, a progress line growing along the route (at
/// kRouteLineZIndex). It also fits the camera to a route.
///
/// Threads: every member may be called from any thread and returns at once. Building, smoothing
/// and measuring paths and computing the progress line's frames run on the renderer's serial
/// queue "Halvora.GoogleMapsRouteRenderer" on the map view's background pool; map objects are
/// made and changed only on the map view's main queue. moveCamera measures where it can read
/// the camera: on the main thread, or else in work it posts to the main queue; zoomToFit called
/// off the main thread waits for the main queue to be pumped.
///
/// Routes are drawn in call order, and a later apply or clear supersedes an earlier apply whose
/// drawing has not reached the map yet: its line, markers and animation are then not drawn.
/// A progress frame of a route that a later apply or clear replaced changes nothing, whichever
/// of the two reaches the main thread first; so the end of an animation that does not repeat,
/// which clears its route, never clears the route that replaced it.
///
/// Progress frames: the animator's frame thread, which steps every animator in the process, only
/// hands a frame over and never waits for the renderer. Since the line shows only the newest
/// progress, a frame that finds the previous one still waiting for the renderer queue, or its
/// path still waiting for the main thread, takes its place: however busy either is, at most one
/// frame waits for each.
///
/// Ownership: the map view is held weakly, and never strongly off the main thread (see
/// gms::MapViewRef); with it gone, lines are made off the map and no marker is drawn. A running progress animation
/// holds the renderer only weakly, so dropping the last owner stops it; what is on the map stays there. The renderer
/// never keeps the map view's dispatcher alive: once the application has shut it down, nothing more is drawn.
class GMRouteRenderer final : public hv::HVRouteRenderer, public std::enable_shared_from_this<GMRouteRenderer> {
  public:
    /// A renderer for `map` (may be null or gone: it then draws nothing).
    static std::shared_ptr<GMRouteRenderer> create(gms::MapViewRef map);
    static std::shared_ptr<GMRouteRenderer> create(const std::shared_ptr<gms::MapView>& map);
    ~GMRouteRenderer() override;
    GMRouteRenderer(const GMRouteRenderer&) = delete;
    GMRouteRenderer& operator=(const GMRouteRenderer&) = delete;

    std::shared_ptr<hv::HVRouteMarkerDelegate> routeMarkerDelegate() const override;
    void setRouteMarkerDelegate(std::shared_ptr<hv::HVRouteMarkerDelegate> delegate) override;
    void apply(hv::RouteViewModelProducer model, bool animate, double duration, bool repeating,
               platform::Color primaryColor, platform::Color secondaryColor, float primaryWidth, float secondaryWidth,
               bool pathSmoothing) override;
    /// Points that are not finite or lie outside latitude ±90° / longitude ±180° are left out,
    /// with one warning per call; with fewer than two left the camera stays. An inset of `padding`
    /// that is not finite counts as 0. A camera that would hold a value that is not finite (a NaN
    /// tilt) is logged and not applied.
    void moveCamera(std::vector<platform::Coordinate> points, bool animate, std::int64_t durationMs, float tilt,
                    hv::HVCameraViewFitMode fitMode, platform::EdgeInsets padding) override;
    void clear() override;

    /// The zoom at which `points` fill the visible map turned to `bearing` (degrees), leaving
    /// `padding` (points) and a 20 % margin across; 0 when the map view is gone. Reads the
    /// camera on the main thread. Not limited to the map's zoom range. Points that moveCamera
    /// leaves out are left out here too, without a warning, and a bearing or an inset that is not
    /// finite counts as 0: the answer never depends on what such a value holds.
    float zoomToFit(std::span<const platform::Coordinate> points, double bearing, platform::EdgeInsets padding) const;
    /// The width in metres of `points` across `heading` (degrees), plus 0.2 m so that it is
    /// never zero; of the points on the globe only, as for zoomToFit, and a heading that is not
    /// finite counts as 0.
    static double lateralExtent(std::span<const platform::Coordinate> points, double heading);

    // What is drawn; main thread.
    std::shared_ptr<gms::Polyline> polyline() const { return polyline_; }
    std::shared_ptr<gms::Polyline> animationPolyline() const { return animationPolyline_; }
    /// The route markers' view states, in the order they were drawn; any thread.
    std::vector<std::shared_ptr<ViewState>> views() const;
    /// The animator of the progress line, running or stopped; any thread.
    std::shared_ptr<ValueAnimator> valueAnimator() const;

  private:
    struct Route;
    struct Animation;
    enum class MarkerType { start, end, stop };

    explicit GMRouteRenderer(gms::MapViewRef map);

    bool isCurrent(std::uint64_t generation) const;
    void drawRoute(const std::shared_ptr<const Route>& route);
    void drawRoutePolyline(gms::MutablePath path, platform::Color color, float width);
    void drawRouteMarkers(const std::shared_ptr<const Route>& route, std::uint64_t generation);
    void drawMarker(const hv::HVViewModelPtr& model, MarkerType role, std::uint64_t generation);
    void startAnimation(const gms::MutablePath& path, const Route& route);
    static void updateAnimation(const std::weak_ptr<GMRouteRenderer>& renderer,
                                const std::shared_ptr<const Animation>& animation, double value);
    void computeProgress();
    void animationPath(const std::shared_ptr<const Animation>& animation, double value);
    void drawProgress();
    void drawAnimationPolyline(const Animation& animation, gms::MutablePath path, bool lastFrame);
    void removeFromMap();
    static void stop(const std::shared_ptr<ValueAnimator>& animator);
    void postToMain(std::function<void()> work) const;
    void postToQueue(const char* what, std::function<void()> step) const;

    // Never keeps the application's threads alive; with the dispatcher gone nothing is drawn.
    const gms::MapViewRef map_;
    const std::unique_ptr<platform::SerialQueue> queue_;

    // Main thread only.
    std::shared_ptr<gms::Polyline> polyline_;
    std::shared_ptr<gms::Polyline> animationPolyline_;

    // The progress frame waiting for the renderer queue, and the path waiting for the main thread.
    struct ProgressFrame {
        std::shared_ptr<const Animation> animation;
        double value;
    };
    struct ProgressPath {
        std::shared_ptr<const Animation> animation;
        gms::MutablePath path;
        bool lastFrame;
    };
    detail::LatestValue<ProgressFrame> pendingFrame_;
    detail::LatestValue<ProgressPath> pendingPath_;

    // Guards the fields below: apply, clear, the renderer queue, the frame thread and the
    // main thread all reach them.
    mutable std::mutex mutex_;
    std::shared_ptr<hv::HVRouteMarkerDelegate> routeMarkerDelegate_;
    std::vector<std::shared_ptr<ViewState>> views_;
    std::shared_ptr<ValueAnimator> valueAnimator_;
    // Moves at every apply and clear, and when a progress line's end clears its route: a marker
    // of an older route that is still being drawn is removed instead of joining the views of a
    // newer one, and a progress frame of an older route is dropped.
    std::uint64_t generation_ = 0;
};

}  // namespace hvgm
