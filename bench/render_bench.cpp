// A render pass over many view models, fresh (every view state created) and re-pushed
// unchanged (every view state updated and re-rendered), after a first pass of the same models
// (reported on its own). Reported per pass: wall time, the time
// the main thread spent running the pass's work, its longest single main-thread step (in wall
// time and in the main thread's CPU time), the
// process's CPU time over wall time (how many cores the background work kept busy), and the
// map mutations (setter calls), with the marker icons set among them. Beside them: a pass while
// every tile fetch is stuck in its provider, against the same pass without tiles; one view
// state's update() on one thread, the peak memory over a series of pushes, and the collision
// pass against a pairwise search and a uniform grid that find the same candidates.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "bench/venue_models.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "provider/gm_tile_provider.hpp"
#include "render/overlap_engine.hpp"
#include "render/renderer.hpp"
#include "tests/support/view_state_access.hpp"

namespace {

using testing_support::ViewStateAccess;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU seconds of every thread of the process, user and system.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto tv = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return tv(usage.ru_utime) + tv(usage.ru_stime);
}

// The peak resident set of the process so far, in MiB.
double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The resident set of the process now, in MiB.
double currentRssMiB() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0;
    double resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU seconds of the calling thread.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct MainThreadMeter {
    double busySeconds = 0;
    double longestStepSeconds = 0;
    // The same step's CPU time on the main thread: on a machine with more runnable threads
    // than cores the wall time of a step also holds the time the thread waited for a core.
    double longestStepCpuSeconds = 0;
    // Pumps one item at a time until `done`, counting only the time spent running work. The
    // thread's CPU clock is a system call, so it is read once per item: an item's CPU time runs
    // from the end of the one before (or of the last idle spell) to its own end, which adds
    // only this loop's few instructions to it.
    template <class Done>
    void pumpUntil(platform::MainQueue& main, Done done) {
        double cpuMark = threadCpuSeconds();
        while (!done()) {
            const auto start = Clock::now();
            if (main.pumpOne() > 0) {
                const double step = seconds(Clock::now() - start);
                busySeconds += step;
                longestStepSeconds = std::max(longestStepSeconds, step);
                const double cpu = threadCpuSeconds();
                longestStepCpuSeconds = std::max(longestStepCpuSeconds, cpu - cpuMark);
                cpuMark = cpu;
            } else {
                std::this_thread::yield();
                cpuMark = threadCpuSeconds();
            }
        }
    }
};

// A map view, its renderer and a pass runner that pumps the main queue until the pass ends.
// `poolThreads` 0: one per hardware thread.
struct PassRig {
    explicit PassRig(hv::HVCollisionHandling collisions = hv::HVCollisionHandling::off, unsigned poolThreads = 0)
        : collisions(collisions), dispatcher(std::make_shared<platform::Dispatcher>(poolThreads)) {
        mapView->setCamera({{52.52, 13.405}, 16.0f, 0, 0});
    }
    ~PassRig() { dispatcher->shutdown(); }

    // Runs one pass; returns the map mutations it made.
    std::uint64_t pass(std::vector<hv::HVViewModelPtr> models, bool force, MainThreadMeter& meter) {
        const auto before = renderer->completedPasses();
        const auto mutationsBefore = gms::totalMutations();
        renderer->render(std::move(models), collisions, force);
        meter.pumpUntil(dispatcher->main(), [&] { return renderer->completedPasses() > before; });
        return gms::totalMutations() - mutationsBefore;
    }
    std::uint64_t iconSetters() const {
        std::uint64_t n = 0;
        for (const auto& [id, state] : renderer->views()) n += state->marker->setterCounts()[gms::Attribute::icon];
        return n;
    }

    hv::HVCollisionHandling collisions;
    std::shared_ptr<platform::Dispatcher> dispatcher;
    std::shared_ptr<gms::MapView> mapView = gms::MapView::create(dispatcher, {1200, 1200});
    std::shared_ptr<hvgm::Renderer> renderer = hvgm::Renderer::create(mapView);
};

