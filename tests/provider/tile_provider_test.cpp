#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/hv_log.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/gm_tile_provider.hpp"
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
    int callsOnMain = 0;

  private:
    double size_;
    bool hold_;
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

// Many requests answered by a slow provider: each fetch runs off the main thread with several
// at once, and each tile comes back exactly once, on the main thread, with its own address,
// even when the layer is taken off the map and dropped while they are in flight.
TEST(GMTileProviderRequests, EachTileIsHandedBackOnceOnTheMainThread) {
    MapFixture f(4);
    auto tiles = std::make_shared<FakeTiles>(256, /*holdCalls=*/true);
    auto layer = GMTileProvider::create(tiles);
    layer->setMap(f.mapView);
    auto receiver = std::make_shared<Receiver>();
    constexpr std::uint32_t kRequests = 200;
    for (std::uint32_t i = 0; i < kRequests; ++i) layer->requestTile(i, i * 7, i % 22, receiver);
    EXPECT_EQ(receiver->total, 0) << "a request must not answer before the provider has";
    ASSERT_TRUE(tiles->waitForConcurrent(2)) << "fetches must run side by side";
    // The layer is replaced while every fetch is in flight.
    layer->setMap(nullptr);
    layer.reset();
    tiles->release();
    ASSERT_TRUE(f.pumpUntil([&] { return receiver->total >= static_cast<int>(kRequests); }));
    f.main().pump();
    EXPECT_EQ(receiver->total, static_cast<int>(kRequests));
    EXPECT_EQ(receiver->received.size(), kRequests);
    for (std::uint32_t i = 0; i < kRequests; ++i) EXPECT_EQ((receiver->received[{i, i * 7, i % 22}]), 1) << i;
    EXPECT_EQ(receiver->withImage, static_cast<int>(kRequests / 2));  // odd columns have no image
    EXPECT_EQ(receiver->offMain, 0);
    EXPECT_EQ(tiles->callsOnMain, 0);
}

// A provider that throws must still give one answer, with no image, rather than end the
// process on a pool thread.
TEST(GMTileProviderRequests, AThrowingProviderAnswersWithNoImage) {
    struct Throwing : FakeTiles {
        platform::ImagePtr getTile(std::uint32_t, std::uint32_t, std::uint32_t) override {
            throw std::runtime_error("tile store unavailable");
        }
    };
    MapFixture f;
    auto layer = GMTileProvider::create(std::make_shared<Throwing>());
    layer->setMap(f.mapView);
    auto receiver = std::make_shared<Receiver>();
    layer->requestTile(2, 3, 4, receiver);
    ASSERT_TRUE(f.pumpUntil([&] { return receiver->total == 1; }));
    EXPECT_EQ((receiver->received[{2, 3, 4}]), 1);
    EXPECT_EQ(receiver->withImage, 0);
}

struct ShareCase {
    std::string name;
    unsigned poolThreads;
    int layers;
    int fetchLimit;  // the most fetches that may run at once
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class TileFetchShare : public ::testing::TestWithParam<ShareCase> {};

// With every fetch stuck in a slow provider, tile fetches hold at most half the pool's threads
// (at least one), all layers on the pool together, and a render pass finishes on the threads
// left. Fetches that took every thread would starve the pass until the provider let go.
TEST_P(TileFetchShare, StuckFetchesLeaveThreadsForARenderPass) {
    const auto& c = GetParam();
    MapFixture f(c.poolThreads);
    auto tiles = std::make_shared<FakeTiles>(256, /*holdCalls=*/true);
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
                         ::testing::Values(ShareCase{"TwoThreadsLendOne", 2, 1, 1},
                                           ShareCase{"ThreeThreadsLendOne", 3, 1, 1},
                                           ShareCase{"FourThreadsLendTwo", 4, 1, 2},
                                           ShareCase{"TwoLayersShareTheSameTwoOfFour", 4, 2, 2},
                                           ShareCase{"TwoLayersShareFourOfEight", 8, 2, 4}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
