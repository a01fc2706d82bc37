#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <ostream>
#include <string>
#include <thread>

#include "platform/mapsdk/map_view.hpp"
#include "provider/gm_camera_operator.hpp"
#include "provider/gm_camera_position.hpp"
#include "provider/gm_camera_update.hpp"
#include "provider/gm_projection.hpp"
#include "provider/google_map_provider.hpp"
#include "provider/lat_lng_bounds_converter.hpp"
#include "tests/support/captured_log.hpp"
#include "tests/support/test_support.hpp"

namespace gms {
// The camera's values in a failure message, not its bytes.
static void PrintTo(const CameraPosition& c, std::ostream* os) {
    *os << "(" << c.target.latitude << ", " << c.target.longitude << ") zoom " << c.zoom << " bearing " << c.bearing
        << " angle " << c.viewingAngle;
}
}  // namespace gms

namespace {

using namespace std::chrono_literals;
using gms::CameraPosition;
using hvgm::GMCameraOperator;
using hvgm::GMCameraPosition;
using platform::Coordinate;
using testing_support::MapFixture;

void expectCamera(const hv::HVCameraPosition& p, Coordinate target, float zoom, double bearing, double angle) {
    EXPECT_EQ(p.target(), target);
    EXPECT_EQ(p.zoom(), zoom);
    EXPECT_EQ(p.bearing(), bearing);
    EXPECT_EQ(p.viewingAngle(), angle);
}

// Shuts the dispatcher down when it goes.
struct ShutDownOnExit {
    ~ShutDownOnExit() { dispatcher.shutdown(); }
    platform::Dispatcher& dispatcher;
};

class CameraOperatorTest : public ::testing::Test {
  protected:
    CameraOperatorTest() { f.mapView->setCamera(start); }
    MapFixture f;
    const CameraPosition start{{52.52, 13.40}, 15.0f, 40.0, 20.0};
    const hv::HVGeoBounds venue{{52.519, 13.401}, {52.521, 13.406}};
};

// Each move must reach the camera in its own way: a move is not animated and resets bearing
// and tilt; animating to a position keeps its bearing and tilt; animating to a target without
// a zoom keeps the zoom of the moment but levels the camera.
TEST_F(CameraOperatorTest, MovesReachTheCameraOnTheMainQueueInCallOrder) {
    auto op = GMCameraOperator::create(f.mapView);
    op->move({1, 2}, 10.0f);
    EXPECT_EQ(f.mapView->camera(), start) << "a move must wait for the main queue";
    f.main().pump();
    EXPECT_EQ(f.mapView->camera(), (CameraPosition{{1, 2}, 10.0f, 0, 0}));
    EXPECT_EQ(f.mapView->animationCount(), 0u);

    f.mapView->setCamera(start);
    op->animate(std::make_shared<GMCameraPosition>(
        std::make_shared<CameraPosition>(CameraPosition{{3, 4}, 12.0f, 90.0, 30.0})));
    op->animate(Coordinate{5, 6}, std::nullopt);
    f.main().pump();
    EXPECT_EQ(f.mapView->camera(), (CameraPosition{{5, 6}, 12.0f, 0, 0}));
    ASSERT_TRUE(f.mapView->lastAnimation());
    EXPECT_EQ(std::get<CameraPosition>(f.mapView->lastAnimation()->to), (CameraPosition{{5, 6}, 12.0f, 0, 0}));
    EXPECT_EQ(f.mapView->animationCount(), 2u);

    op->animate(Coordinate{7, 8}, 17.5f);
    f.main().pump();
    EXPECT_EQ(f.mapView->camera(), (CameraPosition{{7, 8}, 17.5f, 0, 0}));

    op->animate(venue);
    f.main().pump();
    const auto fit = std::get<gms::CameraUpdate>(f.mapView->lastAnimation()->to).fit();
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->bounds, gms::CoordinateBounds(venue.southWest, venue.northEast));
    EXPECT_TRUE(f.mapView->projection().containsCoordinate(venue.center()));
}

struct IgnoredCase {
    std::string name;
    std::function<void(GMCameraOperator&)> change;
    std::string logged;  // what the one log line says
};
void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class IgnoredCameraChange : public CameraOperatorTest, public ::testing::WithParamInterface<IgnoredCase> {};