void renderPass(benchmark::State& state, bool fresh,
                hv::HVCollisionHandling collisions = hv::HVCollisionHandling::off) {
    const int count = static_cast<int>(state.range(0));
    PassRig rig(collisions);
    const auto models = bench_support::venueModels(count, {52.52, 13.405});

    MainThreadMeter measured;
    MainThreadMeter unmeasured;
    std::uint64_t mutations = 0;
    std::uint64_t icons = 0;
    double cpu = 0;
    double wall = 0;
    // The process's first pass of this size also grows the heap to hold it, which a run of many
    // passes (the small sizes) spreads over all of them and a single pass (the large ones) would
    // not: it is reported on its own, and the passes measured below all find the heap grown.
    MainThreadMeter first;
    const auto firstStart = Clock::now();
    rig.pass(models, false, first);
    const double firstWall = seconds(Clock::now() - firstStart);
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            rig.pass({}, true, unmeasured);  // empty the table so that every view state is new again
            state.ResumeTiming();
        }
        const auto iconsBefore = fresh ? 0 : rig.iconSetters();
        const double cpuBefore = processCpuSeconds();
        const auto start = Clock::now();
        mutations += rig.pass(models, false, measured);
        wall += seconds(Clock::now() - start);
        cpu += processCpuSeconds() - cpuBefore;
        icons += rig.iconSetters() - iconsBefore;
    }
    const auto passes = static_cast<double>(state.iterations());
    state.counters["main_ms_per_pass"] = benchmark::Counter(measured.busySeconds * 1e3 / passes);
    // Of every pass the models make, the first included.
    state.counters["longest_main_step_ms"] =
        benchmark::Counter(std::max(measured.longestStepSeconds, first.longestStepSeconds) * 1e3);
    state.counters["longest_main_step_cpu_ms"] =
        benchmark::Counter(std::max(measured.longestStepCpuSeconds, first.longestStepCpuSeconds) * 1e3);
    state.counters["cpu_per_wall"] = benchmark::Counter(cpu / wall);
    state.counters["pool_threads"] = benchmark::Counter(rig.dispatcher->background().threadCount());
    state.counters["us_per_model"] = benchmark::Counter(wall * 1e6 / passes / count);
    state.counters["first_pass_us_per_model"] = benchmark::Counter(firstWall * 1e6 / count);
    state.counters["mutations_per_model"] = benchmark::Counter(static_cast<double>(mutations) / passes / count);
    state.counters["icon_sets_per_model"] = benchmark::Counter(static_cast<double>(icons) / passes / count);
}

void BM_RenderPassFresh(benchmark::State& state) { renderPass(state, true); }
void BM_RenderPassRepushedUnchanged(benchmark::State& state) { renderPass(state, false); }
// The same with overlapping markers resolved (label first): the R-tree and its main-thread steps.
void BM_RenderPassRepushedWithCollisions(benchmark::State& state) {
    renderPass(state, false, hv::HVCollisionHandling::removeLabelFirst);
}
// A first push with collision handling: every main-thread step of the pass, creation included.
void BM_RenderPassFreshWithCollisions(benchmark::State& state) {
    renderPass(state, true, hv::HVCollisionHandling::removeLabelFirst);
}

BENCHMARK(BM_RenderPassFresh)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPassRepushedUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPassRepushedWithCollisions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPassFreshWithCollisions)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A tile provider whose every call blocks until it is let go, as one waiting on a dead network.
class StuckTiles : public hv::HVTileProvider {
  public:
    double tileSize() const override { return 256; }
    platform::ImagePtr getTile(std::uint32_t, std::uint32_t, std::uint32_t) override {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        --held_;
        return nullptr;
    }
    // Waits until `n` calls are held (a bench that never gets there has nothing to measure).
    void waitForHeld(unsigned n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_ >= n; });
    }
    unsigned held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned held_ = 0;
    bool released_ = false;
};

struct CountingTileReceiver : gms::TileReceiver {
    void receiveTile(std::uint32_t, std::uint32_t, std::uint32_t, platform::ImagePtr) override { ++received; }
    int received = 0;
};

