#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/mapsdk/camera_update.hpp"
#include "platform/mapsdk/coordinate_bounds.hpp"
#include "tests/support/test_support.hpp"

namespace {

using gms::CameraPosition;
using gms::CameraUpdate;
using gms::CoordinateBounds;
using platform::Coordinate;
using platform::EdgeInsets;
using testing_support::MapFixture;

struct FitCase {
    std::string name;
    Coordinate a, b;
    platform::Size viewport;
    EdgeInsets padding;  // the map view's
    EdgeInsets insets;   // the fit's
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class CameraFit : public ::testing::TestWithParam<FitCase> {};

// A fit that leaves part of the bounds off screen, centres them off the inset area, or fits
// them loosely when they could be larger, shows here: every corner must land inside the
// viewport less padding and insets, and the bounds must touch two opposite edges of that area.
TEST_P(CameraFit, ShowsTheBoundsTightlyInsideTheInsets) {
    const FitCase& c = GetParam();
    MapFixture f;
    f.mapView->setViewportSize(c.viewport);
    f.mapView->setPadding(c.padding);
    f.mapView->setCamera({{10, 10}, 3.0f, 45.0, 30.0});
    const CoordinateBounds bounds(c.a, c.b);
    f.mapView->moveCamera(CameraUpdate::fitBounds(bounds, c.insets));
    EXPECT_EQ(f.mapView->camera().bearing, 0.0);
    EXPECT_EQ(f.mapView->camera().viewingAngle, 0.0);

    const double left = c.padding.left + c.insets.left;
    const double right = c.viewport.width - c.padding.right - c.insets.right;
    const double top = c.padding.top + c.insets.top;
    const double bottom = c.viewport.height - c.padding.bottom - c.insets.bottom;
    const auto projection = f.mapView->projection();
    const auto sw = projection.pointForCoordinate(bounds.southWest());
    const auto ne = projection.pointForCoordinate(bounds.northEast());
    constexpr double eps = 1e-6;
    for (const auto p : {sw, ne}) {
        EXPECT_GE(p.x, left - eps);
        EXPECT_LE(p.x, right + eps);
        EXPECT_GE(p.y, top - eps);
        EXPECT_LE(p.y, bottom + eps);
    }
    // Tight: the limiting dimension fills the area to within the float rounding of the zoom.
    const double fillX = (ne.x - sw.x) / (right - left);
    const double fillY = (sw.y - ne.y) / (bottom - top);
    EXPECT_GT(std::max(fillX, fillY), 0.9999);
    // Centred in the area, not on the padded viewport's centre.
    EXPECT_NEAR((sw.x + ne.x) / 2, (left + right) / 2, 1e-6);
    EXPECT_NEAR((sw.y + ne.y) / 2, (top + bottom) / 2, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    MapView, CameraFit,
    ::testing::Values(
        FitCase{"Venue", {52.5190, 13.4010}, {52.5210, 13.4060}, {390, 844}, {}, {}},
        FitCase{"TallBoundsWideView", {-10, 0}, {10, 1}, {800, 400}, {}, {20, 20, 20, 20}},
        FitCase{"UnevenInsets", {52.5190, 13.4010}, {52.5210, 13.4060}, {390, 844}, {}, {200, 10, 40, 90}},
        FitCase{"MapPaddingAndInsets", {40.70, -74.02}, {40.72, -73.99}, {400, 600}, {50, 0, 80, 30}, {10, 20, 30, 40}},
        FitCase{"AcrossTheAntimeridian", {-20, 175}, {-10, -175}, {390, 844}, {}, {16, 16, 16, 16}},
        FitCase{"SouthernHemisphere", {-33.87, 151.20}, {-33.85, 151.22}, {1024, 768}, {}, {64, 64, 64, 64}}),
    [](const auto& info) { return info.param.name; });

// A fit where nothing can be shown must give no camera rather than a wild zoom or a NaN target.
TEST(MapViewCamera, GivesNoCameraWhereNoneFits) {
    MapFixture f;
    f.mapView->setViewportSize({400, 400});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const CoordinateBounds venue({1, 1}, {2, 2});
    EXPECT_FALSE(f.mapView->cameraForBounds(venue, {0, 250, 0, 250}));  // wider than the view
    EXPECT_FALSE(f.mapView->cameraForBounds(venue, {200, 0, 200, 0}));  // exactly used up
    EXPECT_FALSE(f.mapView->cameraForBounds({{nan, 1}, {2, 2}}, {}));
    EXPECT_FALSE(f.mapView->cameraForBounds({{1, 1}, {2, inf}}, {}));
    f.mapView->setPadding({0, 0, 390, 0});
    EXPECT_FALSE(f.mapView->cameraForBounds(venue, {0, 0, 20, 0}));  // the map's padding counts too

    // An update that cannot be met leaves the camera where it was.
    f.mapView->setPadding({});
    const CameraPosition before{{5, 5}, 7.0f, 10.0, 0.0};
    f.mapView->setCamera(before);
    f.mapView->moveCamera(CameraUpdate::fitBounds(venue, {0, 300, 0, 300}));
    EXPECT_EQ(f.mapView->camera(), before);
}

// A single point has no extent to fit: it gets the highest zoom, centred; huge bounds get the
// lowest zoom rather than one below the limits.
TEST(MapViewCamera, FitZoomStaysWithinTheLimits) {
    MapFixture f;
    f.mapView->setMinZoom(1, 21);
    const auto point = f.mapView->cameraForBounds({{52.5, 13.4}, {52.5, 13.4}}, {});
    ASSERT_TRUE(point);
    EXPECT_EQ(point->zoom, 21.0f);
    EXPECT_NEAR(point->target.latitude, 52.5, 1e-9);
    EXPECT_NEAR(point->target.longitude, 13.4, 1e-9);
    f.mapView->setViewportSize({100, 100});
    const auto world = f.mapView->cameraForBounds({{-80, -90}, {80, 90}}, {});
    ASSERT_TRUE(world);
    EXPECT_EQ(world->zoom, 1.0f);
}

// The fit-bounds form without padding keeps the map SDK's default of 64 points on every side.
TEST(MapViewCamera, FitWithoutPaddingKeepsTheDefaultMargin) {
    MapFixture f;
    const CoordinateBounds venue({52.519, 13.401}, {52.521, 13.406});
    f.mapView->moveCamera(CameraUpdate::fitBounds(venue));
    const auto viaDefault = f.mapView->camera();
    f.mapView->moveCamera(CameraUpdate::fitBounds(venue, 64.0));
    EXPECT_EQ(f.mapView->camera(), viaDefault);
    f.mapView->moveCamera(CameraUpdate::fitBounds(venue, 0.0));
    EXPECT_GT(f.mapView->camera().zoom, viaDefault.zoom);
}

// An animation must be told apart from a plain move, and must still end where it was sent.
TEST(MapViewCamera, RecordsAnimationsWithWhatTheyWereAskedToReach) {
    MapFixture f;
    f.mapView->moveCamera(CameraUpdate::setCamera({{1, 2}, 10.0f, 0, 0}));
    EXPECT_FALSE(f.mapView->lastAnimation());
    EXPECT_EQ(f.mapView->animationCount(), 0u);

    const CameraPosition target{{3, 4}, 12.0f, 30.0, 15.0};
    f.mapView->animate(target);
    EXPECT_EQ(f.mapView->camera(), target);
    ASSERT_TRUE(f.mapView->lastAnimation());
    EXPECT_EQ(std::get<CameraPosition>(f.mapView->lastAnimation()->to), target);

    const CoordinateBounds venue({52.519, 13.401}, {52.521, 13.406});
    f.mapView->animate(CameraUpdate::fitBounds(venue));
    const auto* update = std::get_if<CameraUpdate>(&f.mapView->lastAnimation()->to);
    ASSERT_TRUE(update && update->fit());
    EXPECT_EQ(update->fit()->bounds, venue);
    EXPECT_EQ(f.mapView->camera(), *f.mapView->cameraForBounds(venue, {64, 64, 64, 64}));
    EXPECT_EQ(f.mapView->animationCount(), 2u);
}

// The visible region's corners must be the padded viewport's corners, each under its own name.
TEST(MapViewCamera, VisibleRegionCornersAreTheViewportCorners) {
    MapFixture f;
    f.mapView->setViewportSize({300, 500});
    f.mapView->setPadding({40, 10, 20, 30});
    f.mapView->setCamera({{48.85, 2.35}, 15.0f, 25.0, 0});
    const auto projection = f.mapView->projection();
    const auto region = projection.visibleRegion();
    struct Corner {
        Coordinate c;
        platform::Point expected;
    };
    for (const auto& [c, expected] : {Corner{region.nearLeft, {10, 480}}, Corner{region.nearRight, {270, 480}},
                                      Corner{region.farLeft, {10, 40}}, Corner{region.farRight, {270, 40}}}) {
        const auto p = projection.pointForCoordinate(c);
        EXPECT_NEAR(p.x, expected.x, 1e-6);
        EXPECT_NEAR(p.y, expected.y, 1e-6);
    }
}

// Reading the camera from other threads while the main thread moves it must never tear a
// camera (a target from one move with the zoom of another) and must be free of data races.
TEST(MapViewCamera, SnapshotsReadFromManyThreadsAreWholeCameras) {
    MapFixture f;
    f.mapView->setMinZoom(0, 30);
    std::atomic<bool> stop{false};
    std::vector<std::future<int>> readers;
    for (int t = 0; t < 4; ++t) {
        readers.push_back(std::async(std::launch::async, [&] {
            int torn = 0;
            while (!stop.load()) {
                const auto c = f.mapView->cameraSnapshot();
                if (c->target.latitude != c->target.longitude || c->zoom != static_cast<float>(c->bearing)) ++torn;
            }
            return torn;
        }));
    }
    for (int i = 1; i <= 2000; ++i) {
        f.mapView->setCamera({{i * 0.01, i * 0.01}, static_cast<float>(i % 30), static_cast<double>(i % 30), 0});
    }
    const auto kept = f.mapView->cameraSnapshot();
    f.mapView->setCamera({{1, 1}, 5.0f, 5.0, 0});
    stop = true;
    for (auto& r : readers) {
        ASSERT_EQ(r.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(r.get(), 0);
    }
    EXPECT_DOUBLE_EQ(kept->target.latitude, 20.0);  // a snapshot does not follow later moves
    EXPECT_EQ(f.mapView->cameraSnapshot()->zoom, 5.0f);
}

}  // namespace