// Catches a camera left at NaN or infinity (the map clamps the zoom, which NaN passes, and its
// projection then answers NaN for every point), a camera past a pole (the map keeps it, and a
// fit to such bounds leaves it at NaN), a bounds fit whose NaN the bounds' min and max pass
// over, and a change dropped without a word.
TEST_P(IgnoredCameraChange, LeavesTheCameraWhereItWasAndLogs) {
    const auto& c = GetParam();
    testing_support::CapturedLog log;
    c.change(*GMCameraOperator::create(f.mapView));
    f.main().pump();
    EXPECT_EQ(f.mapView->camera(), start);
    EXPECT_EQ(f.mapView->animationCount(), 0u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();
std::shared_ptr<GMCameraPosition> at(CameraPosition camera) { return GMCameraPosition::make(camera); }

INSTANTIATE_TEST_SUITE_P(GMCameraOperator, IgnoredCameraChange,
                         ::testing::Values(IgnoredCase{"moveToATargetThatIsNotANumber",
                                                       [](auto& op) {
                                                           op.move({kNaN, 13.4}, 15.0f);
                                                       },
                                                       "move ignored: its target"},
                                           IgnoredCase{"moveToAnInfiniteLongitude",
                                                       [](auto& op) {
                                                           op.move({52.5, kInf}, 15.0f);
                                                       },
                                                       "move ignored: its target"},
                                           IgnoredCase{"moveToALatitudePastTheNorthPole",
                                                       [](auto& op) {
                                                           op.move({90.5, 13.4}, 15.0f);
                                                       },
                                                       "move ignored: its target has a latitude outside ±90°"},
                                           IgnoredCase{"moveWithAZoomThatIsNotANumber",
                                                       [](auto& op) {
                                                           op.move({52.5, 13.4}, kNaNf);
                                                       },
                                                       "move ignored: its zoom"},
                                           IgnoredCase{"moveWithAnInfiniteZoom",
                                                       [](auto& op) {
                                                           op.move({52.5, 13.4}, -kInff);
                                                       },
                                                       "move ignored: its zoom"},
                                           IgnoredCase{"animateToABearingThatIsNotANumber",
                                                       [](auto& op) {
                                                           op.animate(at({{52.5, 13.4}, 15.0f, kNaN, 0.0}));
                                                       },
                                                       "animation ignored: its bearing"},
                                           IgnoredCase{"animateToAnInfiniteViewingAngle",
                                                       [](auto& op) {
                                                           op.animate(at({{52.5, 13.4}, 15.0f, 0.0, kInf}));
                                                       },
                                                       "animation ignored: its viewing angle"},
                                           IgnoredCase{"animateToAFarLatitude",
                                                       [](auto& op) {
                                                           op.animate(at({{1e308, 13.4}, 15.0f, 0.0, 0.0}));
                                                       },
                                                       "animation ignored: its target has a latitude outside ±90°"},
                                           IgnoredCase{"animateToATargetThatIsNotANumber",
                                                       [](auto& op) {
                                                           op.animate(Coordinate{kNaN, kNaN}, std::nullopt);
                                                       },
                                                       "animation ignored: its target"},
                                           IgnoredCase{"animateToATargetPastTheSouthPole",
                                                       [](auto& op) {
                                                           op.animate(Coordinate{-90.5, 13.4}, 15.0f);
                                                       },
                                                       "animation ignored: its target has a latitude outside ±90°"},
                                           IgnoredCase{"animateWithAZoomThatIsNotANumber",
                                                       [](auto& op) {
                                                           op.animate(Coordinate{1, 2}, kNaNf);
                                                       },
                                                       "animation ignored: its zoom"},
                                           IgnoredCase{"fitBoundsWithANaNTheirMinAndMaxPassOver",
                                                       [](auto& op) {
                                                           op.animate(hv::HVGeoBounds{{52.5, 13.40}, {kNaN, 13.41}});
                                                       },
                                                       "fit ignored: its bounds"},
                                           IgnoredCase{"fitInfiniteBounds",
                                                       [](auto& op) {
                                                           op.animate(hv::HVGeoBounds{{-kInf, 13.4}, {52.5, 13.5}});
                                                       },
                                                       "fit ignored: its bounds"},
                                           IgnoredCase{"fitBoundsWithAFarLatitude",
                                                       [](auto& op) {
                                                           op.animate(hv::HVGeoBounds{{52.5, 13.4}, {1e308, 13.5}});
                                                       },
                                                       "fit ignored: its bounds have a latitude outside ±90°"},
                                           IgnoredCase{"fitBoundsPastTheSouthPole",
                                                       [](auto& op) {
                                                           op.animate(hv::HVGeoBounds{{-90.5, 13.4}, {52.5, 13.5}});
                                                       },
                                                       "fit ignored: its bounds have a latitude outside ±90°"}),
                         [](const auto& info) { return info.param.name; });

// The camera for bounds that name no place has nothing to show: the fallback camera, with a
// word, whatever the map view would make of them (a camera past a pole, or none at all).
TEST_F(CameraOperatorTest, CameraForBoundsOffTheGlobeIsTheFallbackAndLogged) {
    const auto op = GMCameraOperator::create(f.mapView);
    struct Case {
        const char* name;
        hv::HVGeoBounds bounds;
    };
    for (const auto& c :
         {Case{"latitude not a number", {{52.5, 13.4}, {kNaN, 13.5}}},
          Case{"infinite longitude", {{52.5, 13.4}, {52.6, kInf}}}, Case{"far latitude", {{52.5, 13.4}, {1e308, 13.5}}},
          Case{"past the south pole", {{-90.5, 13.4}, {52.6, 13.5}}}}) {
        SCOPED_TRACE(c.name);
        testing_support::CapturedLog log;
        expectCamera(*op->camera(c.bounds, {}), {0, 0}, 5.0f, 0.0, 0.0);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("camera for bounds ignored: its bounds"), std::string::npos) << lines[0];
    }
}

struct WrapCase {
    std::string name;
    double longitude;
    double wrapped;  // the same meridian within [-180, 180)
};
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class LongitudeRoundTheGlobe : public CameraOperatorTest, public ::testing::WithParamInterface<WrapCase> {};

// Catches a longitude that went round the globe kept as it is (the map stores 1e300, and the
// bounds' narrower way round then spans the antimeridian) or refused: every change, and the
// camera for bounds, must land on the same meridian within ±180°, without a word.
TEST_P(LongitudeRoundTheGlobe, EveryChangeLandsOnTheSameMeridianWithinTheRange) {
    const auto& c = GetParam();
    const auto op = GMCameraOperator::create(f.mapView);
    testing_support::CapturedLog log;
    const auto camera = [&](const std::function<void()>& change) {
        f.mapView->setCamera(start);
        change();
        f.main().pump();
        return f.mapView->camera();
    };
    EXPECT_EQ(camera([&] { op->move({52.5, c.longitude}, 15.0f); }), (CameraPosition{{52.5, c.wrapped}, 15.0f, 0, 0}));
    EXPECT_EQ(camera([&] {
                  op->animate(at({{52.5, c.longitude}, 16.0f, 30.0, 10.0}));
              }),
              (CameraPosition{{52.5, c.wrapped}, 16.0f, 30.0, 10.0}));
    EXPECT_EQ(camera([&] {
                  op->animate(Coordinate{52.5, c.longitude}, 17.0f);
              }),
              (CameraPosition{{52.5, c.wrapped}, 17.0f, 0, 0}));

    const auto bounds = [](double longitude) { return hv::HVGeoBounds{{52.5, longitude}, {52.6, longitude}}; };
    const auto fitted = camera([&] { op->animate(bounds(c.longitude)); });
    ASSERT_TRUE(f.mapView->lastAnimation());
    const auto fit = std::get<gms::CameraUpdate>(f.mapView->lastAnimation()->to).fit();
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->bounds, gms::CoordinateBounds({52.5, c.wrapped}, {52.6, c.wrapped}));
    EXPECT_EQ(fitted, camera([&] { op->animate(bounds(c.wrapped)); }));

    const auto forBounds = op->camera(bounds(c.longitude), {10, 20, 30, 40});
    const auto expected = op->camera(bounds(c.wrapped), {10, 20, 30, 40});
    expectCamera(*forBounds, expected->target(), expected->zoom(), 0.0, 0.0);
    EXPECT_NE(forBounds->zoom(), GMCameraOperator::kFallbackZoom);
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    GMCameraOperator, LongitudeRoundTheGlobe,
    ::testing::Values(WrapCase{"onceRoundEast", 193.5, -166.5}, WrapCase{"onceRoundWest", -193.5, 166.5},
                      WrapCase{"halfWayRoundEastIsTheWestEdge", 540.0, -180.0},
                      WrapCase{"halfWayRoundWestIsTheWestEdge", -540.0, -180.0},
                      WrapCase{"twoToTheSixtieth", 1152921504606846976.0, 136.0},
                      WrapCase{"minusTwoToTheSixtieth", -1152921504606846976.0, -136.0},
                      WrapCase{"fromAHostileReply", 1e300, 0.0}, WrapCase{"nearTheLargestDouble", 1e308, -64.0},
                      WrapCase{"theEastEdgeStays", 180.0, 180.0}, WrapCase{"theWestEdgeStays", -180.0, -180.0}),
    [](const auto& info) { return info.param.name; });

