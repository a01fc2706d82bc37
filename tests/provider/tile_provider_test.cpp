#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/core/hv_log.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/gm_tile_provider.hpp"
#include "provider/google_map_provider.hpp"
#include "render/renderer.hpp"
#include "tests/support/marker_models.hpp"
#include "tests/support/test_support.hpp"

namespace {

using namespace std::chrono_literals;
using hvgm::GMTileProvider;
using testing_support::MapFixture;
using Tile = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

// A core tile provider that answers every tile whose x is even with an image, records the
// threads it ran on and how many calls overlapped, and can hold every call until released.
class FakeTiles : public hv::HVTileProvider {
  public:
    explicit FakeTiles(double size = 256, bool holdCalls = false) : size_(size), hold_(holdCalls) {}
    double tileSize() const override { return size_; }
    platform::ImagePtr getTile(std::uint32_t x, std::uint32_t, std::uint32_t) override {
        std::unique_lock lock(mutex_);
        if (platform::isMainThread()) ++callsOnMain;
        ++calls_;
        peak_ = std::max(peak_, ++running_);
        changed_.notify_all();
        changed_.wait(lock, [&] { return !hold_; });
        --running_;
        return x % 2 == 0 ? image_ : nullptr;
    }
    /// Waits until `n` calls are running at once; false on a timeout.
    bool waitForConcurrent(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return running_ >= n; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }
    /// The most calls that have run at once so far.
    int peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    /// The calls made so far.
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int callsOnMain = 0;

