#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/hv_log.hpp"
#include "platform/core/hv_tile_provider.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/gm_tile_provider.hpp"
#include "provider/google_map_provider.hpp"
#include "provider/google_map_view_delegate.hpp"
#include "services/gm_directions_service.hpp"
#include "services/gm_distance_matrix_service.hpp"
#include "services/gm_request_error.hpp"
#include "tests/provider/map_view_delegate_support.hpp"
#include "tests/support/test_support.hpp"

namespace {

using hvgm::GoogleMapProvider;

class BlankTiles : public hv::HVTileProvider {
  public:
    double tileSize() const override { return 256; }
    platform::ImagePtr getTile(std::uint32_t, std::uint32_t, std::uint32_t) override { return nullptr; }
};

// Web-service clients: a new one on every read, each with the provider's key.
TEST(ProviderAccessors, EachReadGivesANewClientWithTheKey) {
    testing_support::MapFixture f;
    const GoogleMapProvider provider(f.mapView, "the-key");
    const auto a = provider.routingService();
    const auto b = provider.routingService();
    EXPECT_NE(a, b);
    for (const auto& client : {a, b}) EXPECT_EQ(dynamic_cast<hvgm::GMDirectionsService&>(*client).apiKey(), "the-key");
    const auto m = provider.distanceMatrixService();
    EXPECT_NE(m, provider.distanceMatrixService());
    EXPECT_EQ(dynamic_cast<hvgm::GMDistanceMatrixService&>(*m).apiKey(), "the-key");
}

// Without a key the clients refuse every query before sending it, rather than reporting the
// service's refusal as an empty answer.
TEST(ProviderAccessors, ClientsOfAProviderWithoutKeyRefuseQueries) {
    testing_support::MapFixture f;
    const GoogleMapProvider provider(f.mapView, std::nullopt);
    const std::vector<platform::Coordinate> points{{1, 2}};
    try {
        provider.routingService()->query({1, 2}, {3, 4}, {});
        ADD_FAILURE() << "a directions query without a key went out";
    } catch (const hvgm::GMRequestError& e) {
        EXPECT_NE(std::string(e.what()).find("no Google API key"), std::string::npos) << e.what();
    }
    EXPECT_THROW(provider.distanceMatrixService()->query(points, points, {}), hvgm::GMRequestError);
}

// The first tile layer leaves the map before the second goes on; a floor change alone changes
// nothing.
TEST(ProviderAccessors, ASecondTileProviderReplacesTheFirstOnTheMap) {
    testing_support::MapFixture f;
    GoogleMapProvider provider(f.mapView, "key");
    EXPECT_EQ(provider.tileLayer(), nullptr);
    const auto tiles = std::make_shared<BlankTiles>();
    provider.setTileProvider(tiles);
    const auto first = provider.tileLayer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->map(), f.mapView);
    EXPECT_EQ(first->tileProvider(), tiles);

    const auto before = gms::totalMutations();
    provider.reloadTilesForFloorChange();
    EXPECT_EQ(gms::totalMutations(), before);

    provider.setTileProvider(std::make_shared<BlankTiles>());
    const auto second = provider.tileLayer();
    EXPECT_NE(second, first);
    EXPECT_EQ(first->map(), nullptr);
    EXPECT_EQ(second->map(), f.mapView);
    EXPECT_EQ(f.mapView->overlayCount(), 1u);
}

// From another thread the replacement waits for the main queue; queued behind a provider that
// is then destroyed, it does nothing.
TEST(ProviderAccessors, ATileProviderSetOffTheMainThreadArrivesThroughTheMainQueue) {
    testing_support::MapFixture f;
    auto provider = std::make_unique<GoogleMapProvider>(f.mapView, "key");
    std::thread([&] { provider->setTileProvider(std::make_shared<BlankTiles>()); }).join();
    EXPECT_EQ(provider->tileLayer(), nullptr);
    f.main().pump();
    ASSERT_TRUE(provider->tileLayer());
    EXPECT_EQ(provider->tileLayer()->map(), f.mapView);

    std::thread([&] { provider->setTileProvider(std::make_shared<BlankTiles>()); }).join();
    provider.reset();
    f.main().pump();
    EXPECT_EQ(f.mapView->overlayCount(), 1u);
}

// A core tile provider whose size cannot be read.
class SizelessTiles : public BlankTiles {
  public:
    explicit SizelessTiles(std::function<void()> fail) : fail_(std::move(fail)) {}
    double tileSize() const override {
        fail_();
        return 512;
    }

  private:
    std::function<void()> fail_;
};

struct ThrowingSizeCase {
    const char* name;
    bool fromAnotherThread;
    std::function<void()> fail;
};