// A queued move holds its operator, so a caller may drop the operator at once.
TEST_F(CameraOperatorTest, AQueuedMoveKeepsItsOperatorAlive) {
    std::weak_ptr<GMCameraOperator> watch;
    {
        auto op = GMCameraOperator::create(f.mapView);
        watch = op;
        op->move({1, 2}, 10.0f);
    }
    EXPECT_FALSE(watch.expired());
    f.main().pump();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(f.mapView->camera().target, (Coordinate{1, 2}));
}

// Once the map view is gone, moves do nothing, whether it went before the call or before the
// item ran, and reads give their fallbacks.
TEST(CameraOperatorWithoutMap, MovesDoNothingAndReadsFallBack) {
    for (const bool goneBeforeCall : {true, false}) {
        SCOPED_TRACE(goneBeforeCall ? "gone before the call" : "gone before the item ran");
        MapFixture f;
        auto op = GMCameraOperator::create(f.mapView);
        std::weak_ptr<gms::MapView> watch = f.mapView;
        if (goneBeforeCall) f.mapView.reset();
        op->move({1, 2}, 10.0f);
        op->animate(hv::HVGeoBounds{{1, 1}, {2, 2}});
        op->animate(Coordinate{1, 2}, std::nullopt);
        op->animate(GMCameraPosition::make({{1, 2}, 3.0f, 0, 0}));
        f.mapView.reset();
        EXPECT_TRUE(watch.expired());
        f.main().pump();

        expectCamera(*op->position(), {0, 0}, 0.0f, 0.0, 0.0);
        expectCamera(*op->camera({{1, 1}, {2, 2}}, {}), {0, 0}, 5.0f, 0.0, 0.0);
        const auto projection = op->projection();
        EXPECT_EQ(projection->visibleRegion(), hv::HVGeoRegion{});
        EXPECT_EQ(projection->coordinateFor({100, 100}), (Coordinate{0, 0}));
        EXPECT_EQ(projection->pointFor({52, 13}), (platform::Point{0, 0}));
    }
}

