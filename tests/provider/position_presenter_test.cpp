#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <string>

#include "platform/mapsdk/map_view.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "provider/gm_position_presenter.hpp"
#include "provider/google_map_provider.hpp"
#include "tests/support/captured_log.hpp"
#include "tests/support/test_support.hpp"

namespace {

using hvgm::GMPositionPresenter;
using platform::Color;
using platform::Coordinate;
using testing_support::MapFixture;

class PositionPresenterTest : public ::testing::Test {
  protected:
    void apply(Coordinate at, double opacity = 0.3, double radius = 12.5) {
        presenter->apply(at, icon, 45.0, opacity, radius, fill, stroke, 2.5);
    }
    bool showing() const { return presenter->marker()->map() == f.mapView && presenter->circle()->map() == f.mapView; }
    bool hidden() const { return !presenter->marker()->map() && !presenter->circle()->map(); }

    MapFixture f;
    std::shared_ptr<GMPositionPresenter> presenter = GMPositionPresenter::create(f.mapView);
    platform::ImagePtr icon = platform::Image::render({24, 24}, 2.0, [](cairo_t*) {});
    Color fill{0, 0.4, 1, 0.2};
    Color stroke{0, 0.4, 1, 1};
};

// The two objects must start hidden with the fixed settings, the circle below the marker.
TEST_F(PositionPresenterTest, StartsHiddenWithItsFixedSettings) {
    const auto& marker = *presenter->marker();
    const auto& circle = *presenter->circle();
    EXPECT_TRUE(hidden());
    EXPECT_EQ(marker.position(), (Coordinate{0, 0}));
    EXPECT_EQ(marker.groundAnchor(), (platform::Point{0.5, 0.5}));
    EXPECT_TRUE(marker.flat());
    EXPECT_EQ(marker.zIndex(), 1300520);
    EXPECT_EQ(circle.position(), (Coordinate{0, 0}));
    EXPECT_EQ(circle.radius(), 0.0);
    EXPECT_EQ(circle.zIndex(), 1300510);
    EXPECT_LT(circle.zIndex(), marker.zIndex());
}

// Every value must reach its object, the opacity through a 32-bit float, and the objects must
// go on the map once only.
TEST_F(PositionPresenterTest, ApplySetsEveryValueAndAttachesOnce) {
    apply({52.52, 13.40});
    EXPECT_TRUE(hidden()) << "apply must wait for the main queue";
    f.main().pump();
    ASSERT_TRUE(showing());
    const auto& marker = *presenter->marker();
    const auto& circle = *presenter->circle();
    EXPECT_EQ(marker.position(), (Coordinate{52.52, 13.40}));
    EXPECT_EQ(marker.icon(), icon);
    EXPECT_EQ(marker.rotation(), 45.0);
    EXPECT_EQ(marker.opacity(), static_cast<double>(0.3f));
    EXPECT_NE(marker.opacity(), 0.3);
    EXPECT_EQ(circle.position(), (Coordinate{52.52, 13.40}));
    EXPECT_EQ(circle.radius(), 12.5);
    EXPECT_EQ(circle.fillColor(), fill);
    EXPECT_EQ(circle.strokeColor(), stroke);
    EXPECT_EQ(circle.strokeWidth(), 2.5);

    const auto attaches = marker.setterCounts()[gms::Attribute::map] + circle.setterCounts()[gms::Attribute::map];
    apply({52.53, 13.41}, 1.0, 0.0);  // a radius of 0 keeps the circle on the map
    f.main().pump();
    EXPECT_TRUE(showing());
    EXPECT_EQ(marker.setterCounts()[gms::Attribute::map] + circle.setterCounts()[gms::Attribute::map], attaches);
    EXPECT_EQ(circle.radius(), 0.0);
    EXPECT_EQ(marker.position(), (Coordinate{52.53, 13.41}));
}

// Calls run in call order, so the last call decides, whichever thread made them.
TEST_F(PositionPresenterTest, TheLastCallDecides) {
    apply({1, 2});
    presenter->clear();
    f.main().pump();
    EXPECT_TRUE(hidden());
    EXPECT_EQ(presenter->marker()->position(), (Coordinate{1, 2})) << "clear keeps the values";

    presenter->clear();
    apply({3, 4});
    f.main().pump();
    EXPECT_TRUE(showing());
    EXPECT_EQ(presenter->circle()->position(), (Coordinate{3, 4}));

    std::async(std::launch::async, [&] {
        apply({5, 6});
        presenter->clear();
    }).get();
    f.main().pump();
    EXPECT_TRUE(hidden());
}

// With the map view gone the values still change, but nothing goes on a map.
TEST_F(PositionPresenterTest, WithoutAMapViewOnlyTheValuesChange) {
    apply({1, 2});
    std::weak_ptr<gms::MapView> watch = f.mapView;
    f.mapView.reset();
    ASSERT_TRUE(watch.expired());
    f.main().pump();
    EXPECT_EQ(presenter->marker()->position(), (Coordinate{1, 2}));
    EXPECT_FALSE(presenter->marker()->map());
    EXPECT_FALSE(presenter->circle()->map());
}

// One apply's inputs, each good unless the case says otherwise, and what is drawn of them.
struct BadInputCase {
    std::string name;
    Coordinate position{52.53, 13.41};
    double bearing = 45.0;
    double opacity = 0.5;
    double radius = 12.5;
    // Drawn; with no position drawn both objects are off the map and keep their earlier values.
    bool drawn = true;
    double rotation = 45.0;
    double drawnOpacity = 0.5;
    double drawnRadius = 12.5;
    std::string logged = "";  // what the one log line says; empty: no line
};
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class PositionPresenterBadInput : public PositionPresenterTest, public ::testing::WithParamInterface<BadInputCase> {};

// Catches a marker drawn at NaN or at a stale place, a NaN rotation, opacity or radius reaching
// the map, an opacity past the float range converted regardless, a negative bearing taken for a
// bad one, and a log that repeats on every update.
TEST_P(PositionPresenterBadInput, DrawsTheDefaultOrNothingAndLogsOnce) {
    const auto& c = GetParam();
    apply({52.52, 13.40});
    f.main().pump();
    ASSERT_TRUE(showing());

    testing_support::CapturedLog log;
    for (int i = 0; i < 2; ++i) {
        presenter->apply(c.position, icon, c.bearing, c.opacity, c.radius, fill, stroke, 2.5);
        f.main().pump();
    }
    const auto& marker = *presenter->marker();
    const auto& circle = *presenter->circle();
    if (c.drawn) {
        EXPECT_TRUE(showing());
        EXPECT_EQ(marker.position(), c.position);
        EXPECT_EQ(marker.rotation(), c.rotation);
        EXPECT_EQ(marker.opacity(), static_cast<double>(static_cast<float>(c.drawnOpacity)));
        EXPECT_EQ(circle.radius(), c.drawnRadius);
    } else {
        EXPECT_TRUE(hidden());
        EXPECT_EQ(marker.position(), (Coordinate{52.52, 13.40}));
        EXPECT_EQ(circle.position(), (Coordinate{52.52, 13.40}));
    }
    const auto lines = log.lines();
    if (c.logged.empty()) {
        EXPECT_TRUE(lines.empty());
        return;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];

    // A good position shows both objects again.
    apply({52.54, 13.42});
    f.main().pump();
    EXPECT_TRUE(showing());
    EXPECT_EQ(marker.position(), (Coordinate{52.54, 13.42}));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
INSTANTIATE_TEST_SUITE_P(
    GMPositionPresenter, PositionPresenterBadInput,
    ::testing::Values(
        BadInputCase{.name = "positionNotANumber",
                     .position = {kNaN, 13.41},
                     .drawn = false,
                     .logged = "position that is not finite"},
        BadInputCase{.name = "positionInfinite",
                     .position = {52.53, -kInf},
                     .drawn = false,
                     .logged = "position that is not finite"},
        BadInputCase{.name = "bearingNotANumber", .bearing = kNaN, .rotation = 0.0, .logged = "bearing"},
        BadInputCase{.name = "bearingInfinite", .bearing = kInf, .rotation = 0.0, .logged = "bearing"},
        BadInputCase{.name = "negativeBearingIsADirection", .bearing = -90.0, .rotation = -90.0},
        BadInputCase{.name = "opacityNotANumber", .opacity = kNaN, .drawnOpacity = 1.0, .logged = "opacity"},
        BadInputCase{.name = "opacityNegative", .opacity = -0.5, .drawnOpacity = 1.0, .logged = "opacity"},
        BadInputCase{.name = "opacityPastTheFloatRange", .opacity = 1e300, .drawnOpacity = 1.0, .logged = "opacity"},
        BadInputCase{.name = "radiusNotANumber", .radius = kNaN, .drawnRadius = 0.0, .logged = "radius"},
        BadInputCase{.name = "radiusNegative", .radius = -1.0, .drawnRadius = 0.0, .logged = "radius"},
        BadInputCase{.name = "radiusInfinite", .radius = kInf, .drawnRadius = 0.0, .logged = "radius"}),
    [](const auto& info) { return info.param.name; });

// The provider makes its presenter over its own map view.
TEST(ProviderPosition, TheProvidersPresenterShowsOnItsMap) {
    MapFixture f;
    hvgm::GoogleMapProvider provider(f.mapView, std::nullopt);
    provider.positionPresenter()->apply({1, 2}, nullptr, 0, 1, 5, {}, {}, 1);
    f.main().pump();
    const auto presenter = std::dynamic_pointer_cast<hvgm::GMPositionPresenter>(provider.positionPresenter());
    ASSERT_TRUE(presenter);
    EXPECT_EQ(presenter->marker()->map(), f.mapView);
}

}  // namespace
