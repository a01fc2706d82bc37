#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/bundle/bundle.hpp"
#include "platform/core/hv_halvora.hpp"
#include "platform/core/hv_log.hpp"
#include "platform/mapsdk/ground_overlay.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "provider/google_map_provider.hpp"
#include "provider/google_map_view_delegate.hpp"
#include "provider/location_id.hpp"
#include "render/view_state.hpp"
#include "route/gm_route_renderer.hpp"
#include "tests/provider/map_view_delegate_support.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/view_model_builder.hpp"

namespace {

using delegate_support::AppDelegate;
using delegate_support::Callback;
using delegate_support::CoreDelegate;
using delegate_support::Log;
using hvgm::GoogleMapProvider;

std::set<Callback> everyCallback() {
    std::set<Callback> all;
    for (int c = 0; c <= static_cast<int>(Callback::markerInfoWindow); ++c) all.insert(static_cast<Callback>(c));
    return all;
}

// Entries of the log that one party wrote ("app:", "core:", "route:").
Log heardBy(const Log& log, const std::string& prefix) {
    Log out;
    for (const auto& entry : log)
        if (entry.starts_with(prefix)) out.push_back(entry);
    return out;
}

class TestView : public platform::View {};

class CustomInfoWindow : public hv::HVCustomInfoWindow {
  public:
    std::shared_ptr<platform::View> infoWindowForLocation(const hv::HVLocation& location) override {
        asked.push_back(location.id);
        return view;
    }
    std::shared_ptr<platform::View> view = std::make_shared<TestView>();
    std::vector<std::string> asked;
};

// A provider over a map view whose application delegate was installed first, as an application
// that had its own delegate before adding the provider.
class DelegateTest : public ::testing::Test {
  protected:
    ~DelegateTest() override { hv::HVHalvora::shared().setLocations({}); }

    void install(std::set<Callback> provided) {
        app = std::make_shared<AppDelegate>(log, std::move(provided));
        f.mapView->setDelegate(app);
        provider = std::make_unique<GoogleMapProvider>(f.mapView, "key");
        provider->setDelegate(core);
    }

    // A view state drawn for the location `id`; kept by the fixture.
    std::shared_ptr<hvgm::ViewState> viewState(const std::string& id) {
        states.push_back(
            hvgm::ViewState::create(testing_support::ViewModelBuilder(id).build(), f.mapView, false, false));
        return states.back();
    }
    std::shared_ptr<gms::Marker> markerOf(const std::shared_ptr<hvgm::ViewState>& state) {
        auto marker = gms::Marker::create();
        marker->setUserData(std::weak_ptr<gms::UserObject>(state));
        return marker;
    }
    std::shared_ptr<gms::Marker> taggedMarker(const std::string& tag) {
        auto marker = gms::Marker::create();
        marker->setUserData(tag);
        return marker;
    }

