#include "route/gm_route_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <numbers>
#include <string>
#include <utility>

#include "platform/core/hv_geo_bounds.hpp"
#include "platform/core/hv_geometry_utils.hpp"
#include "platform/core/hv_log.hpp"
#include "platform/dispatch/apply_on_main.hpp"
#include "platform/dispatch/serial_queue.hpp"
#include "platform/graphics/image.hpp"
#include "platform/mapsdk/coordinate_bounds.hpp"
#include "platform/mapsdk/geometry_utils.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "render/view_state.hpp"
#include "render/z_index.hpp"
#include "route/easing.hpp"
#include "route/path_smoother.hpp"
#include "route/route_log.hpp"
#include "route/route_progress.hpp"
#include "route/value_animator.hpp"

namespace hvgm {
namespace {

// What zoomToFit reads of the map view, taken together on the main thread.
struct CameraView {
    gms::CameraPosition camera;
    gms::VisibleRegion region;
    double screenScale;  // pixels per point
};

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

struct GMRouteRenderer::Route {
    hv::RouteViewModelProducer model;
    bool animate;
    double duration;
    bool repeating;
    platform::Color primaryColor;
    platform::Color secondaryColor;
    float primaryWidth;
    float secondaryWidth;
    bool pathSmoothing;
    std::uint64_t generation;
};

struct GMRouteRenderer::Animation {
    RouteProgress route;
    platform::Color color;
    float width;
    bool repeating;
    std::uint64_t generation;  // of the route it belongs to
};

std::shared_ptr<GMRouteRenderer> GMRouteRenderer::create(gms::MapViewRef map) {
    return std::shared_ptr<GMRouteRenderer>(new GMRouteRenderer(std::move(map)));
}

std::shared_ptr<GMRouteRenderer> GMRouteRenderer::create(const std::shared_ptr<gms::MapView>& map) {
    return create(gms::MapViewRef(map));
}

GMRouteRenderer::GMRouteRenderer(gms::MapViewRef map)
    : map_(std::move(map)),
      queue_(map_.expired()
                 ? nullptr
                 : std::make_unique<platform::SerialQueue>(map_.dispatcher(), "Halvora.GoogleMapsRouteRenderer")) {}

GMRouteRenderer::~GMRouteRenderer() {
    // Frames hold the renderer weakly: with the renderer gone its animation has nothing to draw.
    stop(valueAnimator_);
}

std::shared_ptr<hv::HVRouteMarkerDelegate> GMRouteRenderer::routeMarkerDelegate() const {
    std::lock_guard guard(mutex_);
    return routeMarkerDelegate_;
}

void GMRouteRenderer::setRouteMarkerDelegate(std::shared_ptr<hv::HVRouteMarkerDelegate> delegate) {
    std::lock_guard guard(mutex_);
    routeMarkerDelegate_ = std::move(delegate);
}

std::vector<std::shared_ptr<ViewState>> GMRouteRenderer::views() const {
    std::lock_guard guard(mutex_);
    return views_;
}

std::shared_ptr<ValueAnimator> GMRouteRenderer::valueAnimator() const {
    std::lock_guard guard(mutex_);
    return valueAnimator_;
}

// Work on the renderer queue must not throw: it would end the process. A step that fails (no
// memory for a path, no thread for the animator) is dropped with a warning instead.
void GMRouteRenderer::postToQueue(const char* what, std::function<void()> step) const {
    queue_->post([what, step = std::move(step)] {
        try {
            step();
        } catch (const std::exception& e) {
            routeLog().log(hv::HVLogLevel::warning, std::string("Route renderer: ") + what + " failed: " + e.what());
        } catch (...) {
            routeLog().log(hv::HVLogLevel::warning, std::string("Route renderer: ") + what + " failed.");
        }
    });
}

void GMRouteRenderer::postToMain(std::function<void()> work) const {
    map_.dispatcher().use([&](platform::Dispatcher& dispatcher) { dispatcher.main().post(std::move(work)); });
}

void GMRouteRenderer::stop(const std::shared_ptr<ValueAnimator>& animator) {
    if (!animator) return;
    animator->pause();
    animator->dispose();
}

// --- apply and the route drawing ---

void GMRouteRenderer::apply(hv::RouteViewModelProducer model, bool animate, double duration, bool repeating,
                            platform::Color primaryColor, platform::Color secondaryColor, float primaryWidth,
                            float secondaryWidth, bool pathSmoothing) {
    std::vector<std::shared_ptr<ViewState>> old;
    std::uint64_t generation;
    {
        std::lock_guard guard(mutex_);
        old.swap(views_);
        generation = ++generation_;
    }
    if (!queue_) return;
    if (!old.empty()) {
        postToMain([old = std::move(old)] {
            for (const auto& view : old) view->remove();
        });
    }
    auto route =
        std::make_shared<const Route>(Route{std::move(model), animate, duration, repeating, primaryColor,
                                            secondaryColor, primaryWidth, secondaryWidth, pathSmoothing, generation});
    postToQueue("drawing a route", [self = shared_from_this(), route = std::move(route)] { self->drawRoute(route); });
}

bool GMRouteRenderer::isCurrent(std::uint64_t generation) const {
    std::lock_guard guard(mutex_);
    return generation_ == generation;
}

void GMRouteRenderer::drawRoute(const std::shared_ptr<const Route>& route) {
    // A later apply or clear has superseded this route: drawing it now would bring it back.
    if (!isCurrent(route->generation)) return;
    gms::MutablePath path(route->model.polyline);
    if (route->pathSmoothing) path = PathSmoother::smooth(path);

    std::weak_ptr<GMRouteRenderer> weak = weak_from_this();
    const bool animate = route->animate;
    // The progress animation needs the path after this; the line takes a copy only then.
    gms::MutablePath linePath = animate ? path : std::move(path);
    // Checked again on the main thread: a clear or apply that came after the check above has
    // already queued its own work there, and a line drawn after it would outlive it.
    platform::applyOnMain(map_.dispatcher(), weak,
                          [linePath = std::move(linePath), color = route->primaryColor, width = route->primaryWidth,
                           generation = route->generation](GMRouteRenderer& self) mutable {
                              if (self.isCurrent(generation)) self.drawRoutePolyline(std::move(linePath), color, width);
                          });

    {
        std::lock_guard guard(mutex_);
        stop(valueAnimator_);
    }
    if (animate) startAnimation(path, *route);

    platform::applyOnMain(map_.dispatcher(), weak, [route, generation = route->generation](GMRouteRenderer& self) {
        self.drawRouteMarkers(route, generation);
    });
}

void GMRouteRenderer::drawRoutePolyline(gms::MutablePath path, platform::Color color, float width) {
    if (polyline_) polyline_->setMap(nullptr);
    polyline_ = gms::Polyline::create(std::move(path));
    polyline_->setGeodesic(true);
    polyline_->setStrokeColor(color);
    polyline_->setStrokeWidth(width);
    polyline_->setMap(map_.lock());
    polyline_->setZIndex(kRouteLineZIndex);
}

void GMRouteRenderer::drawRouteMarkers(const std::shared_ptr<const Route>& route, std::uint64_t generation) {
    drawMarker(route->model.start, MarkerType::start, generation);
    drawMarker(route->model.end, MarkerType::end, generation);
    if (route->model.stops) {
        for (const auto& stop : *route->model.stops) drawMarker(stop, MarkerType::stop, generation);
    }
}

void GMRouteRenderer::drawMarker(const hv::HVViewModelPtr& model, MarkerType role, std::uint64_t generation) {
    if (!model) return;
    postToMain([self = shared_from_this(), model, role, generation] {
        const auto map = self->map_.lock();
        if (!map) return;
        auto view = ViewState::create(*model, map, false, false);
        view->update(*model);
        view->render();
        view->marker->setUserData(model->id);
        view->marker->setZIndex(role == MarkerType::start ? kRouteStartMarkerZIndex : kRouteEndAndStopMarkerZIndex);
        {
            std::lock_guard guard(self->mutex_);
            if (self->generation_ == generation) {
                self->views_.push_back(std::move(view));
                return;
            }
        }
        // A later apply or clear came first: this marker belongs to a route no longer drawn.
        view->remove();
    });
}

// --- clear ---

void GMRouteRenderer::clear() {
    {
        std::lock_guard guard(mutex_);
        stop(valueAnimator_);
        valueAnimator_.reset();
        ++generation_;
    }
    platform::applyOnMain(map_.dispatcher(), weak_from_this(), [](GMRouteRenderer& self) { self.removeFromMap(); });
}

void GMRouteRenderer::removeFromMap() {
    if (polyline_) polyline_->setMap(nullptr);
    if (animationPolyline_) animationPolyline_->setMap(nullptr);
    polyline_.reset();
    animationPolyline_.reset();
    std::vector<std::shared_ptr<ViewState>> old;
    {
        std::lock_guard guard(mutex_);
        old.swap(views_);
    }
    for (const auto& view : old) view->remove();
}

// --- the progress animation ---

void GMRouteRenderer::startAnimation(const gms::MutablePath& path, const Route& route) {
    auto animation =
        std::make_shared<const Animation>(Animation{RouteProgress(path.coordinates()), route.secondaryColor,
                                                    route.secondaryWidth, route.repeating, route.generation});
    const auto option = ValueAnimator::OptionBuilder()
                            .setYoyo(false)
                            .setRepeatCount(0)
                            .setDelay(0.1)
                            .setRepeatInfinitely(route.repeating)
                            .build();
    auto animator = ValueAnimator::animate(
        "val", 0.0, 1.0, route.duration, EaseLinear::easeInOut(),
        [weak = weak_from_this(), animation](const std::string&, ValueAnimatable value) {
            updateAnimation(weak, animation, value.value);
        },
        option);
    animator->setCallbackOnMainThread(false);
    {
        std::lock_guard guard(mutex_);
        if (generation_ != route.generation) {
            // A clear or apply came in while this was set up: it must not start.
            stop(animator);
            return;
        }
        valueAnimator_ = animator;
    }
    animator->resume();
}

void GMRouteRenderer::updateAnimation(const std::weak_ptr<GMRouteRenderer>& renderer,
                                      const std::shared_ptr<const Animation>& animation, double value) {
    const auto self = renderer.lock();
    if (!self || !self->queue_) return;
    // Hand the frame over and return: the frame thread steps every animator in the process, and
    // one renderer busy smoothing a long route must not hold all of them up.
    if (self->pendingFrame_.put({animation, value})) {
        self->postToQueue("a progress frame", [renderer] {
            if (const auto self = renderer.lock()) self->computeProgress();
        });
    }
}

void GMRouteRenderer::computeProgress() {
    if (auto frame = pendingFrame_.take()) animationPath(frame->animation, frame->value);
}

void GMRouteRenderer::animationPath(const std::shared_ptr<const Animation>& animation, double value) {
    // A pass that does not repeat ends on the value 1; its drawing step clears the route. That
    // frame is its animation's last, so no newer frame of the same animation can replace it.
    const bool lastFrame = !animation->repeating && value == 1.0;
    if (pendingPath_.put({animation, animation->route.pathAt(value), lastFrame})) {
        platform::applyOnMain(map_.dispatcher(), weak_from_this(), [](GMRouteRenderer& self) { self.drawProgress(); });
    }
}

void GMRouteRenderer::drawProgress() {
    if (auto frame = pendingPath_.take()) {
        drawAnimationPolyline(*frame->animation, std::move(frame->path), frame->lastFrame);
    }
}

void GMRouteRenderer::drawAnimationPolyline(const Animation& animation, gms::MutablePath path, bool lastFrame) {
    {
        std::lock_guard guard(mutex_);
        // A frame of a route that a later apply or clear has replaced changes nothing, whichever
        // reaches the main thread first: the generation moves on the caller's thread, before the
        // new route's drawing is even queued. The end below moves it under the same lock as this
        // check, so an apply on another thread comes either wholly before (and this frame is
        // dropped) or wholly after (and its route is drawn on a cleared map).
        if (generation_ != animation.generation || !valueAnimator_) return;
        if (lastFrame) {
            stop(valueAnimator_);
            valueAnimator_.reset();
            ++generation_;
        } else if (!valueAnimator_->isAnimating()) {
            return;
        }
    }
    if (lastFrame) {
        // At once rather than queued: a route applied from another thread meanwhile queues its
        // drawing behind this step, and must find the map cleared, not be cleared itself.
        removeFromMap();
        return;
    }
    if (animationPolyline_) {
        animationPolyline_->setPath(std::move(path));
        return;
    }
    animationPolyline_ = gms::Polyline::create(std::move(path));
    animationPolyline_->setStrokeColor(animation.color);
    animationPolyline_->setStrokeWidth(animation.width);
    animationPolyline_->setZIndex(kRouteLineZIndex);
    animationPolyline_->setMap(map_.lock());
}

// --- the camera fit ---

namespace {

std::optional<CameraView> readCameraView(const gms::MapViewRef& map) {
    return gms::callOnMain<std::optional<CameraView>>(
        map,
        [](const std::shared_ptr<gms::MapView>& live) -> std::optional<CameraView> {
            if (!live) return std::nullopt;
            return CameraView{live->camera(), live->projection().visibleRegion(), platform::mainScreenScale()};
        },
        std::nullopt);
}

// A bearing or an inset that is not finite would turn the whole answer to NaN; it counts as 0.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

float zoomToFitFor(const std::optional<CameraView>& view, std::span<const platform::Coordinate> points,
                   double givenBearing, platform::EdgeInsets givenPadding) {
    if (!view) return 0.0f;
    const double bearing = finiteOrZero(givenBearing);
    const platform::EdgeInsets padding{finiteOrZero(givenPadding.top), finiteOrZero(givenPadding.left),
                                       finiteOrZero(givenPadding.bottom), finiteOrZero(givenPadding.right)};
    const double w = GMRouteRenderer::lateralExtent(points, bearing);
    const double h = GMRouteRenderer::lateralExtent(points, bearing + 90.0);
    const auto& r = view->region;
    const double visW = gms::geometryDistance(gms::geometryInterpolate(r.farLeft, r.nearLeft, 0.5),
                                              gms::geometryInterpolate(r.farRight, r.nearRight, 0.5));
    const double rW = visW / w;
    const double visH = gms::geometryDistance(gms::geometryInterpolate(r.farLeft, r.farRight, 0.5),
                                              gms::geometryInterpolate(r.nearLeft, r.nearRight, 0.5));
    const double rH = visH / h;
    const double ratio = rH < rW ? rH : rW;
    const float z0 = view->camera.zoom + static_cast<float>(std::log2(ratio));
    const double mpp =
        std::cos(radians(view->camera.target.latitude)) * 156543.03392 / std::pow(2.0, z0) / view->screenScale;
    const double fh = h / (h + mpp * padding.top + mpp * padding.bottom);
    const double fw = w / (1.2 * w + mpp * padding.left + mpp * padding.right);
    return z0 + static_cast<float>(std::log2(fh < fw ? fh : fw));
}

}  // namespace

double GMRouteRenderer::lateralExtent(std::span<const platform::Coordinate> points, double heading) {
    // Points off the globe are left out, as the camera fit leaves them out: their distances and
    // headings are NaN, or measured the long way round, so that the answer would hang on how
    // far off such a point is.
    const auto first = std::find_if(points.begin(), points.end(), platform::isValid);
    if (first == points.end()) return 0.2;
    const double across = finiteOrZero(heading);
    gms::CoordinateBounds bounds(*first, *first);
    for (auto p = first; p != points.end(); ++p) {
        if (platform::isValid(*p)) bounds = bounds.including(*p);
    }
    const platform::Coordinate c = gms::geometryInterpolate(bounds.northEast(), bounds.southWest(), 0.5);
    double right = 0.0;
    double left = 0.0;
    for (auto p = first; p != points.end(); ++p) {
        if (!platform::isValid(*p)) continue;
        const double off = gms::geometryDistance(c, *p) * std::sin(radians(gms::geometryHeading(c, *p) - across));
        if (off > 0 && off > right) {
            right = off;
        } else {
            left = std::max(left, -off);
        }
    }
    return left + right + 0.2;
}

float GMRouteRenderer::zoomToFit(std::span<const platform::Coordinate> points, double bearing,
                                 platform::EdgeInsets padding) const {
    return zoomToFitFor(readCameraView(map_), points, bearing, padding);
}

void GMRouteRenderer::moveCamera(std::vector<platform::Coordinate> points, bool, std::int64_t, float tilt,
                                 hv::HVCameraViewFitMode fitMode, platform::EdgeInsets padding) {
    if (map_.expired() || points.size() < 2) return;
    const auto mode = static_cast<std::int32_t>(fitMode);
    if (mode < 0 || mode > 2) return;
    // A point off the globe has no place to frame, and its distances and headings are NaN.
    const auto given = points.size();
    if (const auto dropped = std::erase_if(points, [](platform::Coordinate p) { return !platform::isValid(p); })) {
        hv::HVLog::google().log(hv::HVLogLevel::warning,
                                "Route camera fit: " + std::to_string(dropped) + " of " + std::to_string(given) +
                                    " point(s) not finite or outside latitude ±90° / longitude ±180° are left out.");
    }
    if (points.size() < 2) return;
    // Measuring needs the camera, which is read on the main thread: the whole fit goes there
    // rather than blocking the caller.
    auto fit = [map = map_, points = std::move(points), mode, tilt, padding] {
        if (map.expired()) return;
        const hv::HVGeoBounds bounds(points);
        double bearing = 0.0;
        double viewingAngle = 0.0;
        if (mode != 1) {
            bearing = hv::HVGeometryUtils::bearingBetweenPoints(points.front(), mode == 0 ? points[1] : points.back());
            viewingAngle = tilt;
        }
        const auto view = readCameraView(map);
        const gms::CameraPosition camera{bounds.center(), zoomToFitFor(view, points, bearing, padding), bearing,
                                         viewingAngle};
        if (const char* bad = gms::nonFiniteValue(camera)) {
            hv::HVLog::google().log(hv::HVLogLevel::warning,
                                    std::string("Route camera fit ignored: its ") + bad + " is not finite.");
            return;
        }
        platform::applyOnMain(map.dispatcher(), map.weak(), [camera](gms::MapView& live) { live.animate(camera); });
    };
    if (platform::isMainThread()) {
        fit();
    } else {
        postToMain(std::move(fit));
    }
}

}  // namespace hvgm
