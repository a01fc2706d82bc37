/*
 * Tests how a Google map provider sets up and answers for its map view: construction effects,
 * solution module switches, fallbacks once the view is released, the deferred view-model pass, the
 * config factory, and the z-index band lookup for each HVLayer. The HVHalvora solution is a
 * process-wide singleton that some cases set before building a provider, so the fixture clears it
 * on teardown. Each provider is built over the fixture's map view, and work that goes through the
 * main queue only runs when the fixture pumps it.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/core/hv_halvora.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/google_map_provider.hpp"
#include "provider/hv_layer.hpp"
#include "render/renderer.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/view_model_builder.hpp"

namespace {

using hvgm::GoogleMapProvider;
using hvgm::HVLayer;

class ProviderTest : public ::testing::Test {
  protected:
    // Clears the shared solution so that modules set by one test do not reach providers built in
    // later tests.
    ~ProviderTest() override { hv::HVHalvora::shared().setSolution(nullptr); }
    testing_support::MapFixture f;
};

// Construction must switch the map's own layers off and limit its zoom, whatever is stored.
TEST_F(ProviderTest, ConstructionAdjustsTheMapView) {
    GoogleMapProvider provider(f.mapView, "key");
    // The stored flag is read back as true below, yet the map view's own buildings stay off.
    provider.setEnableNativeMapBuildings(true);
    EXPECT_FALSE(f.mapView->buildingsEnabled());
    EXPECT_FALSE(f.mapView->indoorEnabled());
    EXPECT_EQ(f.mapView->minZoom(), 1.0f);
    EXPECT_EQ(f.mapView->maxZoom(), 21.0f);
    EXPECT_TRUE(provider.enableNativeMapBuildings());
    EXPECT_EQ(provider.model2DResolutionLimit(), 200);
    EXPECT_EQ(provider.wallExtrusionOpacity(), 0.0);
    EXPECT_EQ(provider.featureExtrusionOpacity(), 0.0);
    provider.setWallExtrusionOpacity(0.4);
    provider.setFeatureExtrusionOpacity(0.7);
    EXPECT_EQ(provider.wallExtrusionOpacity(), 0.4);
    EXPECT_EQ(provider.featureExtrusionOpacity(), 0.7);
    EXPECT_EQ(provider.view(), f.mapView);
}

// Module names switch features exactly; no solution leaves the switches as they were.
TEST_F(ProviderTest, SolutionModulesSetTheRenderersSwitches) {
    struct Case {
        const char* name;
        // nullopt models a solution that carries no module list at all.
        std::optional<std::vector<std::string>> modules;
        bool models2D, floorPlans;
    };
    for (const Case& c :
         {Case{"floor plans", std::vector<std::string>{"floorplan"}, false, true},
          Case{"both", std::vector<std::string>{"2dmodels", "floorplan"}, true, true},
          Case{"empty", std::vector<std::string>{}, false, false}, Case{"absent", std::nullopt, false, false},
          Case{"letter case", std::vector<std::string>{"FloorPlan", "2DModels"}, false, false}}) {
        SCOPED_TRACE(c.name);
        // The solution is set before each provider is built, because the switches are checked
        // straight after construction.
        hv::HVHalvora::shared().setSolution(std::make_shared<hv::HVSolution>(hv::HVSolution{c.modules}));
        GoogleMapProvider provider(f.mapView, std::nullopt);
        EXPECT_EQ(provider.renderer()->is2dModelsEnabled(), c.models2D);
        EXPECT_EQ(provider.renderer()->isFloorPlanEnabled(), c.floorPlans);
    }
    GoogleMapProvider provider(f.mapView, std::nullopt);
    // With no solution, applySolutionModules must leave a switch that was set by hand as it was.
    hv::HVHalvora::shared().setSolution(nullptr);
    provider.renderer()->setIs2dModelsEnabled(true);
    provider.applySolutionModules();
    EXPECT_TRUE(provider.renderer()->is2dModelsEnabled());
}

// Once the map view is gone the provider must answer with the documented fallbacks.
TEST_F(ProviderTest, ReleasedMapViewGivesFallbacks) {
    GoogleMapProvider provider(f.mapView, "key");
    provider.setPadding({1, 2, 3, 4});
    EXPECT_EQ(f.mapView->padding(), (platform::EdgeInsets{1, 2, 3, 4}));
    provider.setHVaccessibilityElementsHidden(false);
    EXPECT_FALSE(provider.HVaccessibilityElementsHidden());
    // Dropping the fixture's pointer ends the view's life, which the provider sees as view()
    // returning null.
    f.mapView.reset();
    EXPECT_EQ(provider.view(), nullptr);
    EXPECT_EQ(provider.padding(), platform::EdgeInsets{});
    // Reads true although false was set above: with no view, the fallback is hidden.
    EXPECT_TRUE(provider.HVaccessibilityElementsHidden());
    provider.setPadding({9, 9, 9, 9});  // does nothing, does not crash
    // An empty call with no view must simply return.
    provider.setViewModels({}, true);
}

// setViewModels must return before the pass has done anything.
TEST_F(ProviderTest, SetViewModelsReturnsBeforeThePassRuns) {
    GoogleMapProvider provider(f.mapView, std::nullopt);
    provider.setViewModels({testing_support::ViewModelBuilder("x").share()}, false);
    // The pass waits on the main queue, so it has not completed until pumpUntil drives that queue.
    EXPECT_EQ(provider.renderer()->completedPasses(), 0u);  // nothing ran: the main queue was not pumped
    ASSERT_TRUE(f.pumpUntil([&] { return provider.renderer()->completedPasses() == 1; }));
    EXPECT_TRUE(provider.renderer()->views().contains("x"));
}

TEST_F(ProviderTest, MapConfigHoldsTheNewProvider) {
    const hv::HVMapConfig config = hvgm::makeMapConfig(f.mapView, "key");
    auto provider = std::dynamic_pointer_cast<GoogleMapProvider>(config.mapProvider);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->googleApiKey(), "key");
    EXPECT_EQ(provider->view(), f.mapView);
}

TEST(HVLayer, BandsAndRawValues) {
    testing_support::MapFixture f;
    EXPECT_EQ(hvgm::getHalvoraGoogleMapsIndexRange(*f.mapView, HVLayer::markerLayer), (hvgm::IndexRange{1300100, 401}));
    EXPECT_EQ(hvgm::getHalvoraGoogleMapsIndexRange(*f.mapView, HVLayer::floorPlanLayer),
              (hvgm::IndexRange{1000000, 500000}));
    // Raw value 6 gives the same band as model2DLayer, and 8 lies past the last layer, so it gives
    // no band.
    EXPECT_EQ(hvgm::getHalvoraGoogleMapsIndexRangeFor(*f.mapView, 6), (hvgm::IndexRange{1202001, 3000}));
    EXPECT_FALSE(hvgm::getHalvoraGoogleMapsIndexRangeFor(*f.mapView, 8));
    EXPECT_FALSE(hvgm::layerFromRawValue(8));
    EXPECT_FALSE(hvgm::layerFromRawValue(-1));
    // Raw value 7 is the last valid layer, userPositionLayer; -1 and 8 fall outside the enum.
    EXPECT_EQ(hvgm::layerFromRawValue(7), HVLayer::userPositionLayer);
}

TEST(HVLayer, EveryLayersBandInBothForms) {
    testing_support::MapFixture f;
    const std::pair<HVLayer, hvgm::IndexRange> bands[] = {
        {HVLayer::floorPlanLayer, {1000000, 500000}}, {HVLayer::markerLayer, {1300100, 401}},
        {HVLayer::polygonLayer, {1200000, 2001}},     {HVLayer::reservedLayer3, {1300000, 11}},
        {HVLayer::reservedLayer4, {1300010, 11}},     {HVLayer::routeLayer, {1300020, 491}},
        {HVLayer::model2DLayer, {1202001, 3000}},     {HVLayer::userPositionLayer, {1300510, 11}},
    };
    for (const auto& [layer, range] : bands) {
        // The enum's integer value drives the raw-value lookups, so all three forms must agree on
        // every layer.
        const int raw = static_cast<int>(layer);
        EXPECT_EQ(hvgm::getHalvoraGoogleMapsIndexRange(*f.mapView, layer), range) << raw;
        EXPECT_EQ(hvgm::getHalvoraGoogleMapsIndexRangeFor(*f.mapView, raw), range) << raw;
        EXPECT_EQ(hvgm::layerFromRawValue(raw), layer) << raw;
    }
    EXPECT_FALSE(hvgm::getHalvoraGoogleMapsIndexRangeFor(*f.mapView, -1));
}

}  // namespace
