#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

#include "platform/mapsdk/marker.hpp"
#include "render/icon_label_bundle.hpp"
#include "render/renderer.hpp"
#include "render/view_state.hpp"
#include "tests/render/marker_image_support.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/view_model_builder.hpp"
#include "tests/support/view_state_access.hpp"

namespace {

using hvgm::MarkerState;
using hvgm::StateOperation;
using hvgm::ViewState;
using testing_support::Properties;
using testing_support::ViewModelBuilder;
using testing_support::ViewStateAccess;
using Key = hv::HVModelPropertyKey;
using platform::Point;

platform::ImagePtr icon(double w, double h) {
    return platform::Image::render({w, h}, 2.0, [](cairo_t*) {});
}

// Every label property of a marker, so that a label image is made: the plain label, its unseen
// halo white.
Properties labelled(const std::string& text) {
    return marker_image_support::with(marker_image_support::plainLabel(text), Key::labelHaloColor,
                                      std::string("#FFFFFF"));
}

// The location "poi" with a marker on (52.5, 13.4) and nothing else yet.
ViewModelBuilder poi() { return ViewModelBuilder("poi").marker({52.5, 13.4}); }

class MarkerReadingTest : public ::testing::Test {
  protected:
    testing_support::MapFixture f;
    std::shared_ptr<ViewState> state = ViewState::create(ViewModelBuilder("poi").build(), f.mapView, false, false);

