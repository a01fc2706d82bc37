// Tile requests answered through the background pool and the main-queue hand-back, against
// bare posts of the same number of items to the main queue; and camera-position reads from
// four threads while the main thread moves the camera.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/gm_camera_operator.hpp"
#include "provider/gm_tile_provider.hpp"

namespace {

class InstantTiles : public hv::HVTileProvider {
  public:
    double tileSize() const override { return 256; }
    platform::ImagePtr getTile(std::uint32_t, std::uint32_t, std::uint32_t) override { return image_; }

  private:
    platform::ImagePtr image_ = platform::Image::empty();
};

class CountingReceiver : public gms::TileReceiver {
  public:
    void receiveTile(std::uint32_t, std::uint32_t, std::uint32_t, platform::ImagePtr) override { ++received; }
    std::int64_t received = 0;
};

void pumpUntil(platform::MainQueue& main, const std::function<bool()>& done) {
    while (!done()) {
        if (main.pump() == 0) std::this_thread::yield();
    }
}

void BM_TileRequests(benchmark::State& state) {
    const auto count = state.range(0);
    auto dispatcher = std::make_shared<platform::Dispatcher>(4);
    auto mapView = gms::MapView::create(dispatcher);
    auto layer = hvgm::GMTileProvider::create(std::make_shared<InstantTiles>());
    layer->setMap(mapView);
    auto receiver = std::make_shared<CountingReceiver>();
    for (auto _ : state) {
        receiver->received = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            layer->requestTile(static_cast<std::uint32_t>(i), 0, 18, receiver);
        }
        pumpUntil(dispatcher->main(), [&] { return receiver->received == count; });
    }
    state.SetItemsProcessed(state.iterations() * count);
    dispatcher->shutdown();
}
BENCHMARK(BM_TileRequests)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor under the tile hand-back: the same number of items posted straight to the main
// queue and run there.
void BM_BareMainQueuePosts(benchmark::State& state) {
    const auto count = state.range(0);
    auto dispatcher = std::make_shared<platform::Dispatcher>(4);
    std::int64_t ran = 0;
    for (auto _ : state) {
        ran = 0;
        for (std::int64_t i = 0; i < count; ++i) dispatcher->main().post([&ran] { ++ran; });
        pumpUntil(dispatcher->main(), [&] { return ran == count; });
    }
    state.SetItemsProcessed(state.iterations() * count);
    dispatcher->shutdown();
}
BENCHMARK(BM_BareMainQueuePosts)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor of the dispatch alone: the same number of items hopping through the background
// pool to the main queue, with nothing fetched and no layer.
void BM_BarePoolToMainHops(benchmark::State& state) {
    const auto count = state.range(0);
    auto dispatcher = std::make_shared<platform::Dispatcher>(4);
    std::int64_t ran = 0;
    platform::MainQueue* main = &dispatcher->main();
    for (auto _ : state) {
        ran = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            dispatcher->background().post([main, &ran] { main->post([&ran] { ++ran; }); });
        }
        pumpUntil(dispatcher->main(), [&] { return ran == count; });
    }
    state.SetItemsProcessed(state.iterations() * count);
    dispatcher->shutdown();
}
BENCHMARK(BM_BarePoolToMainHops)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// `position` from four threads at once while the main thread keeps moving the camera; items
// are reads.
void BM_PositionReadsWhileMoving(benchmark::State& state) {
    constexpr int kReaders = 4;
    constexpr int kReadsPerThread = 20000;
    auto dispatcher = std::make_shared<platform::Dispatcher>(1);
    auto mapView = gms::MapView::create(dispatcher);
    const auto op = hvgm::GMCameraOperator::create(mapView);
    for (auto _ : state) {
        std::atomic<int> done{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < kReaders; ++t) {
            readers.emplace_back([&] {
                for (int i = 0; i < kReadsPerThread; ++i) benchmark::DoNotOptimize(op->position()->zoom());
                done.fetch_add(1);
            });
        }
        for (int i = 0; done.load() < kReaders; ++i) {
            mapView->setCamera({{(i % 100) * 0.001, 0}, static_cast<float>(i % 20), 0, 0});
        }
        for (auto& r : readers) r.join();
    }
    state.SetItemsProcessed(state.iterations() * kReaders * kReadsPerThread);
    dispatcher->shutdown();
}
BENCHMARK(BM_PositionReadsWhileMoving)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
