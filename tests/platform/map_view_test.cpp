#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/hv_geometry_utils.hpp"
#include "platform/mapsdk/coordinate_bounds.hpp"
#include "platform/mapsdk/geometry_utils.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "tests/support/test_support.hpp"

namespace {

using platform::Coordinate;
using testing_support::MapFixture;

TEST(Projection, PointAndCoordinateRoundTripUnderBearingAndPadding) {
    MapFixture f;
    f.mapView->setViewportSize({400, 800});
    f.mapView->setPadding({100, 20, 0, 40});
    f.mapView->setCamera({{52.52, 13.405}, 17.0f, 30.0, 0.0});
    const auto projection = f.mapView->projection();
    // The camera target sits at the centre of the padded viewport.
    const auto centre = projection.pointForCoordinate({52.52, 13.405});
    EXPECT_NEAR(centre.x, 20 + (400 - 60) / 2.0, 1e-6);
    EXPECT_NEAR(centre.y, 100 + 700 / 2.0, 1e-6);
    for (const Coordinate c : {Coordinate{52.521, 13.404}, Coordinate{52.519, 13.41}}) {
        const auto back = projection.coordinateForPoint(projection.pointForCoordinate(c));
        EXPECT_NEAR(back.latitude, c.latitude, 1e-9);
        EXPECT_NEAR(back.longitude, c.longitude, 1e-9);
    }
    // Bearing 90: east is up on the screen.
    f.mapView->setCamera({{0, 0}, 10.0f, 90.0, 0.0});
    const auto east = f.mapView->projection().pointForCoordinate({0, 0.01});
    const auto origin = f.mapView->projection().pointForCoordinate({0, 0});
    EXPECT_LT(east.y, origin.y);
    EXPECT_NEAR(east.x, origin.x, 1e-6);
}

TEST(MapView, ZoomIsClampedToItsLimits) {
    MapFixture f;
    f.mapView->setMinZoom(1, 21);
    f.mapView->setCamera({{0, 0}, 25.0f, 0, 0});
    EXPECT_EQ(f.mapView->camera().zoom, 21.0f);
    f.mapView->setMinZoom(5, 3);  // ignored
    EXPECT_EQ(f.mapView->minZoom(), 1.0f);
}

TEST(MapView, KeepsAttachedOverlaysAliveAndForgetsTakenOffOnes) {
    MapFixture f;
    std::weak_ptr<gms::Marker> watch;
    {
        auto marker = gms::Marker::create({1, 2});
        watch = marker;
        marker->setMap(f.mapView);
        f.mapView->setSelectedMarker(marker);
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(f.mapView->overlayCount(), 1u);
    watch.lock()->setMap(nullptr);
    EXPECT_EQ(f.mapView->selectedMarker(), nullptr);  // a marker off the map cannot stay selected
    EXPECT_TRUE(watch.expired());
}

// Overlays leave from the front, the middle and the end of the attach order, move to a second
// map view and come back: the map views list what they hold, in the order it was attached.
TEST(MapView, ListsItsOverlaysInAttachOrderAsTheyComeAndGo) {
    MapFixture f;
    const auto other = gms::MapView::create(f.dispatcher);
    std::vector<std::shared_ptr<gms::Overlay>> made;
    for (int i = 0; i < 6; ++i) {
        made.push_back(i % 2 ? std::shared_ptr<gms::Overlay>(gms::Polygon::create())
                             : std::shared_ptr<gms::Overlay>(gms::Marker::create({1.0 * i, 0})));
        made.back()->setMap(f.mapView);
    }
    made[0]->setMap(nullptr);
    made[3]->setMap(other);
    made[5]->setMap(nullptr);
    made[0]->setMap(f.mapView);  // back, now the latest
    made[3]->setMap(f.mapView);
    made[2]->setMap(f.mapView);  // already there: stays in its place
    using List = std::vector<std::shared_ptr<gms::Overlay>>;
    EXPECT_EQ(f.mapView->overlays(), (List{made[1], made[2], made[4], made[0], made[3]}));
    EXPECT_EQ(f.mapView->overlayCount(), 5u);
    EXPECT_TRUE(other->overlays().empty());
    for (const auto& overlay : made) overlay->setMap(nullptr);
    EXPECT_EQ(f.mapView->overlayCount(), 0u);
    made[4]->setMap(other);
    EXPECT_EQ(other->overlays(), List{made[4]});
}
// Changing a map object off the main thread is a bug the headless view must catch.
TEST(MapView, MutationOffTheMainThreadIsReported) {
    MapFixture f;
    auto marker = gms::Marker::create();
    ::testing::TestPartResultArray failures;
    {
        // Installed before the work is posted, so the background thread reports into it.
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
        std::promise<bool> threw;
        f.dispatcher->background().post([&] {
            try {
                marker->setPosition({1, 1});
                threw.set_value(false);
            } catch (const testing_support::ThreadViolation&) {
                threw.set_value(true);
            }
        });
        EXPECT_TRUE(threw.get_future().get());
    }
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(marker->setterCounts()[gms::Attribute::position], 0u);
}

TEST(GeometryUtils, OffsetDistanceAndHeadingAgreeOnTheSphere) {
    const Coordinate start{0, 0};
    const auto east = gms::geometryOffset(start, 100, 90);
    EXPECT_NEAR(east.latitude, 0, 1e-12);
    EXPECT_NEAR(east.longitude, 0.00089932, 1e-8);
    const auto north = gms::geometryOffset(east, 50, 0);
    EXPECT_NEAR(north.latitude, 0.00044966, 1e-8);
    EXPECT_NEAR(gms::geometryDistance(start, east), 100, 1e-6);
    EXPECT_NEAR(gms::geometryHeading(start, east), 90, 1e-9);
    const auto mid = gms::geometryInterpolate({0, 0}, {0, 10}, 0.5);
    EXPECT_NEAR(mid.longitude, 5, 1e-9);
}

// Catches a NaN coordinate turned into a plausible number (half the Earth's circumference, a
// bearing of 0) that would pass for a real distance, and the facade disagreeing with the map.
TEST(GeometryUtils, FacadeGivesNaNForNaNAndAgreesWithTheMap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<Coordinate, Coordinate>> unknown = {
        {{nan, 0}, {1, 1}}, {{0, nan}, {1, 1}}, {{0, 0}, {nan, 1}}, {{0, 0}, {1, nan}}, {{nan, nan}, {nan, nan}}};
    for (const auto& [from, to] : unknown) {
        SCOPED_TRACE(testing::Message() << from.latitude << "," << from.longitude << " " << to.latitude << ","
                                        << to.longitude);
        EXPECT_TRUE(std::isnan(hv::HVGeometryUtils::distance(hv::HVGeoPoint(from), hv::HVGeoPoint(to))));
        EXPECT_TRUE(std::isnan(hv::HVGeometryUtils::bearingBetweenPoints(from, to)));
        EXPECT_TRUE(
            std::isnan(hv::HVPoint(from.latitude, from.longitude).distanceTo(hv::HVPoint(to.latitude, to.longitude))));
    }
    // Antipodes: rounding may push the haversine term past 1; the answer stays half the circumference.
    const double half = std::numbers::pi * gms::kEarthRadiusMeters;
    EXPECT_NEAR(hv::HVGeometryUtils::distance(hv::HVGeoPoint({0, 0}), hv::HVGeoPoint({0, 180})), half, 1e-6);
    EXPECT_NEAR(hv::HVGeometryUtils::distance(hv::HVGeoPoint({45, 10}), hv::HVGeoPoint({-45, -170})), half, 1e-6);
    const Coordinate a{55.6761, 12.5683};
    const Coordinate b{52.52, 13.405};
    EXPECT_EQ(hv::HVGeometryUtils::distance(hv::HVGeoPoint(a), hv::HVGeoPoint(b)), gms::geometryDistance(a, b));
    EXPECT_EQ(hv::HVGeometryUtils::bearingBetweenPoints(a, b), gms::geometryHeading(a, b));
}

TEST(CoordinateBounds, TakesTheNarrowerWayRoundTheGlobe) {
    const gms::CoordinateBounds b({10, 170}, {-10, -170});
    EXPECT_EQ(b.southWest(), (Coordinate{-10, 170}));
    EXPECT_EQ(b.northEast(), (Coordinate{10, -170}));
    EXPECT_TRUE(b.contains({0, 180}));
    EXPECT_FALSE(b.contains({0, 0}));
}

// Runs `work` on a thread of its own and waits for it at most `bound`: a normalisation that
// loops on a far longitude must fail the test rather than hang the suite. A thread that never
// ends is left behind; the test has failed by then.
template <class F>
auto finishing(F work, std::chrono::seconds bound = std::chrono::seconds(10)) -> std::optional<decltype(work())> {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(bound) != std::future_status::ready) return std::nullopt;
    return result.get();
}

struct FarLongitudeCase {
    std::string name;
    double longitude;
    bool contained;  // in bounds from longitude -10 east to 30
};
void PrintTo(const FarLongitudeCase& c, std::ostream* os) { *os << c.name << " (" << c.longitude << ")"; }

class FarLongitude : public ::testing::TestWithParam<FarLongitudeCase> {};

// A longitude whole turns off the globe lies on the same meridian as its remainder; one that is
// not finite lies on none. Both answers must come at once, whatever the size: a server may send
// any number, and the camera fit reads these bounds on the main thread.
TEST_P(FarLongitude, ContainsAndIncludingAnswerAtOnce) {
    const auto& c = GetParam();
    const gms::CoordinateBounds bounds({0, -10}, {20, 30});
    const Coordinate probe{10, c.longitude};
    const auto answer = finishing([bounds, probe] {
        const auto grown = bounds.including(probe);
        return std::pair{bounds.contains(probe), grown.contains(probe)};
    });
    ASSERT_TRUE(answer) << "no answer within the bound";
    EXPECT_EQ(answer->first, c.contained);
    // Grown bounds hold whatever finite longitude they were grown by.
    if (std::isfinite(c.longitude)) {
        EXPECT_TRUE(answer->second);
    }
}

// 360 × 2^40 turns is an exact double, so the remainder of each case is known exactly; 1e300 is
// a multiple of 360 and 1e13 lies 280° (that is -80°) east of 0.
constexpr double kManyTurns = 360.0 * 1099511627776.0;
INSTANTIATE_TEST_SUITE_P(
    CoordinateBounds, FarLongitude,
    ::testing::Values(FarLongitudeCase{"manyTurnsEastInside", kManyTurns + 20, true},
                      FarLongitudeCase{"manyTurnsWestInside", -kManyTurns - 5, true},
                      FarLongitudeCase{"manyTurnsEastOutside", kManyTurns + 40, false},
                      FarLongitudeCase{"manyTurnsWestOutside", -kManyTurns - 50, false},
                      FarLongitudeCase{"tenTrillion", 1e13, false}, FarLongitudeCase{"hugeEast", 1e300, true},
                      FarLongitudeCase{"hugeWest", -1e300, true},
                      FarLongitudeCase{"infinityEast", std::numeric_limits<double>::infinity(), false},
                      FarLongitudeCase{"infinityWest", -std::numeric_limits<double>::infinity(), false},
                      FarLongitudeCase{"notANumber", std::numeric_limits<double>::quiet_NaN(), false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
