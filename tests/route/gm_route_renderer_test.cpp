#include "route/gm_route_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/hv_geo_bounds.hpp"
#include "platform/core/hv_geometry_utils.hpp"
#include "platform/graphics/image.hpp"
#include "platform/mapsdk/geometry_utils.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "render/view_state.hpp"
#include "route/easing.hpp"
#include "route/value_animator.hpp"
#include "tests/route/animator_fixture.hpp"
#include "tests/support/captured_log.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/view_model_builder.hpp"

namespace {

using hvgm::GMRouteRenderer;
using hvgm::ValueAnimator;
using platform::Coordinate;
using namespace std::chrono_literals;

constexpr auto kBound = 20s;

const platform::Color kPrimary{0.1, 0.2, 0.9, 1};
const platform::Color kSecondary{0.9, 0.3, 0.1, 1};

// Degrees of longitude for `metres` along the equator, by the core SDK's sphere.
double eastDegrees(double metres) { return metres / 6371009.0 * 180.0 / M_PI; }

hv::HVViewModelPtr markerModel(const std::string& id, Coordinate at) {
    return testing_support::iconMarkerModel(id, at);
}

const std::vector<Coordinate> kLine{{52.50, 13.40}, {52.51, 13.40}, {52.51, 13.42}, {52.52, 13.42}};

hv::RouteViewModelProducer fullRoute(const std::string& stopPrefix = "stop") {
    hv::RouteViewModelProducer r;
    r.polyline = kLine;
    r.start = markerModel("start_marker", kLine.front());
    r.end = markerModel("end_marker", kLine.back());
    r.stops = std::vector<hv::HVViewModelPtr>{markerModel(stopPrefix + "_1", kLine[1]),
                                              markerModel(stopPrefix + "_2", kLine[2])};
    return r;
}

std::string tagOf(const hvgm::ViewState& view) {
    const auto* tag = std::get_if<std::string>(&view.marker->userData());
    return tag ? *tag : "<no tag>";
}

// Keeps the pool's one thread busy until released: nothing on the renderer queue runs meanwhile.
class PoolHold {
  public:
    explicit PoolHold(platform::BackgroundPool& pool) {
        auto started = std::make_shared<std::promise<void>>();
        auto running = started->get_future();
        pool.post([started, released = released_.get_future().share()] {
            started->set_value();
            released.wait_for(kBound);
        });
        EXPECT_EQ(running.wait_for(kBound), std::future_status::ready);
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    void release() {
        if (held_) released_.set_value();
        held_ = false;
    }

  private:
    std::promise<void> released_;
    bool held_ = true;
};

// A map with its threads (one pool thread, so that the renderer queue's work runs in posting
// order with other pool work), a renderer on it, and animation frames run by hand on a clock the
// test sets: no frame thread runs unless a test turns manual frames off.
class RouteRendererTest : public ::testing::Test {
  protected:
    RouteRendererTest() {
        ValueAnimator::setManualFrames(true);
        ValueAnimator::setClock([now = now_] { return now->load(); });
    }
    ~RouteRendererTest() override {
        renderer.reset();
        ValueAnimator::disposeAll();
        ValueAnimator::setClock({});
        ValueAnimator::setManualFrames(false);
    }

    void apply(hv::RouteViewModelProducer model, bool animate = false, bool repeating = false, bool smoothing = false) {
        renderer->apply(std::move(model), animate, 1.0, repeating, kPrimary, kSecondary, 6.0f, 3.0f, smoothing);
    }
    // Pumps until the route drawing of the last apply has reached the main thread with
    // `markers` markers, then once more for anything it posted.
    void drawn(std::size_t markers) {
        const auto before = renderer->polyline();
        ASSERT_TRUE(f.pumpUntil([&] { return renderer->polyline() != before && renderer->views().size() == markers; }));
        f.main().pump();
    }
    // A repeating animation over the full route, its progress line drawn part of the way.
    void runningAnimation() {
        apply(fullRoute(), true, true);
        drawn(4);
        frameAt(0.2);
        frameAt(0.5);
        ASSERT_NE(renderer->animationPolyline(), nullptr);
    }
    // Runs a frame at `t` and draws what it gives.
    void frameAt(double t) {
        stepAt(t);
        settle();
        f.main().pump();
    }
    void stepAt(double t) {
        now_->store(t);
        ValueAnimator::stepFrame();
    }
    // Waits until the renderer queue has run what was posted to it: the pool's one thread runs
    // its work in posting order, so an item posted now runs after it.
    void settle() {
        auto ran = std::make_shared<std::promise<void>>();
        auto done = ran->get_future();
        f.dispatcher->background().post([ran] { ran->set_value(); });
        ASSERT_EQ(done.wait_for(kBound), std::future_status::ready);
    }
    std::size_t overlays(const char* kind) const {
        std::size_t n = 0;
        for (const auto& o : f.mapView->overlays()) n += std::string(o->kind()) == kind;
        return n;
    }

