// One frame of the value animator over many registered animators against a bare loop that
// computes the same eased values through the same curve, frames whose values go through the
// main queue while the main thread is away, the making of an animator of many property names,
// and the path smoother's cost per point.
//
// Frames are run by hand (no frame thread, no sleep) on wall-clock time, as an application's
// frame would read it; each animator animates three properties with its change callback on the
// stepping thread, doing nothing. The `x_bare` counter is the frame's time over the bare loop's,
// both measured in the same run.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/base/coordinate.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/geometry_utils.hpp"
#include "route/path_smoother.hpp"
#include "route/value_animator.hpp"

namespace {

using hvgm::ValueAnimator;

constexpr double kDuration = 1e9;  // every frame lands inside the first leg

struct Tracks {
    std::vector<double> start;            // per animator
    std::vector<double> initial, change;  // per property, three per animator
};

Tracks makeTracks(std::size_t animators) {
    Tracks t;
    for (std::size_t i = 0; i < animators; ++i) {
        t.start.push_back(0.0);
        for (int k = 0; k < 3; ++k) {
            t.initial.push_back(static_cast<double>(i + k));
            t.change.push_back(static_cast<double>(k + 1));
        }
    }
    return t;
}

double wallNow() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// The same values, computed straight: per animator its elapsed time, per property the curve.
double bareFrame(const Tracks& t, const hvgm::EasingCurve& curve, double now) {
    double sum = 0;
    for (std::size_t i = 0; i < t.start.size(); ++i) {
        const double elapsed = now - t.start[i];
        for (std::size_t k = 3 * i; k < 3 * i + 3; ++k) sum += curve(elapsed, t.initial[k], t.change[k], kDuration);
    }
    return sum;
}

void AnimatorFrame(benchmark::State& state) {
    const auto animators = static_cast<std::size_t>(state.range(0));
    ValueAnimator::setManualFrames(true);
    Tracks tracks = makeTracks(animators);
    const double now = wallNow();
    for (std::size_t i = 0; i < animators; ++i) {
        tracks.start[i] = now;
        auto a = ValueAnimator::animate(
            {"x", "y", "z"}, {tracks.initial[3 * i], tracks.initial[3 * i + 1], tracks.initial[3 * i + 2]},
            {tracks.initial[3 * i] + 1, tracks.initial[3 * i + 1] + 2, tracks.initial[3 * i + 2] + 3}, kDuration, {},
            [](const std::string&, hvgm::ValueAnimatable) {});
        a->setCallbackOnMainThread(false);
        a->resume();
    }
    ValueAnimator::stepFrame();  // the first running frame

    for (auto _ : state) ValueAnimator::stepFrame();

    // The bare loop, timed here so that its figure comes from the same run and the same heap.
    const hvgm::EasingCurve curve = hvgm::EaseSine::easeInOut();
    const auto repeat = std::max<std::int64_t>(state.iterations(), 10);
    // Thread CPU time, so that other work on the machine does not tilt the ratio.
    auto cpuNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    auto timeIt = [&](auto&& body) {
        const double begin = cpuNow();
        for (std::int64_t r = 0; r < repeat; ++r) body();
        return (cpuNow() - begin) / static_cast<double>(repeat);
    };
    const double frame = timeIt([] { ValueAnimator::stepFrame(); });
    const double bare = timeIt([&] { benchmark::DoNotOptimize(bareFrame(tracks, curve, wallNow())); });
    state.counters["x_bare"] = frame / bare;
    state.counters["bare_ns_per_animator"] = bare * 1e9 / static_cast<double>(animators);
    state.counters["ns_per_animator"] = benchmark::Counter(
        static_cast<double>(animators), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ValueAnimator::disposeAll();
    ValueAnimator::setManualFrames(false);
}
BENCHMARK(AnimatorFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Frames of animators whose values go through the main queue, with the main thread away for
// 100 frames (two seconds at the default rate) and then pumping once, outside the timing. The
// counters say what waited for the main thread by then, per animator: items, and heap bytes.
void AnimatorFramesWhileMainIsAway(benchmark::State& state) {
    constexpr int kFrames = 100;
    const auto animators = static_cast<std::size_t>(state.range(0));
    platform::Dispatcher dispatcher(1);
    ValueAnimator::setManualFrames(true);
    ValueAnimator::setMainQueue(dispatcher.link());
    for (std::size_t i = 0; i < animators; ++i) {
        const double at = static_cast<double>(i);
        ValueAnimator::animate({"x", "y", "z"}, {at, at, at}, {at + 1, at + 2, at + 3}, kDuration, {},
                               [](const std::string&, hvgm::ValueAnimatable) {})
            ->resume();
    }
    ValueAnimator::stepFrame();
    dispatcher.main().pump();

    double items = 0, bytes = 0;
    for (auto _ : state) {
        const auto heapBefore = static_cast<double>(mallinfo2().uordblks);
        for (int frame = 0; frame < kFrames; ++frame) ValueAnimator::stepFrame();
        state.PauseTiming();
        bytes += static_cast<double>(mallinfo2().uordblks) - heapBefore;
        items += static_cast<double>(dispatcher.main().pump());
        state.ResumeTiming();
    }
    const double perAnimator = static_cast<double>(state.iterations()) * static_cast<double>(animators);
    state.counters["items_waiting_per_animator"] = items / perAnimator;
    state.counters["heap_bytes_waiting_per_animator"] = bytes / perAnimator;
    state.counters["ns_per_animator_frame"] =
        benchmark::Counter(static_cast<double>(animators) * kFrames,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ValueAnimator::disposeAll();
    ValueAnimator::setMainQueue({});
    ValueAnimator::setManualFrames(false);
}
BENCHMARK(AnimatorFramesWhileMainIsAway)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// `animate` over distinct property names: the time per name stays flat as the names grow when
// making an animator is linear in them (compare the rows of one run).
void AnimateNames(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    ValueAnimator::setManualFrames(true);
    std::vector<std::string> names;
    std::vector<hvgm::AnimatableValueType> from, to;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back("property-" + std::to_string(i));
        from.emplace_back(0.0);
        to.emplace_back(static_cast<double>(i));
    }
    for (auto _ : state) {
        auto animator = ValueAnimator::animate(names, from, to, 1.0);
        state.PauseTiming();
        ValueAnimator::disposeAll();
        animator.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_name"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ValueAnimator::setManualFrames(false);
}
BENCHMARK(AnimateNames)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// A zigzag route with 10 m legs: every inner vertex is a corner that gets its fillet.
gms::MutablePath zigzag(std::size_t points) {
    std::vector<platform::Coordinate> coordinates{{52.52, 13.405}};
    while (coordinates.size() < points) {
        const double heading = coordinates.size() % 2 == 0 ? 45.0 : 135.0;
        coordinates.push_back(gms::geometryOffset(coordinates.back(), 10.0, heading));
    }
    return gms::MutablePath(std::move(coordinates));
}

void Smooth(benchmark::State& state) {
    const auto path = zigzag(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto smoothed = hvgm::PathSmoother::smooth(path);
        benchmark::DoNotOptimize(smoothed);
    }
    state.counters["ns_per_point"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Smooth)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