    // Runs the info-window anchor work items the update sent; returns how many there were.
    std::size_t runMainQueue() { return f.main().pump(); }
};

// A model without a marker hides it but keeps everything the marker showed before.
TEST_F(MarkerReadingTest, ModelWithoutMarkerHidesItAndKeepsTheRest) {
    state->update(poi()
                      .markerProperties(labelled("Cafe"))
                      .markerProperty(Key::clickable, true)
                      .markerProperty(Key::markerGeometryArea, 12.0)
                      .markerProperty(Key::markerLabelInfoWindow, std::string("Cafe, ground floor"))
                      .icon(icon(20, 20))
                      .build());
    runMainQueue();
    ASSERT_EQ(state->markerState(), MarkerState::VISIBLE_ICON_LABEL);
    ASSERT_EQ(state->markerFields().infoWindowText, "Cafe, ground floor");
    const auto bundle = state->markerFields().imageBundle;
    const auto anchor = state->markerFields().markerAnchor;

    state->deltaOperations.removeAll();
    state->update(ViewModelBuilder("poi").showInfoWindow().build());
    EXPECT_EQ(state->markerState(), MarkerState::INVISIBLE);
    EXPECT_FALSE(state->markerFields().infoWindowText);
    EXPECT_TRUE(state->markerFields().shouldShowInfoWindow);
    // The marker records only these two; the polygon steps always record their visibility.
    EXPECT_EQ(state->deltaOperations.size(), 3u);
    EXPECT_TRUE(state->hasRecorded(StateOperation::MARKER_VISIBLITY));
    EXPECT_TRUE(state->hasRecorded(StateOperation::INFO_WINDOW));
    EXPECT_TRUE(state->hasRecorded(StateOperation::POLYGON_VISIBILITY));
    EXPECT_EQ(state->markerFields().imageBundle, bundle);
    EXPECT_EQ(state->markerFields().markerAnchor, anchor);
    EXPECT_TRUE(state->markerFields().markerClickable);
    EXPECT_EQ(state->markerFields().poiArea, 12.0);
    EXPECT_TRUE(state->markerFields().markerPosition);
    EXPECT_EQ(runMainQueue(), 0u);
}

// Presence of `markerLabel` decides the state, whatever its type; the label image needs text.
TEST_F(MarkerReadingTest, LabelPresenceDecidesTheStateEvenWithoutALabelImage) {
    const auto image = icon(20, 20);
    state->update(poi().markerProperty(Key::markerLabel, std::int64_t{7}).icon(image).build());
    EXPECT_EQ(state->markerState(), MarkerState::VISIBLE_ICON_LABEL);
    EXPECT_EQ(state->markerFields().imageBundle->label, nullptr);
    EXPECT_EQ(state->markerFields().imageBundle->both, image);
    EXPECT_EQ(state->markerFields().markerIcon, image);

    // A data entry that holds text is no icon.
    const auto textIcon = poi().data(hv::HVModelData::icon, std::string("pin.png")).build();
    EXPECT_EQ(ViewState::readMarkerState(textIcon), MarkerState::INVISIBLE);
    EXPECT_EQ(ViewState::readMarkerState(poi().markerProperties(labelled("x")).build()), MarkerState::VISIBLE_LABEL);
    EXPECT_EQ(ViewState::readMarkerState(poi().icon(image).build()), MarkerState::VISIBLE_ICON);
}

TEST_F(MarkerReadingTest, FlagsAreReadByExactType) {
    struct Case {
        const char* name;
        std::optional<hv::HVPropertyValue> collidable, clickable;
        bool forceRender, markerClickable;
    };
    for (const Case& c : {Case{"false and true", false, true, true, true},
                          Case{"true and text", true, std::string("true"), false, false},
                          Case{"text false", std::string("false"), std::int64_t{1}, false, false},
                          Case{"absent", std::nullopt, std::nullopt, false, false}}) {
        SCOPED_TRACE(c.name);
        auto model = poi();
        if (c.collidable) model.markerProperty(Key::isCollidable, *c.collidable);
        if (c.clickable) model.markerProperty(Key::clickable, *c.clickable);
        state->update(model.icon(icon(10, 10)).build());
        EXPECT_EQ(state->markerFields().forceRender, c.forceRender);
        EXPECT_EQ(state->markerFields().markerClickable, c.markerClickable);
    }
}

// Icon-only placement: the anchor by the placement text, compared exactly.
TEST_F(MarkerReadingTest, IconPlacementSetsTheAnchor) {
    struct Case {
        std::optional<std::string> placement;
        Point anchor;
    };
    for (const Case& c : {Case{std::nullopt, {0.5, 0.5}}, Case{"bottom", {0.5, 1.0}}, Case{"top", {0.5, 0.0}},
                          Case{"left", {0.0, 0.5}}, Case{"right", {1.0, 0.5}}, Case{"Bottom", {0.5, 0.5}}}) {
        SCOPED_TRACE(c.placement.value_or("none"));
        auto model = poi();
        if (c.placement) model.markerProperty(Key::markerIconPlacement, *c.placement);
        state->update(model.icon(icon(24, 24)).build());
        EXPECT_EQ(state->markerFields().markerAnchor, c.anchor);
        EXPECT_EQ(runMainQueue(), 1u);
        EXPECT_EQ(state->marker->infoWindowAnchor(), (Point{0.5, 0.0}));
        EXPECT_FALSE(state->markerFields().InfoWindowAnchorPoint);  // icon-only markers leave it alone
    }
}

// Icon and label: the anchor follows the icon's middle x in the combined image.
TEST_F(MarkerReadingTest, IconAndLabelPlacementFollowsTheIconInTheCombinedImage) {
    struct Case {
        std::optional<std::string> placement, labelAnchor;
        double ax, ay;  // in units of x where `ax` is negative: -1 means x, -2 means 2x
    };
    for (const Case& c : {Case{"right", std::nullopt, -1, 0.5}, Case{std::nullopt, "left", -1, 0.5},
                          Case{"right", "left", -2, 0.5}, Case{"top", "left", -1, 0.0}, Case{"left", "left", 0.0, 0.5},
                          Case{"bottom", "left", -1, 1.0}, Case{"middle", "left", -1, 0.5}}) {
        SCOPED_TRACE(c.placement.value_or("none") + "/" + c.labelAnchor.value_or("none"));
        auto model = poi().markerProperties(labelled("Harbour Cafe"));
        if (c.placement) model.markerProperty(Key::markerIconPlacement, *c.placement);
        if (c.labelAnchor) model.markerProperty(Key::labelAnchor, *c.labelAnchor);
        state->update(model.icon(icon(20, 20)).build());
        const auto& bundle = *state->markerFields().imageBundle;
        ASSERT_TRUE(bundle.both && bundle.label);
        EXPECT_DOUBLE_EQ(bundle.both->size().width, 20 + 3 + bundle.labelSize.width);  // label to the right
        const double x = 20 * 0.5 / bundle.both->size().width;
        const double ax = c.ax < 0 ? -c.ax * x : c.ax;
        EXPECT_DOUBLE_EQ(state->markerFields().markerAnchor.x, ax);
        EXPECT_DOUBLE_EQ(state->markerFields().markerAnchor.y, c.ay);
        EXPECT_EQ(state->markerFields().InfoWindowAnchorPoint, (Point{x, 0.0}));
        runMainQueue();
        EXPECT_EQ(state->marker->infoWindowAnchor(), (Point{x, 0.0}));
    }
}

TEST_F(MarkerReadingTest, BottomPlacementWithLabelOnTopUsesTheHeightRatio) {
    state->update(poi()
                      .markerProperties(labelled("Gym"))
                      .markerProperty(Key::markerIconPlacement, std::string("bottom"))
                      .markerProperty(Key::labelAnchor, std::string("top"))
                      .icon(icon(24, 24))
                      .build());
    const double hl = state->markerFields().labelSize.height;
    ASSERT_GT(hl, 0);
    EXPECT_DOUBLE_EQ(state->markerFields().markerAnchor.x, 0.5);
    EXPECT_DOUBLE_EQ(state->markerFields().markerAnchor.y, std::min(24.0, hl) / std::max(24.0, hl));
}

// A label-only marker is anchored at its centre and sends nothing to the main queue.
TEST_F(MarkerReadingTest, LabelOnlyMarkerIsAnchoredAtItsCentre) {
    ViewStateAccess::marker(*state).markerAnchor = {0.3, 0.7};
    state->update(poi().markerProperties(labelled("Office 204")).build());
    EXPECT_EQ(state->markerState(), MarkerState::VISIBLE_LABEL);
    EXPECT_EQ(state->markerFields().markerAnchor, (Point{0.5, 0.5}));
    EXPECT_TRUE(state->hasRecorded(StateOperation::MARKER_ANCHOR));
    EXPECT_FALSE(state->markerFields().InfoWindowAnchorPoint);
    EXPECT_EQ(runMainQueue(), 0u);
    EXPECT_EQ(state->markerFields().markerIcon, state->markerFields().imageBundle->label);
}

// The anchor's x is the icon's middle (or edge) where the composition placed it, whichever
// side of the icon the label stands on.
TEST_F(MarkerReadingTest, IconAndLabelAnchorFindsTheIconInEveryLayout) {
    struct Case {
        const char* name;
        std::optional<std::string> labelAnchor;
        std::optional<std::string> placement;
        // The expected anchor x from the icon's left edge, its width and the image's width.
        double (*x)(double iconLeft, double iconWidth, double width);
    };
    const auto centre = [](double l, double w, double W) { return (l + w / 2) / W; };
    const auto left = [](double l, double, double W) { return l / W; };
    const auto right = [](double l, double w, double W) { return (l + w) / W; };
    for (const Case& c :
         {Case{"label right of icon", std::nullopt, std::nullopt, centre},
          Case{"label left of icon", "right", "middle", centre},
          Case{"label left of icon, icon left", "right", "left", left},
          Case{"label left of icon, icon right", "right", "right", right},
          Case{"label above icon", "bottom", "middle", centre}, Case{"label below icon", "top", "middle", centre}}) {
        SCOPED_TRACE(c.name);
        auto model = poi().markerProperties(labelled("Harbour Cafe"));
        if (c.labelAnchor) model.markerProperty(Key::labelAnchor, *c.labelAnchor);
        if (c.placement) model.markerProperty(Key::markerIconPlacement, *c.placement);
        state->update(model.icon(icon(20, 20)).build());
        const auto& bundle = *state->markerFields().imageBundle;
        ASSERT_TRUE(bundle.both && bundle.label);
        const double wl = bundle.labelSize.width, W = bundle.both->size().width;
        // Where the icon stands, from the layout rules rather than from the bundle.
        const double iconLeft = !c.labelAnchor ? 0.0 : *c.labelAnchor == "right" ? wl + 3 : (W - 20) / 2;
        EXPECT_DOUBLE_EQ(state->markerFields().markerAnchor.x, c.x(iconLeft, 20, W));
        EXPECT_DOUBLE_EQ(state->markerFields().markerAnchor.y, 0.5);
    }
}

// Whatever image the marker-state hook picks, the anchor that belongs to it comes with it.
TEST_F(MarkerReadingTest, ShownImageBringsItsOwnAnchor) {
    auto cafe = poi()
                    .markerProperties(labelled("Harbour Cafe"))
                    .markerProperty(Key::markerIconPlacement, std::string("bottom"))
                    .markerProperty(Key::labelAnchor, std::string("left"));
    state->update(ViewModelBuilder(cafe).icon(icon(20, 20)).build());
    ASSERT_EQ(state->markerState(), MarkerState::VISIBLE_ICON_LABEL);
    const Point combined = state->markerFields().markerAnchor;
    ASSERT_NE(combined, (Point{0.5, 1.0}));
    struct Case {
        MarkerState shown;
        Point anchor;
    };
    for (const Case& c : {Case{MarkerState::VISIBLE_ICON, {0.5, 1.0}}, Case{MarkerState::VISIBLE_LABEL, {0.5, 0.5}},
                          Case{MarkerState::VISIBLE_ICON_LABEL, combined}}) {
        SCOPED_TRACE(static_cast<int>(c.shown));
        state->deltaOperations.removeAll();
        state->setMarkerState(c.shown);
        EXPECT_EQ(state->markerFields().markerAnchor, c.anchor);
        EXPECT_TRUE(state->hasRecorded(StateOperation::MARKER_ANCHOR));
    }
    // Hidden: the anchor stays.
    state->deltaOperations.removeAll();
    state->setMarkerState(MarkerState::INVISIBLE);
    EXPECT_EQ(state->markerFields().markerAnchor, combined);
    EXPECT_FALSE(state->hasRecorded(StateOperation::MARKER_ANCHOR));

    // An update that keeps only the label draws it centred, not where the pair stood.
    cafe.withoutMarkerProperty(Key::markerIconPlacement);
    state->update(cafe.build());
    EXPECT_EQ(state->markerState(), MarkerState::VISIBLE_LABEL);
    EXPECT_EQ(state->markerFields().markerAnchor, (Point{0.5, 0.5}));
}

// Stacked with both heights zero: a finite anchor that, once applied, is not set again.
TEST_F(MarkerReadingTest, ZeroHeightStackedMarkerGetsAFiniteAnchor) {
    state->update(poi()
                      .markerProperty(Key::markerLabel, std::int64_t{7})  // label present, but no label image
                      .markerProperty(Key::markerIconPlacement, std::string("bottom"))
                      .markerProperty(Key::labelAnchor, std::string("top"))
                      .icon(icon(20, 0))
                      .build());
    ASSERT_EQ(state->markerState(), MarkerState::VISIBLE_ICON_LABEL);
    EXPECT_EQ(state->markerFields().markerAnchor, (Point{0.5, 0.5}));
    state->render();
    const auto sets = state->marker->setterCounts()[gms::Attribute::groundAnchor];
    state->render();
    EXPECT_EQ(state->marker->setterCounts()[gms::Attribute::groundAnchor], sets);
}

TEST_F(MarkerReadingTest, AreaAndPositionFallBackAsDocumented) {
    auto model = poi().markerProperty(Key::markerGeometryArea, 42.0);
    state->update(model.icon(icon(10, 10)).build());
    EXPECT_EQ(state->markerFields().poiArea, 42.0);
    model.withoutMarkerProperty(Key::markerGeometryArea);
    state->update(model.icon(icon(10, 10)).build());
    EXPECT_EQ(state->markerFields().poiArea, 42.0);  // absent: kept
    model.markerProperty(Key::markerGeometryArea, std::string("42"));
    state->update(model.icon(icon(10, 10)).build());
    EXPECT_EQ(state->markerFields().poiArea, 0.0);  // present but not a double
    model.markerProperty(Key::markerGeometryArea, std::int64_t{42});
    state->update(model.icon(icon(10, 10)).build());
    EXPECT_EQ(state->markerFields().poiArea, 0.0);  // an integer is not a double

    state->deltaOperations.removeAll();
    // A point geometry holding rings, on purpose.
    auto ringsForAPoint = model.icon(icon(10, 10)).build();
    ringsForAPoint.marker->geometry.coordinates = std::vector<std::vector<hv::HVPoint>>{{hv::HVPoint(1, 1)}};
    state->update(ringsForAPoint);
    EXPECT_FALSE(state->markerFields().markerPosition);
    EXPECT_TRUE(state->hasRecorded(StateOperation::MARKER_POSITION));
}

// End to end: a push with markers puts each on the map with its image, anchor and position,
// and opens the info window asked for.
TEST(MarkerRenderPass, MarkersAreDrawnWithImagesAnchorsAndInfoWindow) {
    testing_support::MapFixture f;
    f.mapView->setCamera({{52.5, 13.4}, 17.0f, 0, 0});
    auto renderer = hvgm::Renderer::create(f.mapView);
    const auto pin = icon(24, 24);
    std::vector<hv::HVViewModelPtr> models;
    for (int i = 0; i < 3; ++i) {
        auto m = ViewModelBuilder("poi-" + std::to_string(i)).marker({52.5 + i * 0.001, 13.4});
        if (i != 2) m.markerProperties(labelled("Room " + std::to_string(i)));
        m.markerProperty(Key::markerIconPlacement, std::string("bottom")).icon(pin).showInfoWindow(i == 1);
        models.push_back(m.share());
    }
    renderer->render(models, hv::HVCollisionHandling::off, false);
    ASSERT_TRUE(f.pumpUntil([&] { return renderer->completedPasses() == 1; }));
    f.main().pump();  // info-window anchors sent during the pass
    ASSERT_EQ(f.mapView->overlayCount(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& state = *renderer->views().at("poi-" + std::to_string(i));
        SCOPED_TRACE(state.id);
        EXPECT_EQ(state.marker->map(), f.mapView);
        EXPECT_EQ(state.marker->position(), (platform::Coordinate{52.5 + i * 0.001, 13.4}));
        EXPECT_EQ(state.marker->icon(), i == 2 ? pin : state.markerFields().imageBundle->both);
        EXPECT_EQ(state.marker->groundAnchor(), state.markerFields().markerAnchor);
        // Icon only: placed by its bottom; with a label but no label anchor the placement is ignored.
        EXPECT_DOUBLE_EQ(state.marker->groundAnchor().y, i == 2 ? 1.0 : 0.5);
    }
    EXPECT_EQ(f.mapView->selectedMarker(), renderer->views().at("poi-1")->marker);
    // Re-pushing the same models changes no compared attribute, and the marker keeps the very
    // image it shows: nothing it is drawn from changed.
    const auto before = renderer->views().at("poi-0")->marker->setterCounts();
    const auto shown = renderer->views().at("poi-0")->marker->icon();
    renderer->render(models, hv::HVCollisionHandling::off, false);
    ASSERT_TRUE(f.pumpUntil([&] { return renderer->completedPasses() == 2; }));
    const auto after = renderer->views().at("poi-0")->marker->setterCounts();
    EXPECT_EQ(after[gms::Attribute::position], before[gms::Attribute::position]);
    EXPECT_EQ(after[gms::Attribute::groundAnchor], before[gms::Attribute::groundAnchor]);
    EXPECT_EQ(after[gms::Attribute::icon], before[gms::Attribute::icon]);
    EXPECT_EQ(renderer->views().at("poi-0")->marker->icon(), shown);
}

// One change to what a marker's images are drawn from, and whether the bundle must be drawn anew.
struct BundleInputChange {
    std::string name;
    std::function<void(ViewModelBuilder&)> change;
    bool redraws;
};

void PrintTo(const BundleInputChange& c, std::ostream* os) { *os << c.name; }

class MarkerBundleReuseTest : public ::testing::TestWithParam<BundleInputChange> {};

// A bundle is kept exactly while nothing it is drawn from changes: a kept one shows stale text
// or colours when an input is missed, a redrawn one hands the map a new icon for the same pixels.
TEST_P(MarkerBundleReuseTest, KeepsTheBundleOnlyWhileItsInputsAreUnchanged) {
    testing_support::MapFixture f;
    const auto pin = icon(20, 20);
    auto make = [&] {
        return poi()
            .markerProperties(labelled("Harbour Cafe"))
            .markerProperty(Key::labelAnchor, std::string("top"))
            .markerProperty(Key::labelMaxWidth, std::uint64_t{100})
            .markerProperty(Key::markerIconPlacement, std::string("bottom"))
            .icon(pin);
    };
    const auto state = ViewState::create(make().build(), f.mapView, false, false);
    state->update(make().build());
    const auto first = state->markerFields().imageBundle;
    ASSERT_TRUE(first && first->both);

    auto changed = make();
    GetParam().change(changed);
    const auto next = changed.build();
    // The first update read the screen's scale; the "screen_scale" case is handed another one.
    const double scale = platform::mainScreenScale();
    state->update(next, GetParam().name == "screen_scale" ? scale + 1.0 : scale);

    ASSERT_TRUE(state->markerFields().imageBundle);
    EXPECT_EQ(state->markerFields().imageBundle != first, GetParam().redraws);
    EXPECT_EQ(state->markerFields().markerIcon, state->markerFields().imageBundle->both);
    if (!GetParam().redraws) {
        // The same pixels as a fresh drawing would give, so keeping it shows nothing stale.
        const auto fresh = ViewState::readImageBundle(next, scale);
        EXPECT_EQ(fresh->both->size(), first->both->size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MarkerBundleReuseTest,
    ::testing::Values(
        BundleInputChange{"nothing", [](ViewModelBuilder&) {}, false},
        BundleInputChange{"other_position",
                          [](ViewModelBuilder& m) {
                              m.marker(platform::Coordinate{52.6, 13.5});
                          },
                          false},
        BundleInputChange{"same_icon_pixels_new_object", [](ViewModelBuilder& m) { m.icon(icon(20, 20)); }, true},
        BundleInputChange{"text", [](ViewModelBuilder& m) { m.markerProperty(Key::markerLabel, std::string("Gym")); },
                          true},
        BundleInputChange{"text_type", [](ViewModelBuilder& m) { m.markerProperty(Key::labelSize, std::uint64_t{14}); },
                          true},
        BundleInputChange{
            "font", [](ViewModelBuilder& m) { m.markerProperty(Key::labelFont, std::string("DejaVu Serif")); }, true},
        BundleInputChange{"size", [](ViewModelBuilder& m) { m.markerProperty(Key::labelSize, std::int64_t{15}); },
                          true},
        BundleInputChange{"colour",
                          [](ViewModelBuilder& m) { m.markerProperty(Key::labelColor, std::string("#FF0000")); }, true},
        BundleInputChange{"opacity", [](ViewModelBuilder& m) { m.markerProperty(Key::labelOpacity, 0.5); }, true},
        BundleInputChange{"nan_opacity", [](ViewModelBuilder& m) { m.markerProperty(Key::labelOpacity, std::nan("")); },
                          true},
        BundleInputChange{"halo_colour",
                          [](ViewModelBuilder& m) { m.markerProperty(Key::labelHaloColor, std::string("#00FF00")); },
                          true},
        BundleInputChange{"halo_width",
                          [](ViewModelBuilder& m) { m.markerProperty(Key::labelHaloWidth, std::int64_t{20}); }, true},
        BundleInputChange{"shadow", [](ViewModelBuilder& m) { m.markerProperty(Key::labelHaloBlur, std::int64_t{3}); },
                          true},
        BundleInputChange{"wrap", [](ViewModelBuilder& m) { m.markerProperty(Key::labelMaxWidth, std::uint64_t{40}); },
                          true},
        BundleInputChange{"label_anchor",
                          [](ViewModelBuilder& m) { m.markerProperty(Key::labelAnchor, std::string("left")); }, true},
        BundleInputChange{"wrap_removed", [](ViewModelBuilder& m) { m.withoutMarkerProperty(Key::labelMaxWidth); },
                          true},
        BundleInputChange{"screen_scale", [](ViewModelBuilder&) {}, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