    testing_support::MapFixture f;
    Log log;
    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<CoreDelegate> core = std::make_shared<CoreDelegate>(log);
    std::unique_ptr<GoogleMapProvider> provider;
    std::vector<std::shared_ptr<hvgm::ViewState>> states;
};

// The provider's adapter takes the map view's place as delegate and keeps the earlier one.
TEST_F(DelegateTest, TheAdapterReplacesTheMapsDelegateAndKeepsTheEarlierOne) {
    install({});
    EXPECT_EQ(f.mapView->delegate(), provider->mapViewDelegate());
    EXPECT_EQ(provider->mapViewDelegate()->originalMapViewDelegate(), app);

    const auto other = gms::MapView::create(f.dispatcher);
    const GoogleMapProvider bare(other, "key");
    EXPECT_EQ(other->delegate(), bare.mapViewDelegate());
    EXPECT_EQ(bare.mapViewDelegate()->originalMapViewDelegate(), nullptr);
}

// A tap on a marker that is not tappable must reach nobody, route-marker tag or not.
TEST_F(DelegateTest, ANonTappableMarkerTapReachesNobody) {
    install(everyCallback());
    app->tapAnswer = true;
    provider->routeRenderer()->setRouteMarkerDelegate(std::make_shared<delegate_support::RouteMarkerListener>(log));
    for (const auto& marker : {markerOf(viewState("shop-1")), taggedMarker("start_marker")}) {
        marker->setTappable(false);
        EXPECT_FALSE(f.mapView->tapMarker(marker));
    }
    EXPECT_EQ(log, Log{});
    EXPECT_EQ(f.mapView->selectedMarker(), nullptr);
}

// Whose answer the map view gets for a marker tap: the core SDK delegate's replaces the
// application's; one that throws gives no answer, and the tap still goes on to the next.
struct TapAnswerCase {
    const char* name;
    bool appProvides;
    bool appAnswer;
    bool appThrows;
    bool withCore;
    bool coreAnswer;
    bool coreThrows;
    bool expected;
};
void PrintTo(const TapAnswerCase& c, std::ostream* os) { *os << c.name; }

class MarkerTapAnswer : public DelegateTest, public ::testing::WithParamInterface<TapAnswerCase> {};

TEST_P(MarkerTapAnswer, TheMapViewGetsTheLastAnswerGiven) {
    const auto& c = GetParam();
    install(c.appProvides ? std::set{Callback::didTapMarker} : std::set<Callback>{});
    app->tapAnswer = c.appAnswer;
    if (c.appThrows) app->throwing = {Callback::didTapMarker};
    core->tapAnswer = c.coreAnswer;
    core->throws = c.coreThrows;
    if (!c.withCore) provider->setDelegate(nullptr);
    const auto logged = hv::HVLog::setSink([](const hv::HVLogChannel&, hv::HVLogLevel, std::string_view) {});

    EXPECT_EQ(f.mapView->tapMarker(markerOf(viewState("shop-1"))), c.expected);
    EXPECT_EQ(heardBy(log, "app:"), c.appProvides ? Log{"app:didTapMarker"} : Log{});
    EXPECT_EQ(heardBy(log, "core:"), c.withCore ? Log{"core:didTap(shop-1,marker)"} : Log{});
    hv::HVLog::setSink(logged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerTapAnswer,
    ::testing::Values(
        TapAnswerCase{"no_delegate_answers", false, true, false, false, true, false, false},
        TapAnswerCase{"application_alone", true, true, false, false, false, false, true},
        TapAnswerCase{"core_false_replaces_application_true", true, true, false, true, false, false, false},
        TapAnswerCase{"core_true_replaces_application_false", true, false, false, true, true, false, true},
        TapAnswerCase{"application_not_providing_the_tap", false, true, false, true, false, false, false},
        TapAnswerCase{"throwing_core_keeps_application_answer", true, true, false, true, false, true, true},
        TapAnswerCase{"throwing_application_then_core", true, true, true, true, true, false, true},
        TapAnswerCase{"throwing_application_alone", true, true, true, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A route marker as the core SDK hands it: the tag is its id; clickable so that taps count.
hv::HVViewModelPtr routeMarkerModel(const std::string& tag) {
    return testing_support::ViewModelBuilder(tag)
        .marker({55.676, 12.568})
        .markerProperty(hv::HVModelPropertyKey::clickable, true)
        .icon(platform::Image::render({10, 10}, 1.0, [](cairo_t*) {}))
        .share();
}

// A tap on a drawn route start marker: the application's delegate first, then the route
// renderer's marker delegate with the tag, then the core SDK's delegate with an empty id as a
// marker tap; the map view gets the core SDK delegate's answer.
TEST_F(DelegateTest, ARouteMarkerTapGoesToTheApplicationThenTheRouteThenTheCore) {
    install({Callback::didTapMarker});
    app->tapAnswer = true;
    core->tapAnswer = false;
    const auto routes = provider->routeRenderer();
    routes->setRouteMarkerDelegate(std::make_shared<delegate_support::RouteMarkerListener>(log));
    hv::RouteViewModelProducer route;
    route.polyline = {{55.676, 12.568}, {55.677, 12.569}};
    route.start = routeMarkerModel("start_marker");
    routes->apply(route, false, 0, false, {}, {}, 4.0f, 2.0f, false);
    auto& drawn = dynamic_cast<hvgm::GMRouteRenderer&>(*routes);
    ASSERT_TRUE(f.pumpUntil([&] { return drawn.views().size() == 1; }));
    const auto marker = drawn.views().front()->marker;
    EXPECT_EQ(hvgm::locationId(*marker), "");

    EXPECT_FALSE(f.mapView->tapMarker(marker));
    EXPECT_EQ(log, (Log{"app:didTapMarker", "route:start_marker", "core:didTap(,marker)"}));
}

// Route-marker tags: the exact start and end names and anything that begins with "stop".
TEST(RouteMarkerTag, NamesRouteMarkersExactly) {
    for (const char* tag : {"start_marker", "end_marker", "stop", "stop_3", "stopover"})
        EXPECT_TRUE(hvgm::isRouteMarkerTag(tag)) << tag;
    for (const char* tag : {"", "Stop_1", "start", "start_marker_2", " stop", "end"})
        EXPECT_FALSE(hvgm::isRouteMarkerTag(tag)) << tag;
}

// A tapped overlay is typed by what it is: polygons as `polygon`, anything else (a 2D model's
// ground overlay) as `model2d`; one that is not tappable is not reported or relayed.
struct OverlayCase {
    const char* name;
    std::function<std::shared_ptr<gms::Overlay>()> make;
    bool withViewState;
    bool tappable;
    Log expected;
};
void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

class OverlayTap : public DelegateTest, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(OverlayTap, IsReportedWithItsFeatureType) {
    const auto& c = GetParam();
    install(everyCallback());
    const auto overlay = c.make();
    if (c.withViewState) overlay->setUserData(std::weak_ptr<gms::UserObject>(viewState("area-1")));
    overlay->setTappable(c.tappable);
    f.mapView->tapOverlay(overlay);
    EXPECT_EQ(log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayTap,
    ::testing::Values(OverlayCase{"polygon", [] { return gms::Polygon::create(); }, true, true,
                                  Log{"app:didTapOverlay", "core:didTap(area-1,polygon)"}},
                      OverlayCase{"ground_overlay", [] { return gms::GroundOverlay::create(); }, true, true,
                                  Log{"app:didTapOverlay", "core:didTap(area-1,model2d)"}},
                      OverlayCase{"polygon_without_view_state", [] { return gms::Polygon::create(); }, false, true,
                                  Log{"app:didTapOverlay", "core:didTap(,polygon)"}},
                      OverlayCase{"not_tappable", [] { return gms::Polygon::create(); }, true, false, Log{}}),
    [](const auto& info) { return std::string(info.param.name); });

// A previous delegate that provides only some callbacks hears those, and only those.
TEST_F(DelegateTest, APartialApplicationDelegateHearsOnlyWhatItProvides) {
    install({Callback::didTapInfoWindowOf, Callback::didTapOverlay});
    core->tapAnswer = false;
    const auto marker = markerOf(viewState("shop-1"));
    f.mapView->tapMarker(marker);  // unhandled: its info window opens
    f.mapView->tapInfoWindow();
    const auto polygon = gms::Polygon::create();
    polygon->setTappable(true);
    f.mapView->tapOverlay(polygon);
    EXPECT_EQ(log, (Log{"core:didTap(shop-1,marker)", "app:didTapInfoWindowOf", "core:didTapInfoWindowOf(shop-1)",
                        "app:didTapOverlay", "core:didTap(,polygon)"}));
}

// The my-location button is always answered true, whatever the application's delegate says.
TEST_F(DelegateTest, TheMyLocationButtonIsAlwaysHandled) {
    install({Callback::didTapMyLocationButton});
    app->myLocationAnswer = false;
    EXPECT_TRUE(f.mapView->tapMyLocationButton());
    EXPECT_EQ(log, Log{"app:didTapMyLocationButton"});
    app->throwing = {Callback::didTapMyLocationButton};
    const auto logged = hv::HVLog::setSink([](const hv::HVLogChannel&, hv::HVLogLevel, std::string_view) {});
    EXPECT_TRUE(f.mapView->tapMyLocationButton());
    hv::HVLog::setSink(logged);
}

// Camera events go to the application first, then to the core SDK, each in turn; the
// application hears whether a gesture moves the camera.
TEST_F(DelegateTest, CameraEventsReachTheApplicationThenTheCore) {
    install(everyCallback());
    f.mapView->setCamera({{1, 2}, 10, 0, 0});
    f.mapView->moveCameraByGesture({{1, 3}, 11, 0, 0});
    EXPECT_EQ(log, (Log{"app:willMove", "core:cameraWillMove", "app:didChange", "core:cameraChangedPosition",
                        "app:idleAt", "core:cameraIdle", "app:willMove(gesture)", "core:cameraWillMove",
                        "app:didChange", "core:cameraChangedPosition", "app:idleAt", "core:cameraIdle"}));
}

// A map tap reaches the application, then the core SDK as a coordinate tap; info-window taps
// reach the core SDK only for view states (a route marker's is not reported).
TEST_F(DelegateTest, MapAndInfoWindowTapsReachTheCore) {
    install(everyCallback());
    f.mapView->tapAt({1, 2});
    EXPECT_EQ(log, (Log{"app:didTapAt", "core:didTap(coordinate)"}));
    log.clear();
    f.mapView->setSelectedMarker(taggedMarker("end_marker"));
    f.mapView->tapInfoWindow();
    f.mapView->setSelectedMarker(markerOf(viewState("shop-2")));
    f.mapView->tapInfoWindow();
    EXPECT_EQ(heardBy(log, "core:"), Log{"core:didTapInfoWindowOf(shop-2)"});
}

// The info window: the application's view when it gives one, otherwise the custom info window's
// view for the marker's location; none when the marker has no view state, the location is
// unknown or there is no custom info window.
TEST_F(DelegateTest, InfoWindowsComeFromTheApplicationOrTheCustomInfoWindow) {
    install({Callback::markerInfoWindow});
    hv::HVHalvora::shared().setLocations({{"shop-1", "Shop"}});
    const auto custom = std::make_shared<CustomInfoWindow>();
    provider->setCustomInfoWindow(custom);
    EXPECT_EQ(provider->customInfoWindow(), custom);

    const auto openOn = [&](const std::shared_ptr<gms::Marker>& marker) {
        f.mapView->setSelectedMarker(nullptr);
        f.mapView->setSelectedMarker(marker);
        return f.mapView->infoWindow();
    };
    const auto shop = markerOf(viewState("shop-1"));
    EXPECT_EQ(openOn(shop), custom->view);  // the application answered none
    EXPECT_EQ(custom->asked, std::vector<std::string>{"shop-1"});

    app->infoWindowAnswer = std::make_shared<TestView>();
    EXPECT_EQ(openOn(shop), app->infoWindowAnswer);
    app->infoWindowAnswer = nullptr;

    EXPECT_EQ(openOn(taggedMarker("start_marker")), nullptr);
    EXPECT_EQ(openOn(markerOf(viewState("unknown"))), nullptr);
    provider->setCustomInfoWindow(nullptr);
    EXPECT_EQ(openOn(shop), nullptr);
    EXPECT_EQ(custom->asked.size(), 1u);
}

// The core SDK's delegate is held weakly: once the core SDK drops it, `delegate` reads none and
// taps go on without it.
TEST_F(DelegateTest, TheDelegateReadsAbsentOnceDropped) {
    install({Callback::didTapMarker});
    app->tapAnswer = true;
    EXPECT_EQ(provider->delegate(), core);
    core.reset();
    EXPECT_EQ(provider->delegate(), nullptr);
    EXPECT_TRUE(f.mapView->tapMarker(markerOf(viewState("shop-1"))));
}

// An application delegate that throws is logged and skipped; one that lets itself go during a
// callback stays alive until it returns, and later events go on without it.
TEST_F(DelegateTest, AThrowingOrVanishingApplicationDelegateLeavesTheAdapterWorking) {
    install(everyCallback());
    Log warnings;
    const auto logged = hv::HVLog::setSink([&](const hv::HVLogChannel&, hv::HVLogLevel level, std::string_view text) {
        if (level == hv::HVLogLevel::warning) warnings.emplace_back(text);
    });
    app->throwing = {Callback::didTapAt};
    f.mapView->tapAt({1, 2});
    EXPECT_EQ(log, (Log{"app:didTapAt", "core:didTap(coordinate)"}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("map tap"), std::string::npos) << warnings[0];

    log.clear();
    app->during = [this] { app.reset(); };
    core->tapAnswer = false;
    EXPECT_FALSE(f.mapView->tapMarker(markerOf(viewState("shop-1"))));
    f.mapView->tapAt({1, 2});
    EXPECT_EQ(log, (Log{"app:didTapMarker", "core:didTap(shop-1,marker)", "core:didTap(coordinate)"}));
    hv::HVLog::setSink(logged);
}

// Every event of the map view reaches an application delegate that provides just that one
// callback, through the adapter.
struct EventCase {
    const char* name;
    Callback callback;
    std::function<void(gms::MapView&, const std::shared_ptr<gms::Marker>&)> raise;
    std::string heard;
};
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class EveryEvent : public DelegateTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EveryEvent, ReachesTheApplicationDelegate) {
    const auto& c = GetParam();
    const auto opened = gms::Marker::create();
    f.mapView->setSelectedMarker(opened);  // before any delegate: an info window is open
    install({c.callback});
    const auto marker = markerOf(viewState("shop-1"));
    c.raise(*f.mapView, marker);
    EXPECT_EQ(heardBy(log, "app:"), Log{c.heard});
}

using Map = gms::MapView;
using MarkerPtr = std::shared_ptr<gms::Marker>;

INSTANTIATE_TEST_SUITE_P(
    Cases, EveryEvent,
    ::testing::Values(
        EventCase{"will_move", Callback::willMove, [](Map& m, const MarkerPtr&) { m.setCamera({}); }, "app:willMove"},
        EventCase{"did_change", Callback::didChange, [](Map& m, const MarkerPtr&) { m.setCamera({}); },
                  "app:didChange"},
        EventCase{"idle_at", Callback::idleAt, [](Map& m, const MarkerPtr&) { m.setCamera({}); }, "app:idleAt"},
        EventCase{"tap_at", Callback::didTapAt,
                  [](Map& m, const MarkerPtr&) {
                      m.tapAt({1, 2});
                  },
                  "app:didTapAt"},
        EventCase{"tap_marker", Callback::didTapMarker, [](Map& m, const MarkerPtr& k) { m.tapMarker(k); },
                  "app:didTapMarker"},
        EventCase{"tap_info_window", Callback::didTapInfoWindowOf, [](Map& m, const MarkerPtr&) { m.tapInfoWindow(); },
                  "app:didTapInfoWindowOf"},
        EventCase{"begin_drag", Callback::didBeginDraggingMarker,
                  [](Map& m, const MarkerPtr& k) {
                      m.dragMarker(k, {1, 2});
                  },
                  "app:didBeginDraggingMarker"},
        EventCase{"end_drag", Callback::didEndDraggingMarker,
                  [](Map& m, const MarkerPtr& k) {
                      m.dragMarker(k, {1, 2});
                  },
                  "app:didEndDraggingMarker"},
        EventCase{"drag", Callback::didDragMarker,
                  [](Map& m, const MarkerPtr& k) {
                      m.dragMarker(k, {1, 2});
                  },
                  "app:didDragMarker"},
        EventCase{"start_tile_rendering", Callback::didStartTileRendering,
                  [](Map& m, const MarkerPtr&) { m.renderFrame(); }, "app:didStartTileRendering"},
        EventCase{"finish_tile_rendering", Callback::didFinishTileRendering,
                  [](Map& m, const MarkerPtr&) { m.renderFrame(); }, "app:didFinishTileRendering"},
        EventCase{"tap_overlay", Callback::didTapOverlay,
                  [](Map& m, const MarkerPtr&) {
                      auto polygon = gms::Polygon::create();
                      polygon->setTappable(true);
                      m.tapOverlay(polygon);
                  },
                  "app:didTapOverlay"},
        EventCase{"long_press", Callback::didLongPressAt,
                  [](Map& m, const MarkerPtr&) {
                      m.longPressAt({1, 2});
                  },
                  "app:didLongPressAt"},
        EventCase{"long_press_info_window", Callback::didLongPressInfoWindowOf,
                  [](Map& m, const MarkerPtr&) { m.longPressInfoWindow(); }, "app:didLongPressInfoWindowOf"},
        EventCase{"my_location_button", Callback::didTapMyLocationButton,
                  [](Map& m, const MarkerPtr&) { m.tapMyLocationButton(); }, "app:didTapMyLocationButton"},
        EventCase{"my_location", Callback::didTapMyLocation,
                  [](Map& m, const MarkerPtr&) {
                      m.tapMyLocation({1, 2});
                  },
                  "app:didTapMyLocation"},
        EventCase{"snapshot_ready", Callback::snapshotReady, [](Map& m, const MarkerPtr&) { m.renderFrame(); },
                  "app:snapshotReady"},
        EventCase{"close_info_window", Callback::didCloseInfoWindowOf, [](Map& m, const MarkerPtr&) { m.tapAt({}); },
                  "app:didCloseInfoWindowOf"},
        EventCase{"tap_poi", Callback::didTapPOI,
                  [](Map& m, const MarkerPtr&) { m.tapPointOfInterest("place-7", "Cafe", {1, 2}); },
                  "app:didTapPOI(place-7)"},
        EventCase{"info_contents", Callback::markerInfoContents,
                  [](Map& m, const MarkerPtr& k) { m.setSelectedMarker(k); }, "app:markerInfoContents"},
        EventCase{"info_window", Callback::markerInfoWindow, [](Map& m, const MarkerPtr& k) { m.setSelectedMarker(k); },
                  "app:markerInfoWindow"}),
    [](const auto& info) { return std::string(info.param.name); });

// The default map style: searched among the loaded bundles at every tile-rendering-finished
// event until one bundle yields a style (an unreadable one is passed over), then never again.
class DefaultStyle : public DelegateTest {
  protected:
    DefaultStyle() {
        root = std::filesystem::temp_directory_path() /
               ("halvora-style-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root);
        for (const auto* name : {"first", "second"}) {
            std::filesystem::create_directories(root / name);
            platform::Bundle::registerBundle(root / name);
        }
    }
    ~DefaultStyle() override {
        for (const auto* name : {"first", "second"}) platform::Bundle::unregisterBundle(root / name);
        std::filesystem::remove_all(root);
    }
    std::filesystem::path styleFile(const char* bundle) const {
        return root / bundle / "default_orlenco_googlemaps_style.json";
    }
    void writeStyle(const char* bundle, const std::string& text) { std::ofstream(styleFile(bundle)) << text; }
    std::filesystem::path root;
};

TEST_F(DefaultStyle, IsSearchedUntilABundleYieldsOneThenNeverAgain) {
    install({Callback::didFinishTileRendering});
    writeStyle("first", "{not json");
    f.mapView->renderFrame();
    f.mapView->renderFrame();
    EXPECT_EQ(f.mapView->mapStyle(), std::nullopt);
    EXPECT_FALSE(provider->mapViewDelegate()->didLoadStyling());

    const std::string style = R"([{"featureType":"poi","stylers":[{"visibility":"off"}]}])";
    writeStyle("second", style);
    f.mapView->renderFrame();
    EXPECT_EQ(f.mapView->mapStyle(), style);
    EXPECT_TRUE(provider->mapViewDelegate()->didLoadStyling());

    writeStyle("first", "[]");
    f.mapView->setMapStyle(std::nullopt);
    f.mapView->renderFrame();
    EXPECT_EQ(f.mapView->mapStyle(), std::nullopt);
    EXPECT_EQ(heardBy(log, "app:").size(), 4u);  // the event still reaches the application
}

// The style's name swapped, while lookups run, between a regular file and a link out of the
// bundle: what is read is always the file that was checked, never the one outside.
TEST_F(DefaultStyle, ANameSwappedForALinkOutOfTheBundleIsNeverRead) {
    const std::string inside = R"([{"stylers":[{"saturation":-100}]}])";
    const std::string outside = R"([{"stylers":[{"saturation":100}]}])";
    std::ofstream(root / "outside.json") << outside;
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const auto regular = root / "first" / "regular.tmp";
        const auto link = root / "first" / "link.tmp";
        while (!stop.load()) {
            std::ofstream(regular) << inside;
            std::filesystem::rename(regular, styleFile("first"));
            std::filesystem::create_symlink(root / "outside.json", link);
            std::filesystem::rename(link, styleFile("first"));
        }
    });
    int readOutside = 0;
    for (int i = 0; i < 2000; ++i) {
        f.mapView->setMapStyle(std::nullopt);
        hvgm::GoogleMapViewDelegate::create({})->didFinishTileRendering(*f.mapView);
        readOutside += f.mapView->mapStyle() == outside;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(readOutside, 0);
}

struct StyleFix {
    const char* name;
    // Turns the broken style in `file`, written at `written`, into a good one.
    std::function<void(const std::filesystem::path& file, std::filesystem::file_time_type written)> apply;
    bool readAgain;
};

void PrintTo(const StyleFix& c, std::ostream* os) { *os << c.name; }

// Of one size, so that a fix may keep the file's size.
constexpr std::string_view kGoodStyle = R"([{"stylers":[]}])";
constexpr std::string_view kBrokenStyle = R"([{"stylers":[]}})";

void rewrite(const std::filesystem::path& file, std::string_view text, std::filesystem::file_time_type time) {
    std::ofstream(file) << text;
    std::filesystem::last_write_time(file, time);
}

class AFailedStyle : public DefaultStyle, public ::testing::WithParamInterface<StyleFix> {};

// The search runs at every frame on the main thread: a broken style file is read and parsed once,
// then passed over until the file changes (its modification time, its size, or another file in
// its place).
TEST_P(AFailedStyle, IsReadAgainOnlyOnceItsFileChanges) {
    install({});
    writeStyle("first", std::string(kBrokenStyle));
    f.mapView->renderFrame();
    ASSERT_EQ(f.mapView->mapStyle(), std::nullopt);
    GetParam().apply(styleFile("first"), std::filesystem::last_write_time(styleFile("first")));
    f.mapView->renderFrame();
    std::ifstream in(styleFile("first"));
    const std::string fixed(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(f.mapView->mapStyle(), GetParam().readAgain ? std::optional(fixed) : std::nullopt);
    EXPECT_EQ(provider->mapViewDelegate()->didLoadStyling(), GetParam().readAgain);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultStyle, AFailedStyle,
    ::testing::Values(
        StyleFix{"Unchanged", [](const auto& file, auto written) { rewrite(file, kGoodStyle, written); }, false},
        StyleFix{"NewModificationTime",
                 [](const auto& file, auto written) { rewrite(file, kGoodStyle, written + std::chrono::seconds(1)); },
                 true},
        StyleFix{"NewSize",
                 [](const auto& file, auto written) { rewrite(file, std::string(kGoodStyle) + "\n", written); }, true},
        StyleFix{"AnotherFileInItsPlace",
                 [](const auto& file, auto written) {
                     const auto other = file.parent_path() / "other.tmp";
                     rewrite(other, kGoodStyle, written);
                     std::filesystem::rename(other, file);
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