// A wrapper from `position` is a snapshot: it must not follow the camera afterwards.
TEST_F(CameraOperatorTest, PositionKeepsTheValuesOfTheMomentItWasRead) {
    auto op = GMCameraOperator::create(f.mapView);
    const auto before = op->position();
    op->move({1, 2}, 3.0f);
    f.main().pump();
    expectCamera(*before, start.target, start.zoom, start.bearing, start.viewingAngle);
    expectCamera(*op->position(), {1, 2}, 3.0f, 0.0, 0.0);
    // cameraWithTarget ignores the receiver's own values.
    expectCamera(*before->cameraWithTarget({7, 8}, 9.5f), {7, 8}, 9.5f, 0.0, 0.0);
    expectCamera(*GMCameraPosition().cameraWithTarget({7, 8}, 9.5f), {7, 8}, 9.5f, 0.0, 0.0);
}

// From the main thread the camera for bounds must come back at once: a hop would wait on the
// very queue the caller is supposed to pump.
TEST_F(CameraOperatorTest, CameraForBoundsOnTheMainThreadDoesNotWait) {
    auto op = GMCameraOperator::create(f.mapView);
    const auto camera = op->camera(venue, {10, 20, 30, 40});
    const auto expected = f.mapView->cameraForBounds({venue.northEast, venue.southWest}, {10, 20, 30, 40});
    ASSERT_TRUE(expected);
    expectCamera(*camera, expected->target, expected->zoom, 0.0, 0.0);
    // No room inside the insets: the fallback camera.
    expectCamera(*op->camera(venue, {0, 300, 0, 300}), {0, 0}, 5.0f, 0.0, 0.0);
}