// A fresh 50-model pass on a four-thread pool without a tile layer (stuck_tiles 0), and with a
// tile layer whose every fetch is stuck in its provider, more requests waiting behind them
// (stuck_tiles 1). The fetches hold blocking threads of the pool's own, apart from the pass:
// compare the two in the same run.
void BM_RenderPassWhileTilesAreStuck(benchmark::State& state) {
    constexpr int kModels = 50;
    constexpr int kTileRequests = 64;
    const bool stuck = state.range(0) != 0;
    PassRig rig(hv::HVCollisionHandling::off, 4);
    const auto models = bench_support::venueModels(kModels, {52.52, 13.405});
    const auto tiles = std::make_shared<StuckTiles>();
    const auto receiver = std::make_shared<CountingTileReceiver>();
    const auto layer = hvgm::GMTileProvider::create(tiles);
    if (stuck) {
        layer->setMap(rig.mapView);
        for (int i = 0; i < kTileRequests; ++i) layer->requestTile(static_cast<std::uint32_t>(i), 0, 18, receiver);
        tiles->waitForHeld(1);  // a layer's fetches on a four-thread pool
    }
    MainThreadMeter measured;
    MainThreadMeter unmeasured;
    rig.pass(models, false, unmeasured);  // grows the heap; see renderPass
    for (auto _ : state) {
        state.PauseTiming();
        rig.pass({}, true, unmeasured);  // every view state is new again
        state.ResumeTiming();
        rig.pass(models, false, measured);
    }
    state.counters["pool_threads"] = benchmark::Counter(rig.dispatcher->background().threadCount());
    state.counters["stuck_fetches"] = benchmark::Counter(tiles->held());
    tiles->release();
    if (stuck) unmeasured.pumpUntil(rig.dispatcher->main(), [&] { return receiver->received == kTileRequests; });
}
BENCHMARK(BM_RenderPassWhileTilesAreStuck)
    ->ArgName("stuck_tiles")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One view state's update() on one thread, drawing its label and composition: the cost the
// pool's threads share in a fresh pass.
void BM_ViewStateUpdateSingleThread(benchmark::State& state) {
    PassRig rig;
    const auto models = bench_support::venueModels(256, {52.52, 13.405});
    std::vector<std::shared_ptr<hvgm::ViewState>> views;
    for (const auto& m : models) views.push_back(hvgm::ViewState::create(*m, rig.mapView, false, false));
    std::size_t i = 0;
    for (auto _ : state) {
        // A fresh view state each time keeps nothing from an earlier update.
        state.PauseTiming();
        views[i % views.size()] = hvgm::ViewState::create(*models[i % models.size()], rig.mapView, false, false);
        state.ResumeTiming();
        views[i % views.size()]->update(*models[i % models.size()]);
        ++i;
    }
    rig.dispatcher->main().pump();
}
BENCHMARK(BM_ViewStateUpdateSingleThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Ten pushes of the same ids, alternating fresh, changed and unchanged: the peak resident set
// against the one after the first pass.
void BM_RenderPassMemory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PassRig rig;
        const auto models = bench_support::venueModels(count, {52.52, 13.405});
        std::vector<hv::HVViewModelPtr> changed;
        for (const auto& m : models) {
            auto copy = std::make_shared<hv::HVViewModel>(*m);
            copy->marker->properties[hv::HVModelPropertyKey::markerLabel] = m->id + " (changed)";
            changed.push_back(std::move(copy));
        }
        MainThreadMeter meter;
        // The changed labels are longer and draw larger images than the first ones: the resident
        // set once each pass has ended shows what the content itself holds.
        double largestSettled = 0;
        const auto pass = [&](const std::vector<hv::HVViewModelPtr>& ms, bool force) {
            rig.pass(ms, force, meter);
            largestSettled = std::max(largestSettled, currentRssMiB());
        };
        pass(models, false);
        const double afterFirst = peakRssMiB();
        for (int i = 1; i < 10; ++i) {
            switch (i % 3) {
                case 0:
                    pass({}, true);
                    pass(models, false);
                    break;
                case 1:
                    pass(i % 2 ? changed : models, false);
                    break;
                default:
                    pass(i % 2 ? changed : models, false);
                    pass(i % 2 ? changed : models, false);
                    break;
            }
        }
        state.counters["rss_after_first_mib"] = benchmark::Counter(afterFirst);
        state.counters["peak_rss_mib"] = benchmark::Counter(peakRssMiB());
        state.counters["peak_over_first"] = benchmark::Counter(peakRssMiB() / afterFirst);
        state.counters["largest_settled_rss_mib"] = benchmark::Counter(largestSettled);
        state.counters["peak_over_largest_settled"] = benchmark::Counter(peakRssMiB() / largestSettled);
    }
}
BENCHMARK(BM_RenderPassMemory)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The collision pass over markers of one size, hiding the loser of each overlapping pair:
// spread over a screen (few overlaps) or all overlapping (every marker within a few points).
// The baselines find the same candidates (markers with a corner in the visited box) and hide
// them the same way, by a pairwise search on the boxes and by a uniform grid of 25-point cells:
// once from the views to their setters, as the engine runs, and once on the boxes alone.
struct CollisionCase {
    std::vector<std::shared_ptr<hvgm::ViewState>> views;
    std::vector<std::array<float, 4>> boxes;  // min x, min y, max x, max y, by the view's index
};

