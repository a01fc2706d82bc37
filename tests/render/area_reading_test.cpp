/*
 * Tests how ViewState reads the polygon, floor plan and 2D model of a view model named "area".
 * Each test builds a model with ViewModelBuilder, creates a state through makeState, and pushes
 * the model with update, which records StateOperations in deltaOperations. render then applies the
 * recorded changes to the fixture's map view. Tests call deltaOperations.removeAll before an
 * update, so hasRecorded reports only what that update recorded.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/mapsdk/ground_overlay.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "render/icon_label_bundle.hpp"
#include "render/view_state.hpp"
#include "tests/support/captured_log.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/view_model_builder.hpp"

namespace {

using hvgm::Model2DState;
using hvgm::PolygonState;
using hvgm::StateOperation;
using hvgm::ViewState;
using Key = hv::HVModelPropertyKey;
using testing_support::Properties;
using testing_support::Rings;

Rings rings(std::initializer_list<int> sizes) {
    Rings out;
    double offset = 0;
    for (int n : sizes) {
        std::vector<hv::HVPoint> ring;
        for (int i = 0; i < n; ++i) ring.emplace_back(52.5 + offset + i * 1e-4, 13.4 + (i % 2) * 1e-4);
        out.push_back(ring);
        offset += 0.01;
    }
    return out;
}

// A polygon's area property: 12.5 unless given, none without a value.
Properties withArea(std::optional<hv::HVPropertyValue> area = 12.5) {
    // An empty optional leaves the property out entirely, so the polygon has no area key at all.
    if (!area) return {};
    return {{Key::polygonArea, *area}};
}

// The view model "area", with nothing in it yet.
testing_support::ViewModelBuilder model() { return testing_support::ViewModelBuilder("area"); }

// makeState takes the floor-plan switch first, while ViewState::create is passed models2D before
// floorPlans.
class AreaReadingTest : public ::testing::Test {
  protected:
    std::shared_ptr<ViewState> makeState(bool floorPlans, bool models2D) {
        return ViewState::create(model().build(), f.mapView, models2D, floorPlans);
    }
    // Supplies the mapView the state draws into; overlayCount tells how many overlays render has
    // put on it.
    testing_support::MapFixture f;
};

TEST_F(AreaReadingTest, PolygonWithAreaIsVisibleWithOnePathPerRing) {
    auto state = makeState(false, false);
    // Two rings, so two paths are expected: the outer ring and one hole.
    state->update(model().polygon(rings({5, 4}), withArea()).build());
    EXPECT_EQ(state->polygonFields().state, PolygonState::VISIBLE);
    ASSERT_TRUE(state->polygonFields().geometries);
    ASSERT_EQ(state->polygonFields().geometries->size(), 2u);  // the hole is a path of its own
    EXPECT_EQ((*state->polygonFields().geometries)[0].count(), 5u);
    EXPECT_EQ((*state->polygonFields().geometries)[1].count(), 4u);
    // A readable double area records visibility, geometry and clickability.
    for (auto op :
         {StateOperation::POLYGON_VISIBILITY, StateOperation::POLYGON_GEOMETRY, StateOperation::POLYGON_CLICKABLE})
        EXPECT_TRUE(state->hasRecorded(op));
    // The model has no colour or width properties, so no styling change is recorded.
    for (auto op : {StateOperation::POLYGON_FILL_COLOR, StateOperation::POLYGON_STROKE_COLOR,
                    StateOperation::POLYGON_STROKE_WIDTH})
        EXPECT_FALSE(state->hasRecorded(op));

    // render makes one map polygon per path, so both the state and the map hold two.
    state->render();
    EXPECT_EQ(state->polygons.size(), 2u);
    EXPECT_EQ(f.mapView->overlayCount(), 2u);
}

// The area must be a double: an integer or no area hides the polygon and keeps the rest.
TEST_F(AreaReadingTest, PolygonWithoutADoubleAreaIsHiddenAndKeepsItsValues) {
    auto state = makeState(false, false);
    // The first push has a double area and a red fill whose last byte, 0x80, gives alpha 128/255.
    state->update(model()
                      .polygon(rings({4}), withArea())
                      .polygonProperty(Key::polygonFillcolorAlpha, std::string("#FF000080"))
                      .build());
    ASSERT_EQ(state->polygonFields().fillColor, (platform::Color{1, 0, 0, 128 / 255.0}));
    // Two cases follow: an integer area, then no area property at all.
    for (auto area : {std::optional<hv::HVPropertyValue>{std::int64_t{12}}, std::optional<hv::HVPropertyValue>{}}) {
        state->deltaOperations.removeAll();
        state->update(model()
                          .polygon(rings({4, 4, 4}), withArea(area))
                          .polygonProperty(Key::polygonFillcolorAlpha, std::string("#00FF00"))
                          .build());
        EXPECT_EQ(state->polygonFields().state, PolygonState::INVISIBLE);
        // Still one path, not three: the geometry from the first push is kept.
        EXPECT_EQ(state->polygonFields().geometries->size(), 1u);
        // The green fill of this push is ignored, and the red one stays.
        EXPECT_EQ(state->polygonFields().fillColor, (platform::Color{1, 0, 0, 128 / 255.0}));
        EXPECT_TRUE(state->hasRecorded(StateOperation::POLYGON_VISIBILITY));
        // Only the change to hidden is recorded; the geometry is left untouched.
        EXPECT_FALSE(state->hasRecorded(StateOperation::POLYGON_GEOMETRY));
    }
}

TEST_F(AreaReadingTest, GeometriesByType) {
    const auto multi = model().multiPolygon({{rings({4})}, {rings({4, 3})}, {{}}}, withArea()).build();
    EXPECT_EQ(ViewState::readGeometries(multi.polygon).size(), 3u);
    // A polygon feature with a point for its geometry: a wrong type, on purpose.
    auto point = model().polygon({}, withArea()).build().polygon;
    // The geometry type is replaced with Point, which readGeometries turns into no paths.
    point->geometry = {hv::GeoJsonGeometryType::Point, hv::HVPoint(1, 1)};
    EXPECT_TRUE(ViewState::readGeometries(point).empty());
    // A ring without points is still a path, and counts towards visibility.
    EXPECT_EQ(ViewState::readPolygonState(model().polygon(Rings{{}}, withArea()).build()), PolygonState::VISIBLE);
}

// Catches a ring with a coordinate the map cannot place reaching the map (and the polyline
// encoder), or pushing out a good ring, and a log that repeats on every push.
TEST_F(AreaReadingTest, LeavesOutRingsWithCoordinatesThatAreNotFiniteOrOutOfRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Starts from two good rings; the loop puts every bad ring between them.
    Rings input = rings({4, 4});
    // Bad cases: NaN in either coordinate, infinities, a huge value, a latitude beyond 90 and a
    // longitude beyond -180.
    for (const auto& bad : std::vector<hv::HVPoint>{
             {nan, 13.4}, {52.5, nan}, {inf, 13.4}, {52.5, -inf}, {1e300, 13.4}, {90.5, 13.4}, {52.5, -180.5}}) {
        auto ring = rings({4})[0];
        ring[2] = bad;
        // Each bad ring goes in at index 1, so the first good ring stays first and the second good
        // ring stays last, nine rings in all.
        input.insert(input.begin() + 1, ring);
    }
    // Log lines are captured from here on, so the count covers both pushes and the render.
    testing_support::CapturedLog log;
    auto state = makeState(true, false);
    // The same rings feed both the polygon and the floor plan, which is switched on.
    const auto m = model().polygon(input, withArea()).floorPlan(input).build();
    state->update(m);
    // Pushed twice to catch a warning that is logged again on every push.
    state->update(m);
    state->render();
    const auto lines = log.lines();

    const auto good = rings({4, 4});
    for (const auto* geometries : {&state->polygonFields().geometries, &state->floorPlanFields().geometries}) {
        ASSERT_TRUE(geometries->has_value());
        ASSERT_EQ((*geometries)->size(), 2u);
        EXPECT_EQ((**geometries)[0].count(), 4u);
        // The second path must be the second good ring, so dropping bad rings does not shift or
        // replace it.
        EXPECT_EQ((**geometries)[1].coordinate(0), good[1][0].coordinate);
    }
    EXPECT_EQ(state->polygons.size(), 2u);
    EXPECT_EQ(state->floorPlanPolygons.size(), 2u);
    // Exactly one line for both features and both pushes.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("area"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("not drawn"), std::string::npos) << lines[0];

    // Only bad rings: nothing to draw, so the polygon is hidden.
    const auto onlyBad = model().polygon(Rings(input.begin() + 1, input.end() - 1), withArea()).build();
    EXPECT_EQ(ViewState::readPolygonState(onlyBad), PolygonState::INVISIBLE);
}

// A view model whose features have only bad rings.
struct OnlyBadRingsCase {
    std::string name;
    hv::HVViewModel model;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const OnlyBadRingsCase& c, std::ostream* os) { *os << c.name; }

// Rings of four points, each with a latitude that is not a number.
Rings badRings(std::size_t count) {
    // Identical copies of one four-point ring, each with its second point's latitude set to NaN.
    Rings out(count, rings({4})[0]);
    for (auto& ring : out) ring[1] = hv::HVPoint(std::numeric_limits<double>::quiet_NaN(), 13.4);
    return out;
}

class OnlyBadRings : public AreaReadingTest, public ::testing::WithParamInterface<OnlyBadRingsCase> {};

// Catches a feature dropped in silence because its bad rings left nothing to draw: the log must
// name the view model once, however many features and pushes carry bad rings.
TEST_P(OnlyBadRings, HideTheFeatureAndLogOnce) {
    const auto& c = GetParam();
    testing_support::CapturedLog log;
    auto state = makeState(true, false);
    state->update(c.model);
    // Pushed twice, so a repeated log line would fail the count below.
    state->update(c.model);
    state->render();
    const auto lines = log.lines();

    EXPECT_EQ(state->polygonFields().state, PolygonState::INVISIBLE);
    EXPECT_EQ(state->floorPlanFields().state, PolygonState::INVISIBLE);
    // No overlay reaches the map when every ring is bad.
    EXPECT_EQ(f.mapView->overlayCount(), 0u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("View model area:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("not drawn"), std::string::npos) << lines[0];
}

// Each case name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    AreaReading, OnlyBadRings,
    ::testing::Values(OnlyBadRingsCase{"polygonWithOneRing", model().polygon(badRings(1), withArea()).build()},
                      OnlyBadRingsCase{"polygonWithARingAndAHole", model().polygon(badRings(2), withArea()).build()},
                      OnlyBadRingsCase{"multiPolygon",
                                       model().multiPolygon({{badRings(1)}, {badRings(2)}}, withArea(3.0)).build()},
                      OnlyBadRingsCase{"floorPlan", model().floorPlan(badRings(1)).build()},
                      OnlyBadRingsCase{"polygonAndFloorPlan",
                                       model().polygon(badRings(1), withArea()).floorPlan(badRings(3)).build()}),
    [](const auto& info) { return info.param.name; });

// An unreadable colour: the polygon keeps its own, the floor plan stores none and records.
TEST_F(AreaReadingTest, UnreadableColoursDifferBetweenPolygonAndFloorPlan) {
    // Floor plans are switched on, so the floor plan is read at all.
    auto state = makeState(true, false);
    auto m = model();
    // The builder m keeps its features; the later property calls overwrite these colours in the
    // same model.
    m.polygon(rings({4}), withArea())
        .polygonProperty(Key::polygonFillcolorAlpha, std::string("#112233"))
        .floorPlan(rings({4}))
        .floorPlanProperty(Key::floorPlanFillColorAlpha, std::string("#445566"));
    state->update(m.build());
    // The floor plan's first colour must be readable, so that losing it later is a real change.
    ASSERT_TRUE(state->floorPlanFields().fillColor);
    m.polygonProperty(Key::polygonFillcolorAlpha, std::string("not a colour"))
        .floorPlanProperty(Key::floorPlanFillColorAlpha, std::string("not a colour"));
    state->deltaOperations.removeAll();
    state->update(m.build());
    // The polygon keeps its earlier colour and records nothing.
    EXPECT_TRUE(state->polygonFields().fillColor);
    EXPECT_FALSE(state->hasRecorded(StateOperation::POLYGON_FILL_COLOR));
    // The floor plan drops its colour and records the change.
    EXPECT_FALSE(state->floorPlanFields().fillColor);
    EXPECT_TRUE(state->hasRecorded(StateOperation::FLOORPLAN_FILL_COLOR));
}

TEST_F(AreaReadingTest, FloorPlansAndModelsAreReadOnlyWhenSwitchedOn) {
    // Both switches off: neither the floor plan nor the model image is read.
    auto state = makeState(false, false);
    state->update(model()
                      .floorPlan(rings({4}))
                      .data(hv::HVModelData::model2D, platform::Image::render({8, 8}, 2, [](cairo_t*) {}))
                      .build());
    // The states stay UNDEFINED rather than INVISIBLE, and no operation is recorded.
    EXPECT_EQ(state->floorPlanFields().state, PolygonState::UNDEFINED);
    EXPECT_EQ(state->model2DState(), Model2DState::UNDEFINED);
    for (auto op : {StateOperation::FLOORPLAN_VISIBILITY, StateOperation::FLOORPLAN_GEOMETRY,
                    StateOperation::MODEL2D_VISIBILITY, StateOperation::MODEL2D_IMAGE})
        EXPECT_FALSE(state->hasRecorded(op));
}

TEST_F(AreaReadingTest, Model2DFromItsImageAloneAndItsBearingOnlyOnChange) {
    // Only 2D models are switched on.
    auto state = makeState(false, true);
    auto m = model();
    const auto image = platform::Image::render({8, 8}, 2, [](cairo_t*) {});
    m.data(hv::HVModelData::model2D, image);
    // The image alone, with no model2D feature, makes the model visible, with zero width, no
    // position and no bearing.
    state->update(m.build());  // no model2D feature
    EXPECT_EQ(state->model2DState(), Model2DState::VISIBLE);
    EXPECT_EQ(state->model2DFields().model2DImage, image);
    EXPECT_EQ(state->model2DFields().model2DWidthMeters, 0.0);
    EXPECT_FALSE(state->model2DFields().model2DPosition);
    EXPECT_FALSE(state->model2DBearing());
    EXPECT_TRUE(state->hasRecorded(StateOperation::MODEL2D_IMAGE));
    // Clickability is recorded even though its value is false.
    EXPECT_TRUE(state->hasRecorded(StateOperation::MODEL2D_CLICKABLE));
    EXPECT_FALSE(state->model2DFields().model2DClickable);

    // Adds the feature, with a width of 100, a height of 50 and a bearing of 90.
    m.model2D({0, 0}, image, {{Key::model2DWidth, 100.0}, {Key::model2DHeight, 50.0}, {Key::model2dBearing, 90.0}});
    state->update(m.build());
    EXPECT_TRUE(state->hasRecorded(StateOperation::MODEL2D_BEARING));
    state->deltaOperations.removeAll();
    state->update(m.build());
    // Pushing the same bearing again records nothing.
    EXPECT_FALSE(state->hasRecorded(StateOperation::MODEL2D_BEARING));
    m.model2DProperty(Key::model2dBearing, 91.0);
    state->update(m.build());
    // A changed bearing, 91, is recorded again.
    EXPECT_TRUE(state->hasRecorded(StateOperation::MODEL2D_BEARING));
    state->render();
    EXPECT_EQ(state->overlay2D->map(), nullptr);  // MODEL2D_VISIBILITY was cleared above
    // Recording visibility by hand lets the next render put the overlay on the map.
    state->record(StateOperation::MODEL2D_VISIBILITY);
    state->render();
    EXPECT_EQ(state->overlay2D->map(), f.mapView);
    EXPECT_EQ(state->overlay2D->bearing(), 91.0);
    EXPECT_NEAR(state->overlay2D->bounds()->northEast().longitude, 0.00089932, 1e-8);

    // Turning invisible records the change and stops there.
    state->deltaOperations.removeAll();
    // Text in place of an image makes the model invisible.
    m.data(hv::HVModelData::model2D, std::string("sculpture.png"));
    state->update(m.build());
    EXPECT_EQ(state->model2DState(), Model2DState::INVISIBLE);
    EXPECT_TRUE(state->hasRecorded(StateOperation::MODEL2D_VISIBILITY));
    // Once invisible, clickability is not recorded.
    EXPECT_FALSE(state->hasRecorded(StateOperation::MODEL2D_CLICKABLE));
    // The image from before is kept.
    EXPECT_EQ(state->model2DFields().model2DImage, image);
}

}  // namespace