    testing_support::MapFixture f{1};
    std::shared_ptr<GMRouteRenderer> renderer = GMRouteRenderer::create(f.mapView);

  private:
    std::shared_ptr<std::atomic<double>> now_ = std::make_shared<std::atomic<double>>(0.0);
};

// --- the route line and its markers ---

struct MarkerCase {
    std::string name;
    bool start, end, stops;
    std::vector<std::pair<std::string, std::int32_t>> markers;  // tag and z-index, sorted by tag
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class RouteMarkers : public RouteRendererTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(RouteMarkers, DrawsOneLineAndAMarkerPerPresentViewModelWithItsTagAndZIndex) {
    auto model = fullRoute();
    if (!GetParam().start) model.start = nullptr;
    if (!GetParam().end) model.end = nullptr;
    if (!GetParam().stops) model.stops.reset();
    apply(model);
    drawn(GetParam().markers.size());

    const auto line = renderer->polyline();
    EXPECT_EQ(line->map(), f.mapView);
    EXPECT_EQ(line->zIndex(), 1300020);
    EXPECT_TRUE(line->geodesic());
    EXPECT_EQ(line->strokeColor(), kPrimary);
    EXPECT_EQ(line->strokeWidth(), 6.0);
    EXPECT_EQ(line->path()->coordinates(), kLine);

    std::vector<std::pair<std::string, std::int32_t>> seen;
    for (const auto& view : renderer->views()) {
        EXPECT_EQ(view->marker->map(), f.mapView);
        EXPECT_FALSE(view->is2dModelsEnabled);
        EXPECT_FALSE(view->isFloorPlanEnabled);
        seen.emplace_back(tagOf(*view), view->marker->zIndex());
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, GetParam().markers);
    EXPECT_EQ(overlays("marker"), GetParam().markers.size());
    EXPECT_EQ(overlays("polyline"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Models, RouteMarkers,
    ::testing::Values(
        MarkerCase{"all",
                   true,
                   true,
                   true,
                   {{"end_marker", 1300500}, {"start_marker", 1300100}, {"stop_1", 1300500}, {"stop_2", 1300500}}},
        MarkerCase{"noStops", true, true, false, {{"end_marker", 1300500}, {"start_marker", 1300100}}},
        MarkerCase{"noStart", false, true, true, {{"end_marker", 1300500}, {"stop_1", 1300500}, {"stop_2", 1300500}}}),
    [](const auto& info) { return info.param.name; });

// Catches a route line that does not wait for the renderer queue (with the pool held the queue
// cannot run, so nothing may be drawn yet) and a line drawn unrounded: each inner corner gives
// way to a fillet of five points within a metre of it, and the ends stay.
TEST_F(RouteRendererTest, SmoothingRoundsTheLineOnTheRendererQueue) {
    PoolHold hold(f.dispatcher->background());
    apply(fullRoute(), false, false, true);
    f.main().pump();
    EXPECT_EQ(renderer->polyline(), nullptr);
    hold.release();
    drawn(4);

    const auto path = renderer->polyline()->path()->coordinates();
    ASSERT_EQ(path.size(), 2u + 5u * 2u);
    EXPECT_EQ(path.front(), kLine.front());
    EXPECT_EQ(path.back(), kLine.back());
    for (std::size_t corner = 1; corner <= 2; ++corner) {
        for (std::size_t k = 0; k < 5; ++k) {
            const double off = hv::HVGeometryUtils::distance(hv::HVGeoPoint(kLine[corner]),
                                                             hv::HVGeoPoint(path[1 + 5 * (corner - 1) + k]));
            EXPECT_GT(off, 0.0) << "corner " << corner << ", point " << k;
            EXPECT_LE(off, 1.0 + 1e-6) << "corner " << corner << ", point " << k;
        }
    }
}

TEST_F(RouteRendererTest, ASecondApplyReplacesTheFirstRoutesLineAndMarkers) {
    apply(fullRoute("stopA"));
    drawn(4);
    const auto firstLine = renderer->polyline();
    const auto firstViews = renderer->views();

    auto second = fullRoute("stopB");
    second.polyline = {kLine[0], kLine[3]};
    apply(second);
    drawn(4);

    EXPECT_EQ(firstLine->map(), nullptr);
    for (const auto& view : firstViews) EXPECT_EQ(view->marker->map(), nullptr);
    EXPECT_EQ(renderer->polyline()->path()->count(), 2u);
    for (const auto& view : renderer->views()) EXPECT_NE(tagOf(*view).find("stopA"), 0u);
    EXPECT_EQ(overlays("marker"), 4u);
    EXPECT_EQ(overlays("polyline"), 1u);
}

TEST_F(RouteRendererTest, ApplyInQuickSuccessionLeavesOnlyTheLastRoutesMarkers) {
    // The first route's marker tasks may still be queued when the second apply empties views.
    apply(fullRoute("stopA"));
    apply(fullRoute("stopB"));
    ASSERT_TRUE(f.pumpUntil([&] { return renderer->views().size() == 4 && overlays("marker") == 4; }));
    f.main().pump();
    EXPECT_EQ(overlays("marker"), 4u);
    for (const auto& view : renderer->views()) EXPECT_NE(tagOf(*view).find("stopA"), 0u);
}

TEST_F(RouteRendererTest, ClearRemovesEverythingAndIsHarmlessWithNothingDrawn) {
    renderer->clear();
    f.main().pump();
    EXPECT_EQ(f.mapView->overlayCount(), 0u);

    runningAnimation();
    const auto animator = renderer->valueAnimator();
    renderer->clear();
    EXPECT_FALSE(animator->isAnimating());
    EXPECT_TRUE(animator->isDisposed());
    f.main().pump();
    EXPECT_EQ(f.mapView->overlayCount(), 0u);
    EXPECT_EQ(renderer->polyline(), nullptr);
    EXPECT_EQ(renderer->animationPolyline(), nullptr);
    EXPECT_TRUE(renderer->views().empty());
    EXPECT_EQ(renderer->valueAnimator(), nullptr);
}

TEST_F(RouteRendererTest, ARouteAppliedAfterTheMapViewIsGoneDrawsNoMarker) {
    f.mapView.reset();
    apply(fullRoute());
    ASSERT_TRUE(f.pumpUntil([&] { return renderer->polyline() != nullptr; }));
    f.main().pump();
    EXPECT_EQ(renderer->polyline()->map(), nullptr);
    EXPECT_TRUE(renderer->views().empty());
}

TEST_F(RouteRendererTest, MarkerDelegateIsStoredOnly) {
    struct Delegate : hv::HVRouteMarkerDelegate {
        void onRouteMarkerClickedWithTag(const std::string&) override { ADD_FAILURE() << "the renderer called it"; }
    };
    const auto delegate = std::make_shared<Delegate>();
    renderer->setRouteMarkerDelegate(delegate);
    apply(fullRoute());
    drawn(4);
    EXPECT_EQ(renderer->routeMarkerDelegate(), delegate);
}

// --- the progress animation ---

TEST_F(RouteRendererTest, ProgressLineFollowsTheFramesAndANonRepeatingEndClearsTheRoute) {
    const Coordinate a{0, 0};
    const Coordinate b{0, eastDegrees(100)};
    hv::RouteViewModelProducer model;
    model.polyline = {a, b};
    model.start = markerModel("start_marker", a);
    apply(model, true, false);
    drawn(1);
    ASSERT_NE(renderer->valueAnimator(), nullptr);
    EXPECT_FALSE(renderer->valueAnimator()->callbackOnMainThread());

    frameAt(0.0);
    frameAt(0.2);  // the delay is used up; nothing moves yet
    frameAt(0.7);  // half way
    const auto line = renderer->animationPolyline();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->zIndex(), 1300020);
    EXPECT_FALSE(line->geodesic());
    EXPECT_EQ(line->strokeColor(), kSecondary);
    EXPECT_EQ(line->strokeWidth(), 3.0);
    ASSERT_EQ(line->path()->count(), 2u);
    EXPECT_NEAR(hv::HVGeometryUtils::distance(hv::HVGeoPoint(a), hv::HVGeoPoint(line->path()->coordinate(1))), 50.0,
                0.1);

    frameAt(1.3);  // past the end: the last frame covers the route, then clears it
    EXPECT_EQ(f.mapView->overlayCount(), 0u);
    EXPECT_TRUE(renderer->views().empty());
    EXPECT_EQ(renderer->valueAnimator(), nullptr);
}

enum class Away { rendererQueue, mainThread };
struct AwayCase {
    const char* name;
    Away away;
};
void PrintTo(const AwayCase& c, std::ostream* os) { *os << c.name; }

class ProgressFramesWhileAway : public RouteRendererTest, public ::testing::WithParamInterface<AwayCase> {};

// Catches a frame that waits for a busy renderer queue (every other animator in the process
// waits with it), and progress frames that pile up, each with its partial path, behind a busy
// renderer queue or a main thread that is away, where the newest should replace the one waiting.
TEST_P(ProgressFramesWhileAway, KeepOnlyTheNewestAndNeverHoldTheFrame) {
    const Coordinate a{0, 0};
    const Coordinate b{0, eastDegrees(100)};
    hv::RouteViewModelProducer model;
    model.polyline = {a, b};
    apply(model, true, true);
    drawn(0);
    frameAt(0.0);
    frameAt(0.2);  // the delay is used up
    route_testing::Delivered other;
    auto unrelated = ValueAnimator::animate("other", 0, 1, 10.0, hvgm::EaseLinear::easeNone(), other.change());
    unrelated->setCallbackOnMainThread(false);
    unrelated->resume();

    std::optional<PoolHold> hold;
    if (GetParam().away == Away::rendererQueue) hold.emplace(f.dispatcher->background());
    for (const double t : {0.3, 0.5, 0.8}) {
        auto step = std::async(std::launch::async, [this, t] { stepAt(t); });
        if (step.wait_for(kBound) != std::future_status::ready) {
            hold.reset();  // lets the frame end, so that the test can
            FAIL() << "the frame at " << t << " waited for the renderer";
        }
        if (GetParam().away == Away::mainThread) settle();
    }
    EXPECT_EQ(other.events.size(), 3u) << "frames the unrelated animator got";
    hold.reset();
    settle();

    EXPECT_EQ(f.main().pump(), 1u) << "progress frames waiting for the main thread";
    const auto line = renderer->animationPolyline();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->path()->count(), 2u);
    EXPECT_NEAR(hv::HVGeometryUtils::distance(hv::HVGeoPoint(a), hv::HVGeoPoint(line->path()->coordinate(1))), 60.0,
                0.1);
}

INSTANTIATE_TEST_SUITE_P(Busy, ProgressFramesWhileAway,
                         ::testing::Values(AwayCase{"renderer_queue", Away::rendererQueue},
                                           AwayCase{"main_thread", Away::mainThread}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RouteRendererTest, ApplyStopsTheRunningAnimatorAndANewAnimationReusesTheProgressLine) {
    runningAnimation();
    const auto first = renderer->valueAnimator();
    const auto progress = renderer->animationPolyline();

    apply(fullRoute(), true, true);
    drawn(4);
    EXPECT_FALSE(first->isAnimating());
    EXPECT_TRUE(first->isDisposed());
    EXPECT_NE(renderer->valueAnimator(), first);
    frameAt(0.6);
    frameAt(1.0);
    EXPECT_EQ(renderer->animationPolyline(), progress);
    EXPECT_EQ(overlays("polyline"), 2u);
}

TEST_F(RouteRendererTest, ApplyWithoutAnimationKeepsTheStoppedAnimatorAndTheLastProgressLine) {
    runningAnimation();
    const auto first = renderer->valueAnimator();
    const auto progress = renderer->animationPolyline();
    const auto lastPath = progress->path();

    apply(fullRoute());
    drawn(4);
    frameAt(0.8);
    EXPECT_EQ(renderer->valueAnimator(), first);
    EXPECT_FALSE(first->isAnimating());
    EXPECT_EQ(progress->map(), f.mapView);
    EXPECT_EQ(progress->path(), lastPath);
    EXPECT_EQ(overlays("marker"), 4u);
}

enum class Then { applyStill, applyAnimated, clearThenApply };
struct ReplacedEndCase {
    const char* name;
    Away lastFrame;  // where the old animation's last frame waits when the new route comes
    Then then;
};
void PrintTo(const ReplacedEndCase& c, std::ostream* os) { *os << c.name; }

class ReplacedAnimationEnd : public RouteRendererTest, public ::testing::WithParamInterface<ReplacedEndCase> {};

// Catches the last frame of a replaced animation that does not repeat clearing the route that
// replaced it: the new route's line and markers then never appear. The pool is held until that
// frame has met the main thread, so that it comes there before the new route's drawing.
TEST_P(ReplacedAnimationEnd, ChangesNothingAndTheNewRouteIsDrawn) {
    const auto& c = GetParam();
    const Coordinate a{0, 0};
    hv::RouteViewModelProducer first;
    first.polyline = {a, {0, eastDegrees(100)}};
    first.start = markerModel("start_marker", a);
    apply(first, true, false);
    drawn(1);
    frameAt(0.0);
    frameAt(0.2);  // the delay is used up
    frameAt(0.7);
    const auto progress = renderer->animationPolyline();
    ASSERT_NE(progress, nullptr);
    const auto progressPath = progress->path();

    std::optional<PoolHold> hold;
    if (c.lastFrame == Away::mainThread) {
        stepAt(1.3);
        settle();
        hold.emplace(f.dispatcher->background());
    } else {
        hold.emplace(f.dispatcher->background());
        stepAt(1.3);
    }
    const Coordinate c0{0.001, 0};
    hv::RouteViewModelProducer second;
    second.polyline = {c0, {0.001, eastDegrees(200)}};
    second.start = markerModel("start_marker", c0);
    if (c.then == Then::clearThenApply) renderer->clear();
    apply(second, c.then == Then::applyAnimated, false);
    f.main().pump();
    hold.reset();

    ASSERT_TRUE(f.pumpUntil([&] {
        const auto line = renderer->polyline();
        return line && line->path()->coordinates() == second.polyline && renderer->views().size() == 1;
    })) << "the new route was not drawn";
    settle();
    f.main().pump();

    EXPECT_EQ(renderer->polyline()->map(), f.mapView);
    const auto views = renderer->views();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0]->marker->map(), f.mapView);
    EXPECT_EQ(views[0]->marker->position(), c0);
    EXPECT_EQ(overlays("marker"), 1u);
    if (c.then == Then::clearThenApply) {
        EXPECT_EQ(progress->map(), nullptr);
        EXPECT_EQ(overlays("polyline"), 1u);
    } else {
        // Left at its last path until a new animation's frames or a clear take it over.
        EXPECT_EQ(progress->map(), f.mapView);
        EXPECT_EQ(progress->path(), progressPath);
        EXPECT_EQ(overlays("polyline"), 2u);
    }
    if (c.then == Then::applyAnimated) {
        ASSERT_NE(renderer->valueAnimator(), nullptr);
        EXPECT_TRUE(renderer->valueAnimator()->isAnimating());
    }
}

INSTANTIATE_TEST_SUITE_P(
    LastFrame, ReplacedAnimationEnd,
    ::testing::Values(ReplacedEndCase{"onMainThenStillRoute", Away::mainThread, Then::applyStill},
                      ReplacedEndCase{"onMainThenAnimatedRoute", Away::mainThread, Then::applyAnimated},
                      ReplacedEndCase{"onMainThenClearAndRoute", Away::mainThread, Then::clearThenApply},
                      ReplacedEndCase{"onRendererQueueThenStillRoute", Away::rendererQueue, Then::applyStill},
                      ReplacedEndCase{"onRendererQueueThenAnimatedRoute", Away::rendererQueue, Then::applyAnimated},
                      ReplacedEndCase{"onRendererQueueThenClearAndRoute", Away::rendererQueue, Then::clearThenApply}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RouteRendererTest, DroppingTheRendererStopsItsAnimation) {
    apply(fullRoute(), true, true);
    drawn(4);
    const std::weak_ptr<ValueAnimator> animator = renderer->valueAnimator();
    // Work the renderer queue has just run may let go of its last hold a moment later.
    const std::weak_ptr<GMRouteRenderer> gone = renderer;
    renderer.reset();
    ASSERT_TRUE(f.pumpUntil([&] { return gone.expired(); }));
    frameAt(0.2);
    EXPECT_TRUE(animator.expired());
    EXPECT_EQ(ValueAnimator::count(), 0u);
}

// Applies and clears from other threads race a repeating animation whose frames run on the
// real frame thread; everything must end, with no deadlock, no frame left running, and the
// route cleared.
TEST_F(RouteRendererTest, AppliesAndClearsRacingARunningAnimationNeverDeadlock) {
    ValueAnimator::setClock({});
    ValueAnimator::setManualFrames(false);
    apply(fullRoute(), true, true);
    drawn(4);

    std::atomic<int> finished{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                if ((i + t) % 3 == 0) {
                    renderer->clear();
                } else {
                    renderer->apply(fullRoute(), true, 0.05, true, kPrimary, kSecondary, 4, 2, i % 2 == 0);
                }
            }
            finished.fetch_add(1);
        });
    }
    ASSERT_TRUE(f.pumpUntil([&] { return finished.load() == 3; }, 30s));
    for (auto& c : callers) c.join();
    renderer->clear();
    ASSERT_TRUE(f.pumpUntil([&] { return ValueAnimator::count() == 0 && f.mapView->overlayCount() == 0; }, 30s));
    f.main().pump();
    EXPECT_EQ(f.mapView->overlayCount(), 0u);
    EXPECT_TRUE(renderer->views().empty());
}