CollisionCase collisionCase(PassRig& rig, int count, bool dense) {
    const auto models = bench_support::venueModels(count, {52.52, 13.405});
    CollisionCase c;
    const double side = dense ? 8.0 : std::sqrt(count) * 24.0;
    unsigned seed = 7;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 65536) / 65536.0;
    };
    for (const auto& m : models) {
        auto view = hvgm::ViewState::create(*m, rig.mapView, false, false);
        view->update(*m);
        // Visited in index order, and wins.
        ViewStateAccess::marker(*view).poiArea = static_cast<double>(c.views.size());
        ViewStateAccess::marker(*view).markerPosition =
            rig.mapView->projection().coordinateForPoint({100 + next() * side, 100 + next() * side});
        view->setMarkerState(hvgm::MarkerState::VISIBLE_ICON);
        const auto rect = *view->screenRect();
        const auto f = [](double v) { return std::floor(static_cast<float>(v)); };
        c.boxes.push_back({f(rect.minX()), f(rect.minY()), f(rect.maxX()), f(rect.maxY())});
        c.views.push_back(std::move(view));
    }
    rig.dispatcher->main().pump();
    return c;
}

bool cornerIn(const std::array<float, 4>& corner, float x, float y) {
    return x >= corner[0] && x <= corner[2] && y >= corner[1] && y <= corner[3];
}
bool anyCornerIn(const std::array<float, 4>& box, const std::array<float, 4>& other) {
    return cornerIn(box, other[0], other[1]) || cornerIn(box, other[2], other[3]) ||
           cornerIn(box, other[0], other[3]) || cornerIn(box, other[2], other[1]);
}

void BM_CollisionEngine(benchmark::State& state) {
    PassRig rig;
    const auto c = collisionCase(rig, static_cast<int>(state.range(0)), state.range(1) != 0);
    std::size_t visible = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& v : c.views) v->setMarkerState(hvgm::MarkerState::VISIBLE_ICON);
        state.ResumeTiming();
        hvgm::OverlapEngine engine(c.views, rig.mapView->projection(), hv::HVCollisionHandling::hide);
        engine.run();
        state.PauseTiming();
        visible = std::count_if(c.views.begin(), c.views.end(),
                                [](const auto& v) { return v->markerState() != hvgm::MarkerState::INVISIBLE; });
        state.ResumeTiming();
    }
    state.counters["visible"] = benchmark::Counter(static_cast<double>(visible));
}

// Visits in index order (the engine's order here, areas growing) and hides each unvisited visible view
// with a corner in the visitor's box: what the engine does for markers of one size.
void BM_CollisionPairwise(benchmark::State& state) {
    PassRig rig;
    const auto c = collisionCase(rig, static_cast<int>(state.range(0)), state.range(1) != 0);
    std::size_t visible = 0;
    for (auto _ : state) {
        std::vector<char> hidden(c.boxes.size(), 0);
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            if (hidden[i]) continue;
            for (std::size_t j = i + 1; j < c.boxes.size(); ++j)
                if (!hidden[j] && anyCornerIn(c.boxes[i], c.boxes[j])) hidden[j] = 1;
        }
        visible = std::count(hidden.begin(), hidden.end(), 0);
    }
    state.counters["visible"] = benchmark::Counter(static_cast<double>(visible));
}

// A uniform grid of 25-point cells laid out flat: each cell's corners (point and view) in one
// array, cell after cell, found through the cells' starts.
class CornerGrid {
  public:
    static constexpr float kCell = 25.0f;
    struct Corner {
        float x, y;
        std::uint32_t view;
    };

    explicit CornerGrid(const std::vector<std::array<float, 4>>& boxes) {
        float minX = boxes.empty() ? 0 : boxes[0][0], minY = boxes.empty() ? 0 : boxes[0][1];
        float maxX = minX, maxY = minY;
        for (const auto& b : boxes) {
            minX = std::min(minX, b[0]);
            minY = std::min(minY, b[1]);
            maxX = std::max(maxX, b[2]);
            maxY = std::max(maxY, b[3]);
        }
        originX_ = minX;
        originY_ = minY;
        columns_ = static_cast<int>((maxX - minX) / kCell) + 1;
        const int rows = static_cast<int>((maxY - minY) / kCell) + 1;
        start_.assign(static_cast<std::size_t>(columns_) * rows + 1, 0);
        const auto forEachCorner = [&](auto&& use) {
            for (std::uint32_t i = 0; i < boxes.size(); ++i) {
                const auto& b = boxes[i];
                for (const auto& [x, y] : {std::pair{b[0], b[1]}, {b[2], b[3]}, {b[0], b[3]}, {b[2], b[1]}})
                    use(Corner{x, y, i});
            }
        };
        forEachCorner([&](const Corner& c) { ++start_[cellOf(c.x, c.y) + 1]; });
        for (std::size_t cell = 1; cell < start_.size(); ++cell) start_[cell] += start_[cell - 1];
        corners_.resize(start_.back());
        std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
        forEachCorner([&](const Corner& c) { corners_[next[cellOf(c.x, c.y)]++] = c; });
    }