  private:
    double size_;
    bool hold_;
    int calls_ = 0;
    int running_ = 0;
    int peak_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    platform::ImagePtr image_ = platform::Image::empty();
};

// Collects hand-backs; main thread only, which it checks.
class Receiver : public gms::TileReceiver {
  public:
    void receiveTile(std::uint32_t x, std::uint32_t y, std::uint32_t zoom, platform::ImagePtr image) override {
        if (!platform::isMainThread()) ++offMain;
        ++received[{x, y, zoom}];
        withImage += image != nullptr;
        ++total;
    }
    std::map<Tile, int> received;
    int total = 0;
    int withImage = 0;
    int offMain = 0;
};

struct SizeCase {
    std::string name;
    double size;
    std::int64_t expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class TileSize : public ::testing::TestWithParam<SizeCase> {};

// Rounding instead of truncating, or converting a size that has no integer value (undefined
// behaviour in C++), shows here.
TEST_P(TileSize, IsTruncatedTowardZeroOrKeptAtTheDefault) {
    MapFixture f;
    const auto layer = GMTileProvider::create(std::make_shared<FakeTiles>(GetParam().size));
    EXPECT_EQ(layer->tileSize(), GetParam().expected);
    EXPECT_FALSE(layer->map());
}

INSTANTIATE_TEST_SUITE_P(
    GMTileProvider, TileSize,
    ::testing::Values(SizeCase{"Whole", 512.0, 512}, SizeCase{"FractionTruncated", 255.99, 255},
                      SizeCase{"NegativeFractionTowardZero", -0.5, 0}, SizeCase{"NotANumber", std::nan(""), 256},
                      SizeCase{"Infinite", std::numeric_limits<double>::infinity(), 256},
                      SizeCase{"PastInt64", 9223372036854775808.0, 256},
                      SizeCase{"LowestInt64", -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()}),
    [](const auto& info) { return info.param.name; });

// An unusable size is reported once per process, not on every layer.
TEST(GMTileProviderLog, UnusableSizeIsLoggedOnce) {
    MapFixture f;
    int lines = 0;
    auto previous = hv::HVLog::setSink([&](const hv::HVLogChannel&, hv::HVLogLevel level, std::string_view message) {
        if (level == hv::HVLogLevel::warning && message.find("Tile size") != std::string_view::npos) ++lines;
    });
    for (int i = 0; i < 3; ++i) GMTileProvider::create(std::make_shared<FakeTiles>(std::nan("")));
    hv::HVLog::setSink(std::move(previous));
    // An earlier test in this process may have used up the one line.
    EXPECT_LE(lines, 1);
}

// Opens a held provider when the test leaves its scope, a failed assertion included, so that
// the dispatcher is never left joining calls that nobody will release.
struct ReleaseAtExit {
    FakeTiles& tiles;
    ~ReleaseAtExit() { tiles.release(); }
};

// A layer on an eight-thread pool whose provider holds every call, asked for `requests` tiles
// (i, 7i, i mod 22), with its fetches under way: three on that pool.
struct HeldFetches {
    explicit HeldFetches(std::uint32_t requests) {
        layer->setMap(f.mapView);
        for (std::uint32_t i = 0; i < requests; ++i) layer->requestTile(i, i * 7, i % 22, receiver);
        started = tiles->waitForConcurrent(kStarted);
    }
    static constexpr int kStarted = 3;
    const std::shared_ptr<FakeTiles> tiles = std::make_shared<FakeTiles>(256, /*holdCalls=*/true);
    MapFixture f{8};
    const ReleaseAtExit releaseAtExit{*tiles};
    std::shared_ptr<GMTileProvider> layer = GMTileProvider::create(tiles);
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    bool started = false;
};

// Many requests answered by a slow provider: each fetch runs off the main thread with several
// at once, and each tile comes back exactly once, on the main thread, with its own address.
TEST(GMTileProviderRequests, EachTileIsHandedBackOnceOnTheMainThread) {
    constexpr std::uint32_t kRequests = 200;
    HeldFetches held(kRequests);
    const auto& receiver = held.receiver;
    EXPECT_EQ(receiver->total, 0) << "a request must not answer before the provider has";
    ASSERT_TRUE(held.started) << "fetches must run side by side";
    held.tiles->release();
    ASSERT_TRUE(held.f.pumpUntil([&] { return receiver->total >= static_cast<int>(kRequests); }));
    held.f.main().pump();
    EXPECT_EQ(receiver->total, static_cast<int>(kRequests));
    EXPECT_EQ(receiver->received.size(), kRequests);
    for (std::uint32_t i = 0; i < kRequests; ++i) EXPECT_EQ((receiver->received[{i, i * 7, i % 22}]), 1) << i;
    EXPECT_EQ(receiver->withImage, static_cast<int>(kRequests / 2));  // odd columns have no image
    EXPECT_EQ(receiver->offMain, 0);
    EXPECT_EQ(held.tiles->callsOnMain, 0);
}

// A layer taken off the map fetches nothing more: the requests whose fetch had begun are
// answered once each, the others never (an answer without an image would tell the map the
// tile is empty), and their receivers are let go. A layer that kept fetching its backlog would
// hold threads, and the shutdown, for tiles nobody shows.
TEST(GMTileProviderRequests, TakingTheLayerOffTheMapDropsTheFetchesNotStarted) {
    HeldFetches held(40);
    ASSERT_TRUE(held.started);
    held.layer->setMap(nullptr);
    held.tiles->release();
    ASSERT_TRUE(held.f.pumpUntil([&] { return held.receiver->total >= HeldFetches::kStarted; }));
    held.f.dispatcher->shutdown();  // joins whatever still runs
    EXPECT_EQ(held.tiles->calls(), HeldFetches::kStarted);
    EXPECT_EQ(held.receiver->total, HeldFetches::kStarted);
    for (const auto& [tile, count] : held.receiver->received) EXPECT_EQ(count, 1);
    EXPECT_EQ(held.receiver.use_count(), 1) << "a dropped request still holds its receiver";
}

// A request made while the layer is on no map has nothing to fetch it with: like a dropped
// one, it is never answered, and its receiver is not kept.
TEST(GMTileProviderRequests, ARequestOffTheMapIsNeverAnswered) {
    MapFixture f;
    auto tiles = std::make_shared<FakeTiles>();
    auto layer = GMTileProvider::create(tiles);
    auto receiver = std::make_shared<Receiver>();
    layer->requestTile(2, 3, 4, receiver);
    f.main().pump();
    EXPECT_EQ(receiver->total, 0);
    EXPECT_EQ(tiles->calls(), 0);
    EXPECT_EQ(receiver.use_count(), 1);
}

// Shutting down waits for the getTile calls under way and no others: a layer that fetched its
// whole backlog first made the shutdown last as long as every queued tile together. What is
// fetched then reaches no receiver (the main queue has closed), and nothing keeps them.
TEST(GMTileProviderRequests, ShutdownWaitsOnlyForTheFetchesUnderWay) {
    HeldFetches held(98);
    ASSERT_TRUE(held.started);
    auto& pool = held.f.dispatcher->background();
    // The calls are let go only once the shutdown has begun, so that a fetch started after
    // them could only be the shutdown's doing.
    std::thread releaser([&] {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!pool.stopped() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        held.tiles->release();
    });
    held.f.dispatcher->shutdown();
    releaser.join();
    EXPECT_EQ(held.tiles->calls(), HeldFetches::kStarted);
    EXPECT_EQ(held.receiver->total, 0);
    EXPECT_EQ(held.receiver.use_count(), 1) << "a dropped request still holds its receiver";
}

// A provider that throws must still give one answer per request, with no image, rather than
// end the process on the thread that fetched; the failure is logged once per process.
TEST(GMTileProviderRequests, AThrowingProviderAnswersWithNoImage) {
    struct Throwing : FakeTiles {
        platform::ImagePtr getTile(std::uint32_t, std::uint32_t, std::uint32_t) override {
            throw std::runtime_error("tile store unavailable");
        }
    };
    MapFixture f;
    std::vector<std::string> lines;
    auto previous = hv::HVLog::setSink([&](const hv::HVLogChannel&, hv::HVLogLevel level, std::string_view message) {
        if (level == hv::HVLogLevel::warning && message.find("tile store unavailable") != std::string_view::npos)
            lines.emplace_back(message);
    });
    auto layer = GMTileProvider::create(std::make_shared<Throwing>());
    layer->setMap(f.mapView);
    auto receiver = std::make_shared<Receiver>();
    for (std::uint32_t i = 0; i < 3; ++i) layer->requestTile(i, 3, 4, receiver);
    const bool answered = f.pumpUntil([&] { return receiver->total == 3; });
    hv::HVLog::setSink(std::move(previous));
    ASSERT_TRUE(answered);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ((receiver->received[{i, 3, 4}]), 1);
    EXPECT_EQ(receiver->withImage, 0);
    // Only this test throws from getTile, so only its first run in a process logs.
    static bool firstRun = true;
    EXPECT_EQ(lines.size(), std::exchange(firstRun, false) ? 1u : 0u);
}

struct StuckCase {
    std::string name;
    unsigned poolThreads;
    int stuckFetches;  // a layer's fetches on that pool
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

class StuckLayer : public ::testing::TestWithParam<StuckCase> {};

// A layer whose provider hangs must leave room for another layer's fetches: when its stuck
// fetches held every thread that fetches tiles, the other layer got no tile until the first
// provider let go.
TEST_P(StuckLayer, LeavesRoomForAnotherLayer) {
    auto stuck = std::make_shared<FakeTiles>(256, /*holdCalls=*/true);
    MapFixture f(GetParam().poolThreads);
    const ReleaseAtExit releaseAtExit{*stuck};
    auto stuckLayer = GMTileProvider::create(stuck);
    stuckLayer->setMap(f.mapView);
    auto receiver = std::make_shared<Receiver>();
    for (std::uint32_t i = 0; i < 8; ++i) stuckLayer->requestTile(i, 0, 18, receiver);
    ASSERT_TRUE(stuck->waitForConcurrent(GetParam().stuckFetches));

    auto quickLayer = GMTileProvider::create(std::make_shared<FakeTiles>());
    quickLayer->setMap(f.mapView);
    quickLayer->requestTile(0, 1, 18, receiver);
    EXPECT_TRUE(f.pumpUntil(
        [&] {
            return receiver->received.count({0, 1, 18}) == 1;
        },
        10s))
        << "the quick layer waited for the stuck one";

    stuck->release();
    EXPECT_TRUE(f.pumpUntil([&] { return receiver->total == 9; }));
}

INSTANTIATE_TEST_SUITE_P(GMTileProvider, StuckLayer,
                         ::testing::Values(StuckCase{"FourThreads", 4, 1}, StuckCase{"EightThreads", 8, 3},
                                           StuckCase{"SixteenThreads", 16, 7}),
                         [](const auto& info) { return info.param.name; });

// A new tile provider must not wait behind the backlog of the one it replaces: the old layer's
// fetches that have not begun are dropped as it leaves the map, and the new layer's tile comes
// while the old provider still holds its calls.
TEST(GMTileProviderRequests, AReplacedLayersBacklogDoesNotRunAheadOfTheNewLayer) {
    auto old = std::make_shared<FakeTiles>(256, /*holdCalls=*/true);
    MapFixture f(4);
    const ReleaseAtExit releaseAtExit{*old};
    hvgm::GoogleMapProvider provider(f.mapView, std::nullopt);
    provider.setTileProvider(old);
    auto receiver = std::make_shared<Receiver>();
    for (std::uint32_t i = 0; i < 30; ++i) provider.tileLayer()->requestTile(i, 0, 18, receiver);
    constexpr int started = 1;  // a layer's fetches on a four-thread pool
    ASSERT_TRUE(old->waitForConcurrent(started));

    provider.setTileProvider(std::make_shared<FakeTiles>());
    provider.tileLayer()->requestTile(0, 1, 18, receiver);
    EXPECT_TRUE(f.pumpUntil(
        [&] {
            return receiver->received.count({0, 1, 18}) == 1;
        },
        10s))
        << "the new layer's tile waited for the old layer";

    old->release();
    EXPECT_TRUE(f.pumpUntil([&] { return receiver->total >= started + 1; }));
    f.dispatcher->shutdown();  // joins whatever still runs
    EXPECT_EQ(old->calls(), started) << "the old layer fetched its backlog";
    EXPECT_EQ(receiver->total, started + 1);
}

struct ShareCase {
    std::string name;
    unsigned poolThreads;
    int layers;
    int fetchLimit;  // the most fetches that may run at once, all layers together
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class TileFetchShare : public ::testing::TestWithParam<ShareCase> {};

// With every fetch stuck in a slow provider, the layers hold at most the pool's blocking
// threads (half its threads, at least one), each one fewer than those (at least one), and a
// render pass still finishes, whatever the pool's size. Fetches on the pool's own threads
// starved the pass until the provider let go: on a one-thread pool, at once.
TEST_P(TileFetchShare, StuckFetchesLeaveThreadsForARenderPass) {
    const auto& c = GetParam();
    MapFixture f(c.poolThreads);
    auto tiles = std::make_shared<FakeTiles>(256, /*holdCalls=*/true);
    const ReleaseAtExit releaseAtExit{*tiles};
    auto receiver = std::make_shared<Receiver>();
    std::vector<std::shared_ptr<GMTileProvider>> layers;
    const auto perLayer = 3 * c.poolThreads;
    for (int l = 0; l < c.layers; ++l) {
        layers.push_back(GMTileProvider::create(tiles));
        layers.back()->setMap(f.mapView);
        for (std::uint32_t i = 0; i < perLayer; ++i) layers.back()->requestTile(i, l, 18, receiver);
    }
    ASSERT_TRUE(tiles->waitForConcurrent(c.fetchLimit));

    const auto renderer = hvgm::Renderer::create(f.mapView);
    renderer->render(testing_support::markerModels(50), hv::HVCollisionHandling::off, false);
    EXPECT_TRUE(f.pumpUntil([&] { return renderer->completedPasses() == 1; }, 10s))
        << "the pass did not finish while the tile provider held its calls";
    EXPECT_EQ(tiles->peak(), c.fetchLimit);

    tiles->release();
    const int expected = c.layers * static_cast<int>(perLayer);
    EXPECT_TRUE(f.pumpUntil([&] { return receiver->total == expected; }));
    EXPECT_EQ(receiver->received.size(), static_cast<std::size_t>(expected));
}

INSTANTIATE_TEST_SUITE_P(GMTileProvider, TileFetchShare,
                         ::testing::Values(ShareCase{"OneThreadOne", 1, 1, 1}, ShareCase{"TwoThreadsOne", 2, 1, 1},
                                           ShareCase{"ThreeThreadsOne", 3, 1, 1}, ShareCase{"FourThreadsOne", 4, 1, 1},
                                           ShareCase{"EightThreadsThree", 8, 1, 3},
                                           ShareCase{"TwoLayersOnOneThreadOne", 1, 2, 1},
                                           ShareCase{"TwoLayersOnFourThreadsTwo", 4, 2, 2},
                                           ShareCase{"TwoLayersOnEightThreadsFour", 8, 2, 4}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