// --- the camera fit ---

struct FitCase {
    std::string name;
    hv::HVCameraViewFitMode mode;
    std::vector<Coordinate> points;
    bool moves;
    double bearing;  // expected, when it moves
    double viewingAngle;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

const Coordinate kP0{52.50, 13.40};
const Coordinate kP1{52.51, 13.40};  // north of kP0
const Coordinate kP2{52.50, 13.43};  // east of kP0

class CameraFit : public RouteRendererTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(CameraFit, TurnsTheCameraAsTheFitModeSays) {
    const auto& c = GetParam();
    const auto before = f.mapView->animationCount();
    renderer->moveCamera(c.points, false, 0, 45.0f, c.mode, {});
    f.main().pump();
    if (!c.moves) {
        EXPECT_EQ(f.mapView->animationCount(), before);
        return;
    }
    ASSERT_EQ(f.mapView->animationCount(), before + 1);
    const auto camera = std::get<gms::CameraPosition>(f.mapView->lastAnimation()->to);
    EXPECT_NEAR(camera.bearing, c.bearing, 1e-6);
    EXPECT_EQ(camera.viewingAngle, c.viewingAngle);
    EXPECT_EQ(camera.target, hv::HVGeoBounds(c.points).center());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CameraFit,
    ::testing::Values(FitCase{"firstStepTakesTheFirstLeg",
                              hv::HVCameraViewFitMode::firstStep,
                              {kP0, kP1, kP2},
                              true,
                              hv::HVGeometryUtils::bearingBetweenPoints(kP0, kP1),
                              45.0},
                      FitCase{"startToEndTakesTheLastPoint",
                              hv::HVCameraViewFitMode::startToEnd,
                              {kP0, kP1, kP2},
                              true,
                              hv::HVGeometryUtils::bearingBetweenPoints(kP0, kP2),
                              45.0},
                      FitCase{"northUpIgnoresTilt", hv::HVCameraViewFitMode::northUp, {kP0, kP1, kP2}, true, 0.0, 0.0},
                      FitCase{"noChange", hv::HVCameraViewFitMode::noChange, {kP0, kP1, kP2}, false, 0, 0},
                      FitCase{"unknownRawValue", static_cast<hv::HVCameraViewFitMode>(7), {kP0, kP1}, false, 0, 0},
                      FitCase{"onePoint", hv::HVCameraViewFitMode::northUp, {kP0}, false, 0, 0},
                      FitCase{"noPoints", hv::HVCameraViewFitMode::northUp, {}, false, 0, 0}),
    [](const auto& info) { return info.param.name; });

// Points a server or a caller may hand over that lie on no place of the globe.
struct BadFitCase {
    std::string name;
    hv::HVCameraViewFitMode mode;
    std::vector<Coordinate> points;
    float tilt;
    std::vector<Coordinate> kept;  // the points the camera frames; fewer than two: no camera change
    std::string logged;            // what the call's one log line says
};
void PrintTo(const BadFitCase& c, std::ostream* os) { *os << c.name; }

class CameraFitWithBadInput : public RouteRendererTest, public ::testing::WithParamInterface<BadFitCase> {};

// Catches a main thread that never comes back from a far longitude, a camera left at NaN or
// infinity (the projection then answers NaN for every point), and a silent or repeated log.
TEST_P(CameraFitWithBadInput, FramesTheGoodPointsOrStaysAndLogsOnce) {
    const auto& c = GetParam();
    const auto before = f.mapView->camera();
    // What the good points alone give, measured from the camera before the move.
    double bearing = 0.0;
    float zoom = 0.0f;
    if (c.kept.size() >= 2) {
        const Coordinate towards = c.mode == hv::HVCameraViewFitMode::firstStep ? c.kept[1] : c.kept.back();
        bearing = hv::HVGeometryUtils::bearingBetweenPoints(c.kept[0], towards);
        zoom = std::clamp(renderer->zoomToFit(c.kept, bearing, {}), 1.0f, 21.0f);
    }
    testing_support::CapturedLog log;
    renderer->moveCamera(c.points, false, 0, c.tilt, c.mode, {});
    f.main().pump();

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    if (c.kept.size() < 2) {
        EXPECT_EQ(f.mapView->animationCount(), 0u);
        EXPECT_EQ(f.mapView->camera(), before);
        return;
    }
    ASSERT_EQ(f.mapView->animationCount(), 1u);
    const auto camera = f.mapView->camera();
    EXPECT_EQ(camera.target, hv::HVGeoBounds(c.kept).center());
    EXPECT_EQ(camera.zoom, zoom);
    EXPECT_EQ(camera.bearing, bearing);
    EXPECT_EQ(camera.viewingAngle, c.tilt);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(
    RouteRenderer, CameraFitWithBadInput,
    ::testing::Values(
        BadFitCase{"infiniteLongitude",
                   hv::HVCameraViewFitMode::startToEnd,
                   {kP0, {52.5, kInf}, kP2},
                   30.0f,
                   {kP0, kP2},
                   "1 of 3 point(s)"},
        BadFitCase{"longitudeFromAHostileReply",
                   hv::HVCameraViewFitMode::firstStep,
                   {kP0, {52.505, 1e300}, kP1, kP2},
                   30.0f,
                   {kP0, kP1, kP2},
                   "1 of 4 point(s)"},
        BadFitCase{"notANumberAndOffTheGlobe",
                   hv::HVCameraViewFitMode::startToEnd,
                   {{kNaN, 13.4}, kP0, {90.5, 13.4}, kP1, {52.5, -180.5}, kP2, {52.5, kNaN}},
                   10.0f,
                   {kP0, kP1, kP2},
                   "4 of 7 point(s)"},
        BadFitCase{"oneLeft", hv::HVCameraViewFitMode::startToEnd, {kP0, {-kInf, 13.4}}, 0.0f, {kP0}, "1 of 2"},
        BadFitCase{"noneLeft", hv::HVCameraViewFitMode::startToEnd, {{kInf, 0}, {kNaN, kNaN}}, 0.0f, {}, "2 of 2"},
        BadFitCase{"tiltNotANumber",
                   hv::HVCameraViewFitMode::firstStep,
                   {kP0, kP1},
                   std::nanf(""),
                   {},
                   "viewing angle is not finite"},
        BadFitCase{"tiltInfinite",
                   hv::HVCameraViewFitMode::startToEnd,
                   {kP0, kP2},
                   std::numeric_limits<float>::infinity(),
                   {},
                   "viewing angle is not finite"}),
    [](const auto& info) { return info.param.name; });

// North up takes no tilt, so a tilt that is not a number changes nothing there.
TEST_F(RouteRendererTest, NorthUpFitPaysNoHeedToATiltThatIsNotANumber) {
    testing_support::CapturedLog log;
    renderer->moveCamera({kP0, kP2}, false, 0, std::nanf(""), hv::HVCameraViewFitMode::northUp, {});
    f.main().pump();
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(f.mapView->animationCount(), 1u);
    EXPECT_EQ(f.mapView->camera().viewingAngle, 0.0);
}

struct LeftOutPointCase {
    std::string name;
    Coordinate point;
    std::size_t at;  // where it stands among the points
};
void PrintTo(const LeftOutPointCase& c, std::ostream* os) { *os << c.name; }

class PointFitsLeaveOut : public RouteRendererTest, public ::testing::WithParamInterface<LeftOutPointCase> {};

// Catches a fit that measures a point the camera fit leaves out: a longitude that went round the
// globe is measured the long way (millions of metres across, a zoom near 1), and one that is not
// finite may turn the bounds' centre to NaN. Each fit must give the answer of the other points.
TEST_P(PointFitsLeaveOut, APointOffTheGlobeWhateverItHolds) {
    const std::vector<Coordinate> kept{{52.5, 13.4}, {52.7, 13.5}};
    std::vector<Coordinate> points = kept;
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(GetParam().at), GetParam().point);
    for (const double heading : {0.0, 37.0, 90.0}) {
        SCOPED_TRACE(heading);
        EXPECT_EQ(GMRouteRenderer::lateralExtent(points, heading), GMRouteRenderer::lateralExtent(kept, heading));
        EXPECT_EQ(renderer->zoomToFit(points, heading, {10, 20, 30, 40}),
                  renderer->zoomToFit(kept, heading, {10, 20, 30, 40}));
    }
}

INSTANTIATE_TEST_SUITE_P(RouteRenderer, PointFitsLeaveOut,
                         ::testing::Values(LeftOutPointCase{"longitudeNotANumber", {52.6, kNaN}, 1},
                                           LeftOutPointCase{"infiniteLongitude", {52.6, kInf}, 1},
                                           LeftOutPointCase{"minusInfiniteLongitude", {52.6, -kInf}, 1},
                                           LeftOutPointCase{"longitudeJustPastTheEdge", {52.6, 180.5}, 1},
                                           LeftOutPointCase{"longitudeOnceRound", {52.6, 540.0}, 1},
                                           LeftOutPointCase{"longitudeFromAHostileReply", {52.6, 1e300}, 1},
                                           LeftOutPointCase{"farWestLongitude", {52.6, -1e300}, 1},
                                           LeftOutPointCase{"latitudePastThePole", {90.5, 13.45}, 1},
                                           LeftOutPointCase{"farLatitude", {-1e308, 13.45}, 1},
                                           LeftOutPointCase{"latitudeNotANumberFirst", {kNaN, 13.45}, 0},
                                           LeftOutPointCase{"longitudeOnceRoundFirst", {52.6, 540.0}, 0},
                                           LeftOutPointCase{"infiniteLatitudeLast", {kInf, 13.45}, 2}),
                         [](const auto& info) { return info.param.name; });

struct NonFiniteFitInputCase {
    std::string name;
    double bearing;
    platform::EdgeInsets padding;
    double asBearing;  // what the fit must take them for
    platform::EdgeInsets asPadding;
};
void PrintTo(const NonFiniteFitInputCase& c, std::ostream* os) { *os << c.name; }

class ZoomToFitTakesAsZero : public RouteRendererTest, public ::testing::WithParamInterface<NonFiniteFitInputCase> {};

// Catches a zoom of NaN from a bearing or an inset that is not finite.
TEST_P(ZoomToFitTakesAsZero, ABearingOrPaddingThatIsNotFinite) {
    const auto& c = GetParam();
    const std::vector<Coordinate> points{kP0, kP1, kP2};
    const float zoom = renderer->zoomToFit(points, c.bearing, c.padding);
    EXPECT_TRUE(std::isfinite(zoom));
    EXPECT_EQ(zoom, renderer->zoomToFit(points, c.asBearing, c.asPadding));
}

INSTANTIATE_TEST_SUITE_P(
    RouteRenderer, ZoomToFitTakesAsZero,
    ::testing::Values(NonFiniteFitInputCase{"allNotANumber", kNaN, {kNaN, kNaN, kNaN, kNaN}, 0.0, {}},
                      NonFiniteFitInputCase{"infiniteBearing", kInf, {10, 20, 30, 40}, 0.0, {10, 20, 30, 40}},
                      NonFiniteFitInputCase{"someInsets", 30.0, {kInf, 20, -kInf, kNaN}, 30.0, {0, 20, 0, 0}}),
    [](const auto& info) { return info.param.name; });

// Catches a camera fit that a padding of NaN turns into a zoom of NaN, which is then refused.
TEST_F(RouteRendererTest, CameraFitTakesPaddingThatIsNotFiniteAsNone) {
    const gms::CameraPosition before{{52.0, 13.0}, 10.0f, 0.0, 0.0};
    f.mapView->setCamera(before);
    renderer->moveCamera({kP0, kP1, kP2}, false, 0, 20.0f, hv::HVCameraViewFitMode::startToEnd, {});
    f.main().pump();
    const auto unpadded = f.mapView->camera();
    f.mapView->setCamera(before);

    testing_support::CapturedLog log;
    renderer->moveCamera({kP0, kP1, kP2}, false, 0, 20.0f, hv::HVCameraViewFitMode::startToEnd,
                         {kNaN, kInf, kNaN, -kInf});
    f.main().pump();
    EXPECT_EQ(f.mapView->animationCount(), 2u);
    EXPECT_EQ(f.mapView->camera(), unpadded);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(RouteRendererTest, ZoomToFitLeavesRoomForPaddingAndTheMarginAcross) {
    const std::vector<Coordinate> points{kP0, kP1};
    const float bare = renderer->zoomToFit(points, 0, {});
    const float padded = renderer->zoomToFit(points, 0, {100, 0, 100, 0});
    EXPECT_LT(padded, bare);
    // With no padding the across extent's 20 % margin decides: log2(1/1.2) below the fill zoom.
    const double w = GMRouteRenderer::lateralExtent(points, 0);
    const double h = GMRouteRenderer::lateralExtent(points, 90);
    EXPECT_NEAR(w, 0.2, 1e-6);  // a north-south line has no width across north
    EXPECT_NEAR(h, hv::HVGeometryUtils::distance(hv::HVGeoPoint(kP0), hv::HVGeoPoint(kP1)) + 0.2, 0.5);
    const auto region = f.mapView->projection().visibleRegion();
    const double visH = gms::geometryDistance(gms::geometryInterpolate(region.farLeft, region.farRight, 0.5),
                                              gms::geometryInterpolate(region.nearLeft, region.nearRight, 0.5));
    const double visW = gms::geometryDistance(gms::geometryInterpolate(region.farLeft, region.nearLeft, 0.5),
                                              gms::geometryInterpolate(region.farRight, region.nearRight, 0.5));
    const float z0 = f.mapView->camera().zoom + static_cast<float>(std::log2(std::min(visH / h, visW / w)));
    EXPECT_NEAR(bare, z0 + std::log2(1 / 1.2), 1e-3);
}

TEST_F(RouteRendererTest, IdenticalPointsGiveTinyExtentsAndAFiniteHighZoom) {
    const std::vector<Coordinate> points{kP0, kP0};
    EXPECT_DOUBLE_EQ(GMRouteRenderer::lateralExtent(points, 30), 0.2);
    EXPECT_DOUBLE_EQ(GMRouteRenderer::lateralExtent(points, 120), 0.2);
    const float zoom = renderer->zoomToFit(points, 0, {10, 10, 10, 10});
    EXPECT_TRUE(std::isfinite(zoom));
    EXPECT_GT(zoom, 21.0f);
}

TEST_F(RouteRendererTest, CameraFitFromAnotherThreadReadsTheCameraOnTheMainThread) {
    std::thread caller([&] { renderer->moveCamera({kP0, kP2}, true, 500, 0, hv::HVCameraViewFitMode::northUp, {}); });
    caller.join();
    ASSERT_TRUE(f.pumpUntil([&] { return f.mapView->animationCount() == 1; }));
}

TEST_F(RouteRendererTest, ZoomToFitIsZeroOnceTheMapViewIsGone) {
    f.mapView.reset();
    EXPECT_EQ(renderer->zoomToFit(std::vector<Coordinate>{kP0, kP1}, 0, {}), 0.0f);
}

}  // namespace