void PrintTo(const ThrowingSizeCase& c, std::ostream* os) { *os << c.name; }

class ATileSizeThatThrows : public ::testing::TestWithParam<ThrowingSizeCase> {};

// The new layer reads the tile size as it is made. A provider that throws there must not leave
// the map without a tile layer, nor throw out of setTileProvider or the main-queue pump: the
// layer takes the default size, and the failure is logged once however often it happens.
TEST_P(ATileSizeThatThrows, StillReplacesTheLayerAtTheDefaultSize) {
    testing_support::MapFixture f;
    GoogleMapProvider provider(f.mapView, "key");
    provider.setTileProvider(std::make_shared<BlankTiles>());
    const auto first = provider.tileLayer();
    int lines = 0;
    auto previous = hv::HVLog::setSink([&](const hv::HVLogChannel&, hv::HVLogLevel level, std::string_view message) {
        if (level == hv::HVLogLevel::warning && message.find("Tile size") != std::string_view::npos) ++lines;
    });
    const auto tiles = std::make_shared<SizelessTiles>(GetParam().fail);
    for (int i = 0; i < 2; ++i) {
        if (GetParam().fromAnotherThread) {
            std::thread([&] { provider.setTileProvider(tiles); }).join();
            EXPECT_NO_THROW(f.main().pump());
        } else {
            EXPECT_NO_THROW(provider.setTileProvider(tiles));
        }
    }
    hv::HVLog::setSink(std::move(previous));
    const auto layer = provider.tileLayer();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->tileProvider(), tiles);
    EXPECT_EQ(layer->tileSize(), 256);
    EXPECT_EQ(layer->map(), f.mapView);
    EXPECT_EQ(first->map(), nullptr);
    EXPECT_EQ(f.mapView->overlayCount(), 1u);
    // An earlier test in this process may have used up the one line.
    EXPECT_LE(lines, 1);
}

INSTANTIATE_TEST_SUITE_P(
    ProviderAccessors, ATileSizeThatThrows,
    ::testing::Values(ThrowingSizeCase{"OnTheMainThread", false, [] { throw std::runtime_error("no floor yet"); }},
                      ThrowingSizeCase{"FromAnotherThread", true, [] { throw std::runtime_error("no floor yet"); }},
                      ThrowingSizeCase{"NotAStandardException", false, [] { throw 7; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A provider over a map view that is already gone still builds its adapter and hands out
// components; nothing is installed anywhere.
TEST(ProviderAccessors, AProviderWithoutMapViewStillHandsOutItsParts) {
    testing_support::MapFixture f;
    GoogleMapProvider provider(nullptr, "key");
    ASSERT_TRUE(provider.mapViewDelegate());
    EXPECT_TRUE(provider.positionPresenter());
    EXPECT_TRUE(provider.cameraOperator());
    provider.setTileProvider(std::make_shared<BlankTiles>());
    ASSERT_TRUE(provider.tileLayer());
    EXPECT_EQ(provider.tileLayer()->map(), nullptr);
}

// The core SDK may set and clear its delegate from any thread while the map delivers events on
// the main thread.
TEST(ProviderAccessors, TheDelegateMayChangeWhileEventsArrive) {
    testing_support::MapFixture f;
    GoogleMapProvider provider(f.mapView, "key");
    delegate_support::Log log;  // written by events only, on this thread
    const auto core = std::make_shared<delegate_support::CoreDelegate>(log);
    std::thread setter([&] {
        for (int i = 0; i < 500; ++i) provider.setDelegate(i % 2 ? core : nullptr);
    });
    for (int i = 0; i < 500; ++i) f.mapView->setCamera({{1, 2}, 10.0f + static_cast<float>(i % 5), 0, 0});
    setter.join();
    provider.setDelegate(core);
    log.clear();
    f.mapView->tapAt({1, 2});
    EXPECT_EQ(log, delegate_support::Log{"core:didTap(coordinate)"});
}

// Concurrent first reads of the route renderer must agree on one renderer, and later reads
// return it.
TEST(ProviderAccessors, ConcurrentFirstReadsShareOneRouteRenderer) {
    testing_support::MapFixture f;
    GoogleMapProvider provider(f.mapView, "key");
    constexpr int kReaders = 8;
    std::latch start(kReaders);
    std::vector<std::shared_ptr<hv::HVRouteRenderer>> seen(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = provider.routeRenderer();
        });
    }
    for (auto& reader : readers) reader.join();
    ASSERT_TRUE(seen[0]);
    for (const auto& renderer : seen) EXPECT_EQ(renderer, seen[0]);
    EXPECT_EQ(provider.routeRenderer(), seen[0]);
}

}  // namespace
