// The route renderer: one apply of a route until its line and markers are on the map, and one
// progress-animation frame (the path computed on the renderer queue, then drawn on the main
// thread), on routes of growing length; and the frame interval of an animator that has nothing
// to do with routes while a renderer smooths a long one.
//
// Real time is the whole step as the application sees it. `main_us` is the main thread's CPU
// time per step, measured around the main queue's work only: it is what the step takes from
// the thread that draws the map, and should not grow with work the renderer queue can do.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <cairo.h>

#include "platform/core/hv_view_model.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/graphics/image.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "route/gm_route_renderer.hpp"
#include "route/path_smoother.hpp"
#include "route/route_progress.hpp"
#include "route/value_animator.hpp"
#include "tests/support/view_model_builder.hpp"

namespace {

using hvgm::GMRouteRenderer;
using hvgm::ValueAnimator;
using namespace std::chrono_literals;

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

hv::HVViewModelPtr marker(const std::string& id, platform::Coordinate at) {
    return testing_support::iconMarkerModel(id, at);
}

// A walk of `points` vertices about 5 m apart, turning every tenth vertex, with start, end
// and two stops.
hv::RouteViewModelProducer route(std::size_t points) {
    hv::RouteViewModelProducer r;
    r.polyline.reserve(points);
    double lat = 52.5, lng = 13.4;
    for (std::size_t i = 0; i < points; ++i) {
        r.polyline.push_back({lat, lng});
        if ((i / 10) % 2 == 0) {
            lat += 0.000045;
        } else {
            lng += 0.000074;
        }
    }
    r.start = marker("start_marker", r.polyline.front());
    r.end = marker("end_marker", r.polyline.back());
    r.stops = std::vector<hv::HVViewModelPtr>{marker("stop_1", r.polyline[points / 3]),
                                              marker("stop_2", r.polyline[2 * points / 3])};
    return r;
}

// Pumps the main queue until `done`, adding the main thread's CPU time spent running its work.
template <class F>
bool pumpUntil(platform::MainQueue& main, F done, double& mainSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        const double before = threadCpuSeconds();
        const std::size_t ran = main.pump();
        // Empty pumps while the renderer queue works are this loop's own cost, not the step's.
        if (ran == 0) {
            std::this_thread::yield();
        } else {
            mainSeconds += threadCpuSeconds() - before;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
}

void RouteApply(benchmark::State& state) {
    const auto points = static_cast<std::size_t>(state.range(0));
    const bool smoothed = state.range(1) != 0;
    auto dispatcher = std::make_shared<platform::Dispatcher>(4);
    auto map = gms::MapView::create(dispatcher);
    auto renderer = GMRouteRenderer::create(map);
    const auto model = route(points);
    double mainSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = model;
        const auto before = renderer->polyline();
        state.ResumeTiming();
        const double t0 = threadCpuSeconds();
        renderer->apply(std::move(copy), false, 1.0, false, {0, 0, 1, 1}, {1, 0, 0, 1}, 6, 3, smoothed);
        mainSeconds += threadCpuSeconds() - t0;
        if (!pumpUntil(
                dispatcher->main(), [&] { return renderer->polyline() != before && renderer->views().size() == 4; },
                mainSeconds)) {
            state.SkipWithError("the route was not drawn");
            break;
        }
    }
    state.counters["main_us"] = benchmark::Counter(mainSeconds * 1e6 / static_cast<double>(state.iterations()));
    renderer->clear();
    dispatcher->main().pump();
    dispatcher->shutdown();
}
BENCHMARK(RouteApply)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"points", "smoothed"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void AnimationFrame(benchmark::State& state) {
    const auto points = static_cast<std::size_t>(state.range(0));
    const bool smoothed = state.range(1) != 0;
    constexpr double kDuration = 1000.0;
    ValueAnimator::setManualFrames(true);
    auto now = std::make_shared<std::atomic<double>>(0.0);
    ValueAnimator::setClock([now] { return now->load(); });
    auto dispatcher = std::make_shared<platform::Dispatcher>(4);
    auto map = gms::MapView::create(dispatcher);
    auto renderer = GMRouteRenderer::create(map);
    renderer->apply(route(points), true, kDuration, true, {0, 0, 1, 1}, {1, 0, 0, 1}, 6, 3, smoothed);
    double ignored = 0;
    if (!pumpUntil(
            dispatcher->main(), [&] { return renderer->valueAnimator() && renderer->views().size() == 4; }, ignored)) {
        state.SkipWithError("the route was not drawn");
    }
    now->store(0.2);  // uses the delay up
    ValueAnimator::stepFrame();
    // Where the progress line ends; each frame below moves it.
    const auto progressEnd = [&renderer] {
        const auto line = renderer->animationPolyline();
        if (!line || !line->path() || line->path()->count() == 0) return platform::Coordinate{};
        return line->path()->coordinate(line->path()->count() - 1);
    };
    double mainSeconds = 0;
    std::size_t frame = 0;
    for (auto _ : state) {
        // Fractions from 5 % to 95 %, so the path's length varies as in a running animation.
        const double fraction = 0.05 + 0.9 * static_cast<double>(frame++ % 19) / 18.0;
        now->store(0.2 + fraction * kDuration);
        const auto before = progressEnd();
        ValueAnimator::stepFrame();
        // The frame's path is computed on the renderer queue, then drawn on the main thread.
        if (!pumpUntil(
                dispatcher->main(), [&] { return progressEnd() != before; }, mainSeconds)) {
            state.SkipWithError("the frame was not drawn");
            break;
        }
    }
    state.counters["main_us"] = benchmark::Counter(mainSeconds * 1e6 / static_cast<double>(state.iterations()));
    renderer->clear();
    dispatcher->main().pump();
    ValueAnimator::disposeAll();
    ValueAnimator::setClock({});
    ValueAnimator::setManualFrames(false);
    dispatcher->shutdown();
}
BENCHMARK(AnimationFrame)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"points", "smoothed"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The gaps between one animator's frames, as its callback on the frame thread sees them.
class FrameGaps {
  public:
    void frame() {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard guard(mutex_);
        if (seen_) gaps_.push_back(std::chrono::duration<double>(now - last_).count());
        last_ = now;
        seen_ = true;
    }
    // The gaps so far, leaving none; the next gap still runs from the last frame.
    std::vector<double> take() {
        std::lock_guard guard(mutex_);
        return std::exchange(gaps_, {});
    }
    bool framedAfter(std::chrono::steady_clock::time_point t) {
        std::lock_guard guard(mutex_);
        return seen_ && last_ > t;
    }