// From another thread the call runs on the main queue while the main thread pumps, and it must
// come back with the fallback, not hang, when the queue shuts down before or while it waits.
TEST_F(CameraOperatorTest, CameraForBoundsFromAnotherThread) {
    auto op = GMCameraOperator::create(f.mapView);
    using Camera = std::shared_ptr<hv::HVCameraPosition>;
    std::future<Camera> answer, waiting, late;
    std::future<std::shared_ptr<hv::HVProjection>> projection;
    std::promise<void> asked;
    // Declared after the callers' futures, so that it goes first: should an assertion end the
    // test early, a caller still waiting for the main queue is let go before its future's
    // destructor waits for it.
    const ShutDownOnExit shutDownFirst{*f.dispatcher};
    answer = std::async(std::launch::async, [&] { return op->camera(venue, {}); });
    ASSERT_TRUE(f.pumpUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    const auto expected = f.mapView->cameraForBounds({venue.northEast, venue.southWest}, {});
    expectCamera(*answer.get(), expected->target, expected->zoom, 0.0, 0.0);

    projection = std::async(std::launch::async, [&] { return op->projection(); });
    ASSERT_TRUE(f.pumpUntil([&] { return projection.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(projection.get()->visibleRegion(), [&] {
        const auto r = f.mapView->projection().visibleRegion();
        return hv::HVGeoRegion(r.nearLeft, r.farLeft, r.farRight, r.nearRight);
    }());

    // Shut down while a caller waits: the caller learns it as soon as the queue closes.
    waiting = std::async(std::launch::async, [&] {
        asked.set_value();
        return op->camera(venue, {});
    });
    ASSERT_EQ(asked.get_future().wait_for(20s), std::future_status::ready);
    // The caller may or may not have queued its item yet; either way it must not hang.
    f.dispatcher->shutdown();
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    expectCamera(*waiting.get(), {0, 0}, 5.0f, 0.0, 0.0);

    // Shut down before the call.
    late = std::async(std::launch::async, [&] { return op->camera(venue, {}); });
    ASSERT_EQ(late.wait_for(20s), std::future_status::ready);
    expectCamera(*late.get(), {0, 0}, 5.0f, 0.0, 0.0);
}

struct ProjectionCase {
    std::string name;
    float zoom;
    double bearing;
    platform::EdgeInsets padding;
};

void PrintTo(const ProjectionCase& c, std::ostream* os) { *os << c.name; }

class ProjectionRoundTrip : public ::testing::TestWithParam<ProjectionCase> {};

// A point turned into a coordinate and back must land where it started, whatever the zoom,
// bearing and padding; a slip shows as a point off by the padding, a rotation or a scale.
TEST_P(ProjectionRoundTrip, PointToCoordinateAndBack) {
    const auto& c = GetParam();
    MapFixture f;
    f.mapView->setMinZoom(1, 21);
    f.mapView->setPadding(c.padding);
    f.mapView->setCamera({{52.52, 13.40}, c.zoom, c.bearing, 0});
    const auto projection = GMCameraOperator::create(f.mapView)->projection();
    for (const platform::Point p :
         {platform::Point{0, 0}, platform::Point{195, 422}, platform::Point{390, 844}, platform::Point{12.5, 700.25}}) {
        const auto back = projection->pointFor(projection->coordinateFor(p));
        EXPECT_NEAR(back.x, p.x, 1e-6);
        EXPECT_NEAR(back.y, p.y, 1e-6);
    }
    // The camera target sits at the centre of the padded viewport.
    const auto centre = projection->pointFor({52.52, 13.40});
    EXPECT_NEAR(centre.x, c.padding.left + (390 - c.padding.left - c.padding.right) / 2, 1e-6);
    EXPECT_NEAR(centre.y, c.padding.top + (844 - c.padding.top - c.padding.bottom) / 2, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(GMProjection, ProjectionRoundTrip,
                         ::testing::Values(ProjectionCase{"CityZoomNorthUp", 12.0f, 0.0, {}},
                                           ProjectionCase{"VenueZoomTurned", 18.0f, 135.0, {}},
                                           ProjectionCase{"MaxZoomWithPadding", 21.0f, 0.0, {100, 20, 50, 10}},
                                           ProjectionCase{"LowZoomTurnedAndPadded", 3.0f, 270.0, {0, 60, 200, 0}}),
                         [](const auto& info) { return info.param.name; });

// The corners are passed by name; a swap between near and far or left and right shows here.
TEST_F(CameraOperatorTest, VisibleRegionKeepsEachCornerUnderItsName) {
    f.mapView->setCamera({{52.52, 13.40}, 16.0f, 0, 0});
    const auto region = GMCameraOperator::create(f.mapView)->projection()->visibleRegion();
    EXPECT_LT(region.nearLeft.latitude, region.farLeft.latitude);
    EXPECT_LT(region.nearRight.latitude, region.farRight.latitude);
    EXPECT_LT(region.nearLeft.longitude, region.nearRight.longitude);
    EXPECT_LT(region.farLeft.longitude, region.farRight.longitude);
    const auto r = f.mapView->projection().visibleRegion();
    EXPECT_EQ(region, hv::HVGeoRegion(r.nearLeft, r.farLeft, r.farRight, r.nearRight));
}

// The converters must carry each corner to the same corner.
TEST(LatLngBoundsConverter, RoundTripKeepsBothCorners) {
    const hv::HVGeoBounds bounds({52.519, 13.401}, {52.521, 13.406});
    const auto google = hvgm::LatLngBoundsConverter::convertToGoogleBounds(bounds);
    EXPECT_EQ(google.southWest(), bounds.southWest);
    EXPECT_EQ(google.northEast(), bounds.northEast);
    EXPECT_EQ(hvgm::LatLngBoundsConverter::convertToHVBounds(google), bounds);
}

// Each factory must make its own kind of fit with the bounds given, not the receiver's.
TEST(GMCameraUpdate, FactoriesMakeTheirOwnFits) {
    const hv::HVGeoBounds bounds({1, 2}, {3, 4});
    const hvgm::GMCameraUpdate receiver;
    struct Case {
        const char* name;
        std::shared_ptr<hv::HVCameraUpdate> update;
        platform::EdgeInsets insets;
    };
    for (const auto& c : {Case{"no padding", receiver.fitBounds(bounds), {64, 64, 64, 64}},
                          Case{"padding", receiver.fitBoundsWithPadding(bounds, 12.5), {12.5, 12.5, 12.5, 12.5}},
                          Case{"insets", receiver.fitBoundsWithEdgeInserts(bounds, {1, 2, 3, 4}), {1, 2, 3, 4}}}) {
        SCOPED_TRACE(c.name);
        const auto& update = std::dynamic_pointer_cast<hvgm::GMCameraUpdate>(c.update)->googleCameraUpdate();
        ASSERT_TRUE(update && update->fit());
        EXPECT_EQ(update->fit()->bounds, gms::CoordinateBounds({1, 2}, {3, 4}));
        EXPECT_EQ(update->fit()->insets, c.insets);
    }
    EXPECT_FALSE(receiver.googleCameraUpdate());
}

// The provider hands out a new operator on each read and keeps a default camera position.
TEST(ProviderCamera, EachReadGivesANewOperatorOverTheMap) {
    MapFixture f;
    hvgm::GoogleMapProvider provider(f.mapView, std::nullopt);
    const auto a = provider.cameraOperator();
    EXPECT_NE(a, provider.cameraOperator());
    expectCamera(*provider.cameraPosition(), {0, 0}, 0.0f, 0.0, 0.0);
    a->move({1, 2}, 4.0f);
    f.main().pump();
    EXPECT_EQ(f.mapView->camera().target, (Coordinate{1, 2}));
}

}  // namespace
