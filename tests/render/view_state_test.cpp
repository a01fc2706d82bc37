/*
 * Tests one view state against a fake map. Each test sets fields directly through ViewStateAccess
 * and records operations, either with record() or through the state's setters. It then calls
 * render(), which applies the recorded operations to the state's marker, area polygons, floor-plan
 * polygons and 2D overlay on the fixture's map view. Setter counts on the map and on each object
 * show whether a render actually called a setter. A parameterised suite checks the z-index
 * functions for area polygons, floor plans and 2D models against worked values, and checks that a
 * non-finite area gives no z-index at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/mapsdk/ground_overlay.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "render/icon_label_bundle.hpp"
#include "render/view_state.hpp"
#include "render/z_index.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/view_model_builder.hpp"
#include "tests/support/view_state_access.hpp"

namespace {

using gms::Attribute;
using hvgm::MarkerState;
using hvgm::Model2DState;
using hvgm::PolygonState;
using hvgm::StateOperation;
using hvgm::ViewState;
using platform::Coordinate;
using testing_support::ViewStateAccess;

// The drawing callback is empty, so the tests use the image only for its size and its identity.
// Sizes are in points and the scale is 2.0, so solidImage(20, 30) measures 20 by 30 where a size
// is compared.
platform::ImagePtr solidImage(double w, double h) {
    return platform::Image::render({w, h}, 2.0, [](cairo_t*) {});
}

// gtest builds a new fixture for each test, so every test starts with an empty map view and a
// fresh fake clock.
class ViewStateTest : public ::testing::Test {
  protected:
    // The model carries only the id "room-1", so nothing is visible until a test sets fields. The
    // helper passes models2D as create's third argument and floorPlans as its fourth, which is the
    // reverse of its own parameter order.
    std::shared_ptr<ViewState> makeState(bool floorPlans = true, bool models2D = true) {
        return ViewState::create(testing_support::ViewModelBuilder("room-1").build(), f.mapView, models2D, floorPlans,
                                 clock.clock());
    }

    // The fixture's map view is where every state here draws. Its setter counts, together with
    // those of the objects on it, let a test tell whether render called a setter.
    testing_support::MapFixture f;
    testing_support::FakeClock clock;
};

// Returns the four corners of a 0.001-degree square with its south-west corner at (lat, lng),
// without repeating the first point. Equal arguments give equal paths, and the geometry test
// relies on that when it checks that a repeated path is not added twice.
gms::MutablePath square(double lat, double lng) {
    return gms::MutablePath({{lat, lng}, {lat + 0.001, lng}, {lat + 0.001, lng + 0.001}, {lat, lng + 0.001}});
}

// A fresh view state must stay invisible until its first update.
TEST_F(ViewStateTest, NewStateRenderedBeforeAnyUpdateChangesNothing) {
    auto state = makeState();
    // The marker's z-index is already set at creation, before any update or render.
    EXPECT_EQ(state->marker->zIndex(), 1300100);
    EXPECT_EQ(state->marker->map(), nullptr);
    // Any setter that render calls on the map or the marker would raise this sum.
    const auto before = f.mapView->setterCounts().total() + state->marker->setterCounts().total();
    // Nothing has been recorded yet, so render has nothing to apply.
    state->render();
    EXPECT_EQ(f.mapView->overlayCount(), 0u);
    EXPECT_EQ(f.mapView->setterCounts().total() + state->marker->setterCounts().total(), before);
    // The marker and overlay carry the view state back to whoever is tapped.
    const auto* data = std::get_if<std::weak_ptr<gms::UserObject>>(&state->marker->userData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->lock(), state);
}

// Recording the same kind twice must leave one operation, reading the latest field value.
TEST_F(ViewStateTest, LaterRecordingOfAKindReplacesTheEarlierOne) {
    auto state = makeState();
    // Writes the field directly, bypassing update(). record() then queues the operation that reads
    // the field.
    ViewStateAccess::marker(*state).markerPosition = Coordinate{1, 1};
    state->record(StateOperation::MARKER_POSITION);
    ViewStateAccess::marker(*state).markerPosition = Coordinate{2, 2};
    // The operation reads the field only when render runs. The single queued operation therefore
    // applies {2, 2}, and the position setter is called exactly once.
    state->record(StateOperation::MARKER_POSITION);
    EXPECT_EQ(state->deltaOperations.size(), 1u);
    state->render();
    EXPECT_EQ(state->marker->position(), (Coordinate{2, 2}));
    EXPECT_EQ(state->marker->setterCounts()[Attribute::position], 1u);
}

// Re-applying unchanged operations must not touch the map where the operation compares first.
TEST_F(ViewStateTest, SecondRenderWithoutUpdateSetsNothingThatIsCompared) {
    auto state = makeState();
    // The first image becomes the bundle's icon, which the marker is later expected to show.
    auto bundle = std::make_shared<const hvgm::IconLabelBundle>(solidImage(20, 30), nullptr,
                                                                hvgm::HVLabelPosition::labelRightOfIcon, 2.0);
    ViewStateAccess::marker(*state).imageBundle = bundle;
    // The setter is used here rather than a direct write, because it records its own operations.
    state->setMarkerState(MarkerState::VISIBLE_ICON);
    ViewStateAccess::marker(*state).markerPosition = Coordinate{52.5, 13.4};
    ViewStateAccess::marker(*state).markerAnchor = {0.25, 0.75};
    ViewStateAccess::marker(*state).shouldShowInfoWindow = true;
    ViewStateAccess::marker(*state).InfoWindowAnchorPoint = platform::Point{0.1, 0.0};
    ViewStateAccess::polygon(*state).state = PolygonState::VISIBLE;
    ViewStateAccess::polygon(*state).geometries = std::vector{square(52.5, 13.4)};
    state->setModel2DState(Model2DState::VISIBLE);
    ViewStateAccess::model2D(*state).model2DPosition = Coordinate{52.5, 13.4};
    // Marker visibility is already recorded by setMarkerState, and 2D visibility by
    // setModel2DState, so neither is listed here.
    for (auto op : {StateOperation::MARKER_POSITION, StateOperation::MARKER_ANCHOR, StateOperation::INFO_WINDOW,
                    StateOperation::POLYGON_GEOMETRY, StateOperation::MODEL2D_POSITION})
        state->record(op);
    state->render();
    EXPECT_EQ(state->marker->map(), f.mapView);
    EXPECT_EQ(state->marker->icon(), bundle->icon);
    EXPECT_EQ(f.mapView->selectedMarker(), state->marker);
    EXPECT_EQ(state->marker->infoWindowAnchor(), (platform::Point{0.1, 0.0}));
    ASSERT_EQ(state->polygons.size(), 1u);

    // These counts are taken after the first render. The second render runs the same recorded
    // operations again. Each attribute checked below must keep its count, and the polygon list
    // must keep its size, showing that an existing path is not added a second time.
    const auto marker = state->marker->setterCounts();
    const auto map = f.mapView->setterCounts();
    const auto overlay = state->overlay2D->setterCounts();
    state->render();
    for (auto a : {Attribute::icon, Attribute::position, Attribute::groundAnchor, Attribute::infoWindowAnchor})
        EXPECT_EQ(state->marker->setterCounts()[a], marker[a]);
    EXPECT_EQ(f.mapView->setterCounts()[Attribute::selectedMarker], map[Attribute::selectedMarker]);
    EXPECT_EQ(state->overlay2D->setterCounts()[Attribute::position], overlay[Attribute::position]);
    EXPECT_EQ(state->polygons.size(), 1u);
}

// remove() must take every object off and forget what was recorded.
TEST_F(ViewStateTest, RemoveTakesEverythingOffAndLaterRenderChangesNothing) {
    auto state = makeState();
    ViewStateAccess::marker(*state).imageBundle = std::make_shared<const hvgm::IconLabelBundle>(
        solidImage(10, 10), nullptr, hvgm::HVLabelPosition::labelRightOfIcon, 2.0);
    state->setMarkerState(MarkerState::VISIBLE_ICON);
    ViewStateAccess::polygon(*state).state = PolygonState::VISIBLE;
    ViewStateAccess::polygon(*state).geometries = std::vector{square(0, 0), square(1, 1)};
    state->record(StateOperation::POLYGON_GEOMETRY);
    ViewStateAccess::floorPlan(*state).state = PolygonState::VISIBLE;
    ViewStateAccess::floorPlan(*state).geometries = std::vector{square(2, 2)};
    state->record(StateOperation::FLOORPLAN_GEOMETRY);
    state->setModel2DState(Model2DState::VISIBLE);
    state->render();
    // Five overlays: the marker, two area polygons, one floor-plan polygon and the 2D overlay.
    EXPECT_EQ(f.mapView->overlayCount(), 5u);

    state->remove();
    EXPECT_EQ(f.mapView->overlayCount(), 0u);
    EXPECT_EQ(state->marker->icon(), nullptr);
    EXPECT_EQ(state->deltaOperations.size(), 0u);
    // remove() cleared every recorded operation, so this render has nothing to apply and puts
    // nothing back.
    state->render();
    EXPECT_EQ(f.mapView->overlayCount(), 0u);
}

TEST_F(ViewStateTest, ScreenRectFollowsAnchorAndIconSize) {
    auto state = makeState();
    ViewStateAccess::marker(*state).imageBundle = std::make_shared<const hvgm::IconLabelBundle>(
        solidImage(20, 30), nullptr, hvgm::HVLabelPosition::labelRightOfIcon, 2.0);
    // The bundle has an icon, but the marker state is still UNDEFINED.
    EXPECT_FALSE(state->screenRect());  // UNDEFINED
    state->setMarkerState(MarkerState::VISIBLE_ICON);
    ViewStateAccess::marker(*state).markerAnchor = {0.5, 1.0};
    // The marker is placed at screen point (100, 200) through the camera's projection, so the rect
    // can be checked in screen points.
    f.mapView->setCamera({{52.5, 13.4}, 15.0f, 0, 0});
    ViewStateAccess::marker(*state).markerPosition = f.mapView->projection().coordinateForPoint({100, 200});
    const auto rect = state->screenRect();
    ASSERT_TRUE(rect);
    // With anchor (0.5, 1.0) and a 20x30 icon, the origin is 100 - 0.5*20 = 90 across and 200 -
    // 1.0*30 = 170 down.
    EXPECT_NEAR(rect->origin.x, 90, 1e-6);
    EXPECT_NEAR(rect->origin.y, 170, 1e-6);
    EXPECT_EQ(rect->size, (platform::Size{20, 30}));

    state->setMarkerState(MarkerState::INVISIBLE);
    EXPECT_FALSE(state->screenRect());
    // Icon and label without a combined image: nothing to measure.
    ViewStateAccess::marker(*state).imageBundle =
        std::make_shared<const hvgm::IconLabelBundle>(nullptr, nullptr, hvgm::HVLabelPosition::labelRightOfIcon, 2.0);
    state->setMarkerState(MarkerState::VISIBLE_ICON_LABEL);
    // A marker icon written directly still gives no rect in this state, because the bundle lacks
    // the combined image.
    ViewStateAccess::marker(*state).markerIcon = solidImage(5, 5);
    EXPECT_FALSE(state->screenRect());
}

// An icon-less visible marker still goes on the map, with an empty image rather than the
// default pin.
TEST_F(ViewStateTest, VisibleMarkerWithoutIconGetsAnEmptyImage) {
    auto state = makeState();
    // The bundle has no icon, only a 30x10 label image.
    ViewStateAccess::marker(*state).imageBundle = std::make_shared<const hvgm::IconLabelBundle>(
        nullptr, solidImage(30, 10), hvgm::HVLabelPosition::labelRightOfIcon, 2.0);
    state->setMarkerState(MarkerState::VISIBLE_ICON);
    // In the icon-only state the marker icon comes from the bundle's icon, which is null here.
    EXPECT_EQ(state->markerFields().markerIcon, nullptr);
    // Render sets a zero-size image instead, so the marker still goes on the map.
    state->render();
    ASSERT_NE(state->marker->icon(), nullptr);
    EXPECT_EQ(state->marker->icon()->size(), (platform::Size{0, 0}));
    EXPECT_EQ(state->marker->map(), f.mapView);

    // Hiding the marker takes it off the map but leaves the image it was given.
    state->setMarkerState(MarkerState::INVISIBLE);
    state->render();
    EXPECT_EQ(state->marker->map(), nullptr);
    EXPECT_NE(state->marker->icon(), nullptr);  // hiding keeps the image
}

TEST_F(ViewStateTest, InfoWindowNeverTouchesAnotherMarkersSelection) {
    auto state = makeState();
    auto other = gms::Marker::create();
    // Another marker is selected before this state's marker, to check that the selection is left
    // alone.
    f.mapView->setSelectedMarker(other);
    // The INFO_WINDOW operation stays recorded, so each later render below runs it again with the
    // current fields.
    state->record(StateOperation::INFO_WINDOW);
    state->render();  // shouldShowInfoWindow false
    EXPECT_EQ(f.mapView->selectedMarker(), other);

    ViewStateAccess::marker(*state).shouldShowInfoWindow = true;
    ViewStateAccess::marker(*state).InfoWindowAnchorPoint = platform::Point{0.2, 0.0};
    // Setting the anchor and then selecting the marker shows the anchor as 0.2.
    state->render();
    EXPECT_EQ(f.mapView->selectedMarker(), state->marker);
    // Already selected: a changed anchor is not applied again.
    ViewStateAccess::marker(*state).InfoWindowAnchorPoint = platform::Point{0.9, 0.0};
    // Because the marker is already selected, the new 0.9 anchor is ignored.
    state->render();
    EXPECT_EQ(state->marker->infoWindowAnchor(), (platform::Point{0.2, 0.0}));

    ViewStateAccess::marker(*state).shouldShowInfoWindow = false;
    // This state's marker is the one selected, so hiding the info window clears the selection.
    state->render();
    EXPECT_EQ(f.mapView->selectedMarker(), nullptr);
}

// Polygons are added for new paths only and never removed by a later geometry.
TEST_F(ViewStateTest, GeometryAddsPolygonsForNewPathsOnly) {
    auto state = makeState();
    const auto a = square(0, 0), b = square(1, 1), c = square(2, 2);
    ViewStateAccess::polygon(*state).state = PolygonState::VISIBLE;
    // Area 100 gives the z-index 1201900, the same as the area-100 row of the z-index table.
    ViewStateAccess::marker(*state).poiArea = 100;
    ViewStateAccess::polygon(*state).geometries = std::vector{a, b};
    state->record(StateOperation::POLYGON_GEOMETRY);
    state->render();
    // The operation is not recorded again, but it still runs. Path b is already on the map and c
    // is new, so the state ends with a, b and c, three polygons in all.
    ViewStateAccess::polygon(*state).geometries = std::vector{b, c};
    state->render();
    ASSERT_EQ(state->polygons.size(), 3u);
    for (const auto& p : state->polygons) {
        EXPECT_EQ(p->map(), f.mapView);
        EXPECT_EQ(p->zIndex(), 1201900);
        EXPECT_EQ(p->fillColor(), (platform::Color{1, 0, 0, 0}));  // no colour given: transparent red
        EXPECT_EQ(p->strokeWidth(), 0.0);
    }
    // An empty list and an absent geometry both leave the three existing polygons in place.
    ViewStateAccess::polygon(*state).geometries = std::vector<gms::MutablePath>{};
    state->render();
    ViewStateAccess::polygon(*state).geometries.reset();
    state->render();
    EXPECT_EQ(state->polygons.size(), 3u);

    auto twice = makeState();
    ViewStateAccess::polygon(*twice).state = PolygonState::VISIBLE;
    // The same path twice gives one polygon.
    ViewStateAccess::polygon(*twice).geometries = std::vector{a, a};
    twice->record(StateOperation::POLYGON_GEOMETRY);
    twice->render();
    EXPECT_EQ(twice->polygons.size(), 1u);

    // A non-finite area has no z-index: nothing is added.
    auto nan = makeState();
    // The area is NaN, so there is no z-index and no polygon is created, even though a geometry is
    // recorded.
    ViewStateAccess::marker(*nan).poiArea = std::numeric_limits<double>::quiet_NaN();
    ViewStateAccess::polygon(*nan).geometries = std::vector{a};
    nan->record(StateOperation::POLYGON_GEOMETRY);
    nan->render();
    EXPECT_TRUE(nan->polygons.empty());
}

// Attribute operations reach polygons added after them on the next render; visibility hands
// out the view state as user data (floor plans get none).
TEST_F(ViewStateTest, PolygonAttributesAndVisibilityReachEveryPolygon) {
    auto state = makeState();
    // The polygons start invisible, so the first two renders must leave them off the map.
    ViewStateAccess::polygon(*state).state = PolygonState::INVISIBLE;
    ViewStateAccess::polygon(*state).geometries = std::vector{square(0, 0)};
    ViewStateAccess::polygon(*state).fillColor = platform::Color{0, 1, 0, 0.5};
    ViewStateAccess::polygon(*state).clickable = true;
    for (auto op :
         {StateOperation::POLYGON_GEOMETRY, StateOperation::POLYGON_VISIBILITY, StateOperation::POLYGON_FILL_COLOR,
          StateOperation::POLYGON_CLICKABLE, StateOperation::POLYGON_STROKE_WIDTH})
        state->record(op);
    state->render();
    state->render();  // operations run in no fixed order: the second render reaches new polygons
    ASSERT_EQ(state->polygons.size(), 1u);
    const auto& p = state->polygons.front();
    // The polygon is invisible but still picks up tappability, colour and user data.
    EXPECT_EQ(p->map(), nullptr);
    EXPECT_TRUE(p->tappable());
    EXPECT_EQ(p->fillColor(), (platform::Color{0, 1, 0, 0.5}));
    EXPECT_TRUE(std::holds_alternative<std::weak_ptr<gms::UserObject>>(p->userData()));
    // POLYGON_VISIBILITY is still recorded, so changing the field alone is enough for the next
    // render to add the polygon to the map.
    ViewStateAccess::polygon(*state).state = PolygonState::VISIBLE;
    state->render();
    EXPECT_EQ(p->map(), f.mapView);

    ViewStateAccess::floorPlan(*state).state = PolygonState::VISIBLE;
    ViewStateAccess::floorPlan(*state).geometries = std::vector{square(5, 5)};
    state->record(StateOperation::FLOORPLAN_GEOMETRY);
    state->record(StateOperation::FLOORPLAN_VISIBILITY);
    state->render();
    ASSERT_EQ(state->floorPlanPolygons.size(), 1u);
    // This equals the floor-plan value for area 0 in the table below.
    EXPECT_EQ(state->floorPlanPolygons.front()->zIndex(), 1199998);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(state->floorPlanPolygons.front()->userData()));
}

// One render must give a new area polygon everything, whatever order update() recorded the
// operations in: on the map, its view state as user data, tappable.
TEST_F(ViewStateTest, OneRenderCompletesNewPolygonsWhateverTheRecordingOrder) {
    const std::vector<StateOperation> kinds = {StateOperation::POLYGON_VISIBILITY, StateOperation::POLYGON_CLICKABLE,
                                               StateOperation::POLYGON_GEOMETRY};
    // The same three operations are recorded in both orders, and a single render must finish the
    // polygon either way.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "geometry recorded first" : "geometry recorded last");
        auto state = makeState();
        ViewStateAccess::polygon(*state).state = PolygonState::VISIBLE;
        ViewStateAccess::polygon(*state).geometries = std::vector{square(0, 0)};
        ViewStateAccess::polygon(*state).clickable = true;
        if (reversed)
            for (auto it = kinds.rbegin(); it != kinds.rend(); ++it) state->record(*it);
        else
            for (const auto kind : kinds) state->record(kind);
        state->render();
        ASSERT_EQ(state->polygons.size(), 1u);
        const auto& p = state->polygons.front();
        EXPECT_EQ(p->map(), f.mapView);
        EXPECT_TRUE(p->tappable());
        const auto* data = std::get_if<std::weak_ptr<gms::UserObject>>(&p->userData());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->lock(), state);
    }
}

TEST_F(ViewStateTest, Model2DImageLaysTheOverlayOverItsSizeOnTheGround) {
    auto state = makeState();
    auto image = solidImage(8, 8);
    ViewStateAccess::model2D(*state).model2DPosition = Coordinate{0, 0};
    // At latitude 0, the 100 m width spans twice the degrees of the 50 m height: 0.00089932
    // against 0.00044966.
    ViewStateAccess::model2D(*state).model2DWidthMeters = 100;
    ViewStateAccess::model2D(*state).model2DHeightMeters = 50;
    ViewStateAccess::model2D(*state).model2DImage = image;
    state->record(StateOperation::MODEL2D_IMAGE);
    state->render();
    const auto& bounds = state->overlay2D->bounds();
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->southWest(), (Coordinate{0, 0}));
    EXPECT_NEAR(bounds->northEast().latitude, 0.00044966, 1e-8);
    EXPECT_NEAR(bounds->northEast().longitude, 0.00089932, 1e-8);
    EXPECT_EQ(state->overlay2D->icon(), image);
    // No area is set, and the value equals the 2D value for area 0 in the table below.
    EXPECT_EQ(state->overlay2D->zIndex(), 1205000);

    // MODEL2D_IMAGE is still recorded, so this render applies it again, now without a position.
    ViewStateAccess::model2D(*state).model2DPosition.reset();
    ViewStateAccess::marker(*state).poiArea = std::numeric_limits<double>::infinity();
    state->render();
    EXPECT_FALSE(state->overlay2D->bounds());
    EXPECT_EQ(state->overlay2D->zIndex(), 1205000);  // a non-finite area keeps the z-index
}

// The two change-only setters must not record an unchanged value; the marker-state hook
// records on every assignment.
TEST_F(ViewStateTest, ChangeOnlySettersRecordOnlyOnAChange) {
    // Each case sets the bearing to from, clears the record, then sets it to to, and checks
    // whether MODEL2D_BEARING was recorded.
    struct Case {
        const char* name;
        std::optional<double> from, to;
        bool records;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal to itself, so setting NaN twice counts as a change and records.
    for (const Case& c :
         {Case{"absent to absent", std::nullopt, std::nullopt, false}, Case{"30 to 30", 30.0, 30.0, false},
          Case{"30 to absent", 30.0, std::nullopt, true}, Case{"absent to 30", std::nullopt, 30.0, true},
          Case{"90 to 91", 90.0, 91.0, true}, Case{"NaN to NaN", nan, nan, true}}) {
        SCOPED_TRACE(c.name);
        auto state = makeState();
        state->setModel2DBearing(c.from);
        // Clearing the record after the first call leaves only the second call's recording to
        // check.
        state->deltaOperations.removeAll();
        state->setModel2DBearing(c.to);
        EXPECT_EQ(state->hasRecorded(StateOperation::MODEL2D_BEARING), c.records);
    }
    auto state = makeState();
    // On a fresh state, setting UNDEFINED records nothing, but INVISIBLE records visibility.
    state->setModel2DState(Model2DState::UNDEFINED);
    EXPECT_FALSE(state->hasRecorded(StateOperation::MODEL2D_VISIBILITY));
    state->setModel2DState(Model2DState::INVISIBLE);
    EXPECT_TRUE(state->hasRecorded(StateOperation::MODEL2D_VISIBILITY));

    state->setMarkerState(MarkerState::INVISIBLE);
    state->deltaOperations.removeAll();
    // An unchanged marker state still records visibility, but not the icon.
    state->setMarkerState(MarkerState::INVISIBLE);
    EXPECT_TRUE(state->hasRecorded(StateOperation::MARKER_VISIBLITY));
    EXPECT_FALSE(state->hasRecorded(StateOperation::MARKER_ICON));

    // The bearing is recorded as 30, then cleared without recording again. The render shows that
    // an absent bearing reaches the overlay as 0.
    state->setModel2DBearing(30.0);
    state->record(StateOperation::MODEL2D_BEARING);
    state->setModel2DBearing(std::nullopt);
    state->render();
    EXPECT_EQ(state->overlay2D->bearing(), 0.0);
}

// Each field holds the expected z-index of one function for the given area.
struct ZCase {
    double area;
    std::int32_t polygon, floorPlan, model2D;
};

// Prints only the area when a case fails, rather than the raw bytes of the struct.
void PrintTo(const ZCase& c, std::ostream* os) { *os << "area " << c.area; }

// "area_0_5", "area_minus_5", "area_1200000": the area as a test name may spell it.
std::string zCaseName(const ::testing::TestParamInfo<ZCase>& info) {
    std::ostringstream text;
    // Worked examples: 0.5 prints as "0.5" and becomes area_0_5. -5 prints as "5.0" and becomes
    // area_minus_5, because the absolute value is printed with the sign spelled out.
    text << std::fixed << std::setprecision(1) << std::abs(info.param.area);
    std::string digits = text.str();
    // Whole numbers lose their ".0", so 1200000 becomes area_1200000.
    if (digits.ends_with(".0")) digits.resize(digits.size() - 2);
    std::replace(digits.begin(), digits.end(), '.', '_');
    return std::string(info.param.area < 0 ? "area_minus_" : "area_") + digits;
}

// The cases come from the Areas instantiation below.
class ZIndexTest : public ::testing::TestWithParam<ZCase> {};

TEST_P(ZIndexTest, FormulasGiveTheBandsWorkedValues) {
    const ZCase c = GetParam();
    // 0 marks a value the case does not check.
    if (c.polygon) {
        EXPECT_EQ(hvgm::areaPolygonZIndex(c.area), c.polygon);
    }
    if (c.floorPlan) {
        EXPECT_EQ(hvgm::floorPlanZIndex(c.area), c.floorPlan);
    }
    if (c.model2D) {
        EXPECT_EQ(hvgm::model2DZIndex(c.area), c.model2D);
    }
}

// Area polygons go 0 → 1202000, 100 → 1201900, 2000 → 1200000, then jump at 2001. Area 1200000
// gives the same value as area 0, and area -5 gives a value above it. Floor plans jump between
// 199998 and 199999, and 2D models between 2999 and 3000.
INSTANTIATE_TEST_SUITE_P(Areas, ZIndexTest,
                         ::testing::Values(ZCase{0, 1202000, 1199998, 1205000}, ZCase{100, 1201900, 0, 0},
                                           ZCase{2000, 1200000, 0, 0}, ZCase{2001, 2399999, 0, 0},
                                           ZCase{0.5, 1201999, 0, 0}, ZCase{1200000, 1202000, 0, 0},
                                           ZCase{199998, 0, 1000000, 0}, ZCase{199999, 0, 2000000, 0},
                                           ZCase{700000, 0, 1499999, 0}, ZCase{2999, 0, 0, 1202001},
                                           ZCase{3000, 0, 0, 2404001}, ZCase{1202000, 0, 0, 1205001},
                                           ZCase{-5, 1202005, 1200003, 1205005}),
                         zCaseName);

// NaN and infinity both give no value from any of the three functions, as the polygon and overlay
// tests above also expect.
TEST(ZIndex, NonFiniteAreaHasNone) {
    for (double a : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(hvgm::areaPolygonZIndex(a));
        EXPECT_FALSE(hvgm::floorPlanZIndex(a));
        EXPECT_FALSE(hvgm::model2DZIndex(a));
    }
}

}  // namespace