  private:
    std::mutex mutex_;
    std::vector<double> gaps_;
    std::chrono::steady_clock::time_point last_;
    bool seen_ = false;
};

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double largest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// An animator with nothing to do with routes, on the real frame thread, first alone for 3 s
// (idle), then while a renderer whose progress animation is running applies a long route with
// smoothing (busy): the frame thread keeps handing that renderer progress frames all through the
// smoothing. `x_idle` is the busy mean interval over the idle one, `x_idle_max` the longest busy
// gap over the idle mean; both from the same run.
void FrameIntervalWhileSmoothing(benchmark::State& state) {
    const auto points = static_cast<std::size_t>(state.range(0));
    auto dispatcher = std::make_shared<platform::Dispatcher>(4);
    auto& main = dispatcher->main();
    auto map = gms::MapView::create(dispatcher);
    auto renderer = GMRouteRenderer::create(map);
    auto gaps = std::make_shared<FrameGaps>();
    auto unrelated = ValueAnimator::animate("unrelated", 0, 1, 1e9,
                                            [gaps](const std::string&, hvgm::ValueAnimatable) { gaps->frame(); });
    unrelated->setCallbackOnMainThread(false);
    unrelated->resume();
    // Pumps the main queue as an application would, sleeping briefly when it is empty.
    const auto pumpWhile = [&main](auto busy) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (busy()) {
            if (main.pump() == 0) std::this_thread::sleep_for(1ms);
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        return true;
    };

    gaps->take();
    const auto idleEnd = std::chrono::steady_clock::now() + 3s;
    pumpWhile([&] { return std::chrono::steady_clock::now() < idleEnd; });
    const std::vector<double> idle = gaps->take();

    const auto shortRoute = route(1000);
    const auto longRoute = route(points);
    std::vector<double> busy;
    for (auto _ : state) {
        state.PauseTiming();
        renderer->apply(shortRoute, true, 2.0, true, {0, 0, 1, 1}, {1, 0, 0, 1}, 6, 3, false);
        const auto shortLine = renderer->polyline();
        bool ok = pumpWhile([&] { return renderer->polyline() == shortLine || renderer->views().size() != 4; });
        // The progress animation is under way once its delay has passed.
        const auto running = std::chrono::steady_clock::now() + 300ms;
        ok = ok && pumpWhile([&] { return std::chrono::steady_clock::now() < running; });
        auto copy = longRoute;
        const auto before = renderer->polyline();
        gaps->take();
        state.ResumeTiming();
        renderer->apply(std::move(copy), true, 2.0, true, {0, 0, 1, 1}, {1, 0, 0, 1}, 6, 3, true);
        ok = ok && pumpWhile([&] { return renderer->polyline() == before || renderer->views().size() != 4; });
        state.PauseTiming();
        // The gap under way when the route is drawn counts too: it ends at the next frame.
        const auto drawnAt = std::chrono::steady_clock::now();
        ok = ok && pumpWhile([&] { return !gaps->framedAfter(drawnAt); });
        const auto seen = gaps->take();
        busy.insert(busy.end(), seen.begin(), seen.end());
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the route was not drawn");
            break;
        }
    }
    state.counters["idle_ms"] = mean(idle) * 1e3;
    state.counters["idle_max_ms"] = largest(idle) * 1e3;
    state.counters["busy_ms"] = mean(busy) * 1e3;
    state.counters["busy_max_ms"] = largest(busy) * 1e3;
    state.counters["x_idle"] = mean(busy) / mean(idle);
    state.counters["x_idle_max"] = largest(busy) / mean(idle);
    renderer->clear();
    unrelated->dispose();
    pumpWhile([] { return ValueAnimator::count() != 0; });
    renderer.reset();
    dispatcher->shutdown();
}
BENCHMARK(FrameIntervalWhileSmoothing)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The renderer queue's share of a frame alone: the partial path at a fraction.
void ProgressPath(benchmark::State& state) {
    const auto points = static_cast<std::size_t>(state.range(0));
    gms::MutablePath path(route(points).polyline);
    if (state.range(1) != 0) path = hvgm::PathSmoother::smooth(path);
    const hvgm::RouteProgress progress(path.coordinates());
    std::size_t frame = 0;
    for (auto _ : state) {
        const double fraction = 0.05 + 0.9 * static_cast<double>(frame++ % 19) / 18.0;
        benchmark::DoNotOptimize(progress.pathAt(fraction));
    }
    state.counters["path_points"] = static_cast<double>(path.count());
}
BENCHMARK(ProgressPath)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"points", "smoothed"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