    // Calls `meet` with the view of each corner inside `box`.
    template <class Meet>
    void query(const std::array<float, 4>& box, Meet meet) const {
        for (int row = rowOf(box[1]); row <= rowOf(box[3]); ++row) {
            for (int column = columnOf(box[0]); column <= columnOf(box[2]); ++column) {
                const std::size_t cell = static_cast<std::size_t>(row) * columns_ + column;
                for (std::uint32_t at = start_[cell]; at < start_[cell + 1]; ++at) {
                    const Corner& c = corners_[at];
                    if (c.x >= box[0] && c.x <= box[2] && c.y >= box[1] && c.y <= box[3]) meet(c.view);
                }
            }
        }
    }

  private:
    int columnOf(float x) const { return static_cast<int>((x - originX_) / kCell); }
    int rowOf(float y) const { return static_cast<int>((y - originY_) / kCell); }
    std::size_t cellOf(float x, float y) const { return static_cast<std::size_t>(rowOf(y)) * columns_ + columnOf(x); }

    float originX_ = 0, originY_ = 0;
    int columns_ = 1;
    std::vector<std::uint32_t> start_;
    std::vector<Corner> corners_;
};

// Visits in index order and hides each unvisited visible view with a corner in the visitor's
// box, as the pairwise search does, through the grid. With `views` it starts and ends where the
// engine does: each box measured from its view's screen rectangle under the projection, each
// loser hidden through its view's setter. Without, it works on the boxes and flags alone.
std::size_t gridPass(const CollisionCase& c, const gms::Projection* projection) {
    std::vector<std::array<float, 4>> measured;
    if (projection) {
        const auto f = [](double v) { return std::floor(static_cast<float>(v)); };
        measured.reserve(c.views.size());
        for (const auto& view : c.views) {
            const auto rect = *view->screenRect(*projection);
            measured.push_back({f(rect.minX()), f(rect.minY()), f(rect.maxX()), f(rect.maxY())});
        }
    }
    const auto& boxes = projection ? measured : c.boxes;
    const CornerGrid grid(boxes);
    std::vector<char> gone(boxes.size(), 0);  // hidden or visited
    std::size_t hidden = 0;
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
        if (gone[i]) continue;
        gone[i] = 1;
        grid.query(boxes[i], [&](std::uint32_t j) {
            if (gone[j]) return;
            gone[j] = 1;
            ++hidden;
            if (projection) c.views[j]->setMarkerState(hvgm::MarkerState::INVISIBLE);
        });
    }
    return boxes.size() - hidden;
}

void BM_CollisionGrid(benchmark::State& state) {
    PassRig rig;
    const auto c = collisionCase(rig, static_cast<int>(state.range(0)), state.range(1) != 0);
    const auto projection = rig.mapView->projection();
    std::size_t visible = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& v : c.views) v->setMarkerState(hvgm::MarkerState::VISIBLE_ICON);
        state.ResumeTiming();
        visible = gridPass(c, &projection);
    }
    state.counters["visible"] = benchmark::Counter(static_cast<double>(visible));
}

void BM_CollisionGridOnBoxes(benchmark::State& state) {
    PassRig rig;
    const auto c = collisionCase(rig, static_cast<int>(state.range(0)), state.range(1) != 0);
    std::size_t visible = 0;
    for (auto _ : state) visible = gridPass(c, nullptr);
    state.counters["visible"] = benchmark::Counter(static_cast<double>(visible));
}

void collisionArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"markers", "dense"})->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);
    b->UseRealTime();
}
BENCHMARK(BM_CollisionEngine)->Apply(collisionArgs);
BENCHMARK(BM_CollisionPairwise)->Apply(collisionArgs);
BENCHMARK(BM_CollisionGrid)->Apply(collisionArgs);
BENCHMARK(BM_CollisionGridOnBoxes)->Apply(collisionArgs);

}  // namespace

BENCHMARK_MAIN();
