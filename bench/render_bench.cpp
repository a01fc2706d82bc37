// A render pass over many view models, fresh (every view state created) and re-pushed
// unchanged (every view state updated and re-rendered). Reported per pass: wall time, the time
// the main thread spent running the pass's work, and the map mutations (setter calls).

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench/venue_models.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "render/renderer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct MainThreadMeter {
    double busySeconds = 0;
    // Pumps until `done`, counting only the time spent running work.
    template <class Done>
    void pumpUntil(platform::MainQueue& main, Done done) {
        while (!done()) {
            const auto start = Clock::now();
            if (main.pump() > 0) {
                busySeconds += std::chrono::duration<double>(Clock::now() - start).count();
            } else {
                std::this_thread::yield();
            }
        }
    }
};

void renderPass(benchmark::State& state, bool fresh,
                hv::HVCollisionHandling collisions = hv::HVCollisionHandling::off) {
    const int count = static_cast<int>(state.range(0));
    auto dispatcher = std::make_shared<platform::Dispatcher>();
    auto mapView = gms::MapView::create(dispatcher, {1200, 1200});
    mapView->setCamera({{52.52, 13.405}, 16.0f, 0, 0});
    const auto models = bench_support::venueModels(count, {52.52, 13.405});
    auto renderer = hvgm::Renderer::create(mapView);

    MainThreadMeter measured;
    MainThreadMeter unmeasured;
    std::uint64_t mutations = 0;
    auto pass = [&](std::vector<hv::HVViewModelPtr> ms, bool force, MainThreadMeter& meter) {
        const auto before = renderer->completedPasses();
        const auto mutationsBefore = gms::totalMutations();
        renderer->render(std::move(ms), collisions, force);
        meter.pumpUntil(dispatcher->main(), [&] { return renderer->completedPasses() > before; });
        return gms::totalMutations() - mutationsBefore;
    };

    if (!fresh) pass(models, false, unmeasured);
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            pass({}, true, unmeasured);  // empty the table so that every view state is new again
            state.ResumeTiming();
        }
        mutations += pass(models, false, measured);
    }
    const auto passes = static_cast<double>(state.iterations());
    state.counters["main_ms_per_pass"] = benchmark::Counter(measured.busySeconds * 1e3 / passes);
    state.counters["mutations_per_pass"] = benchmark::Counter(static_cast<double>(mutations) / passes);
    dispatcher->shutdown();
}

void BM_RenderPassFresh(benchmark::State& state) { renderPass(state, true); }
void BM_RenderPassRepushedUnchanged(benchmark::State& state) { renderPass(state, false); }
// The same with overlapping markers resolved (label first): the R-tree and its main-thread steps.
void BM_RenderPassRepushedWithCollisions(benchmark::State& state) {
    renderPass(state, false, hv::HVCollisionHandling::removeLabelFirst);
}

BENCHMARK(BM_RenderPassFresh)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPassRepushedUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPassRepushedWithCollisions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
