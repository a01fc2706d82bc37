#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

#include "platform/mapsdk/marker.hpp"
#include "render/icon_label_bundle.hpp"
#include "render/renderer.hpp"
#include "render/view_state.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/view_state_access.hpp"

namespace {

using hvgm::MarkerState;
using hvgm::StateOperation;
using hvgm::ViewState;
using testing_support::ViewStateAccess;
using Key = hv::HVModelPropertyKey;
using platform::Point;

platform::ImagePtr icon(double w, double h) {
    return platform::Image::render({w, h}, 2.0, [](cairo_t*) {});
}

// A marker feature with every label property, so that a label image is made.
hv::HVViewModelFeature labelled(const std::string& text) {
    hv::HVViewModelFeature f;
    f.properties = {{Key::markerLabel, text},
                    {Key::labelSize, std::int64_t{14}},
                    {Key::labelFont, std::string("DejaVu Sans")},
                    {Key::labelColor, std::string("#000000")},
                    {Key::labelOpacity, 1.0},
                    {Key::labelHaloWidth, std::int64_t{0}},
                    {Key::labelHaloColor, std::string("#FFFFFF")},
                    {Key::labelHaloBlur, std::int64_t{0}}};
    f.geometry = {hv::GeoJsonGeometryType::Point, hv::HVPoint(52.5, 13.4)};
    return f;
}

hv::HVViewModelFeature iconOnly() {
    hv::HVViewModelFeature f;
    f.geometry = {hv::GeoJsonGeometryType::Point, hv::HVPoint(52.5, 13.4)};
    return f;
}

class MarkerReadingTest : public ::testing::Test {
  protected:
    static hv::HVViewModel named(const std::string& id) {
        hv::HVViewModel m;
        m.id = id;
        return m;
    }

    testing_support::MapFixture f;
    std::shared_ptr<ViewState> state = ViewState::create(named("poi"), f.mapView, false, false);

    hv::HVViewModel model(std::optional<hv::HVViewModelFeature> marker, platform::ImagePtr image = nullptr) {
        hv::HVViewModel m;
        m.id = "poi";
        m.marker = std::move(marker);
        if (image) m.data[hv::HVModelData::icon] = image;
        return m;
    }
    // Runs the info-window anchor work items the update sent; returns how many there were.
    std::size_t runMainQueue() { return f.main().pump(); }
};

// A model without a marker hides it but keeps everything the marker showed before.
TEST_F(MarkerReadingTest, ModelWithoutMarkerHidesItAndKeepsTheRest) {
    auto first = labelled("Cafe");
    first.properties[Key::clickable] = true;
    first.properties[Key::markerGeometryArea] = 12.0;
    first.properties[Key::markerLabelInfoWindow] = std::string("Cafe, ground floor");
    state->update(model(first, icon(20, 20)));
    runMainQueue();
    ASSERT_EQ(state->markerState(), MarkerState::VISIBLE_ICON_LABEL);
    ASSERT_EQ(state->markerFields().infoWindowText, "Cafe, ground floor");
    const auto bundle = state->markerFields().imageBundle;
    const auto anchor = state->markerFields().markerAnchor;

    state->deltaOperations.removeAll();
    auto gone = model(std::nullopt);
    gone.showInfoWindow = true;
    state->update(gone);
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
    auto feature = iconOnly();
    feature.properties[Key::markerLabel] = std::int64_t{7};
    const auto image = icon(20, 20);
    state->update(model(feature, image));
    EXPECT_EQ(state->markerState(), MarkerState::VISIBLE_ICON_LABEL);
    EXPECT_EQ(state->markerFields().imageBundle->label, nullptr);
    EXPECT_EQ(state->markerFields().imageBundle->both, image);
    EXPECT_EQ(state->markerFields().markerIcon, image);

    // A data entry that holds text is no icon.
    auto textIcon = model(iconOnly());
    textIcon.data[hv::HVModelData::icon] = std::string("pin.png");
    EXPECT_EQ(ViewState::readMarkerState(textIcon), MarkerState::INVISIBLE);
    EXPECT_EQ(ViewState::readMarkerState(model(labelled("x"))), MarkerState::VISIBLE_LABEL);
    EXPECT_EQ(ViewState::readMarkerState(model(iconOnly(), image)), MarkerState::VISIBLE_ICON);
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
        auto feature = iconOnly();
        if (c.collidable) feature.properties[Key::isCollidable] = *c.collidable;
        if (c.clickable) feature.properties[Key::clickable] = *c.clickable;
        state->update(model(feature, icon(10, 10)));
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
        auto feature = iconOnly();
        if (c.placement) feature.properties[Key::markerIconPlacement] = *c.placement;
        state->update(model(feature, icon(24, 24)));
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
        auto feature = labelled("Harbour Cafe");
        if (c.placement) feature.properties[Key::markerIconPlacement] = *c.placement;
        if (c.labelAnchor) feature.properties[Key::labelAnchor] = *c.labelAnchor;
        state->update(model(feature, icon(20, 20)));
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
    auto feature = labelled("Gym");
    feature.properties[Key::markerIconPlacement] = std::string("bottom");
    feature.properties[Key::labelAnchor] = std::string("top");
    state->update(model(feature, icon(24, 24)));
    const double hl = state->markerFields().labelSize.height;
    ASSERT_GT(hl, 0);
    EXPECT_DOUBLE_EQ(state->markerFields().markerAnchor.x, 0.5);
    EXPECT_DOUBLE_EQ(state->markerFields().markerAnchor.y, std::min(24.0, hl) / std::max(24.0, hl));
}

// A label-only marker is anchored at its centre and sends nothing to the main queue.
TEST_F(MarkerReadingTest, LabelOnlyMarkerIsAnchoredAtItsCentre) {
    ViewStateAccess::marker(*state).markerAnchor = {0.3, 0.7};
    state->update(model(labelled("Office 204")));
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
        auto feature = labelled("Harbour Cafe");
        if (c.labelAnchor) feature.properties[Key::labelAnchor] = *c.labelAnchor;
        if (c.placement) feature.properties[Key::markerIconPlacement] = *c.placement;
        state->update(model(feature, icon(20, 20)));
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
    auto feature = labelled("Harbour Cafe");
    feature.properties[Key::markerIconPlacement] = std::string("bottom");
    feature.properties[Key::labelAnchor] = std::string("left");
    state->update(model(feature, icon(20, 20)));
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
    feature.properties.erase(Key::markerIconPlacement);
    state->update(model(feature));
    EXPECT_EQ(state->markerState(), MarkerState::VISIBLE_LABEL);
    EXPECT_EQ(state->markerFields().markerAnchor, (Point{0.5, 0.5}));
}

// Stacked with both heights zero: a finite anchor that, once applied, is not set again.
TEST_F(MarkerReadingTest, ZeroHeightStackedMarkerGetsAFiniteAnchor) {
    auto feature = iconOnly();
    feature.properties[Key::markerLabel] = std::int64_t{7};  // label present, but no label image
    feature.properties[Key::markerIconPlacement] = std::string("bottom");
    feature.properties[Key::labelAnchor] = std::string("top");
    state->update(model(feature, icon(20, 0)));
    ASSERT_EQ(state->markerState(), MarkerState::VISIBLE_ICON_LABEL);
    EXPECT_EQ(state->markerFields().markerAnchor, (Point{0.5, 0.5}));
    state->render();
    const auto sets = state->marker->setterCounts()[gms::Attribute::groundAnchor];
    state->render();
    EXPECT_EQ(state->marker->setterCounts()[gms::Attribute::groundAnchor], sets);
}

TEST_F(MarkerReadingTest, AreaAndPositionFallBackAsDocumented) {
    auto feature = iconOnly();
    feature.properties[Key::markerGeometryArea] = 42.0;
    state->update(model(feature, icon(10, 10)));
    EXPECT_EQ(state->markerFields().poiArea, 42.0);
    feature.properties.erase(Key::markerGeometryArea);
    state->update(model(feature, icon(10, 10)));
    EXPECT_EQ(state->markerFields().poiArea, 42.0);  // absent: kept
    feature.properties[Key::markerGeometryArea] = std::string("42");
    state->update(model(feature, icon(10, 10)));
    EXPECT_EQ(state->markerFields().poiArea, 0.0);  // present but not a double
    feature.properties[Key::markerGeometryArea] = std::int64_t{42};
    state->update(model(feature, icon(10, 10)));
    EXPECT_EQ(state->markerFields().poiArea, 0.0);  // an integer is not a double

    state->deltaOperations.removeAll();
    feature.geometry.coordinates = std::vector<std::vector<hv::HVPoint>>{{hv::HVPoint(1, 1)}};
    state->update(model(feature, icon(10, 10)));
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
        auto m = std::make_shared<hv::HVViewModel>();
        m->id = "poi-" + std::to_string(i);
        m->marker = i == 2 ? iconOnly() : labelled("Room " + std::to_string(i));
        m->marker->geometry.coordinates = hv::HVPoint(52.5 + i * 0.001, 13.4);
        m->marker->properties[Key::markerIconPlacement] = std::string("bottom");
        m->data[hv::HVModelData::icon] = pin;
        m->showInfoWindow = i == 1;
        models.push_back(m);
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
    std::function<void(hv::HVViewModel&)> change;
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
        hv::HVViewModel m;
        m.id = "poi";
        m.marker = labelled("Harbour Cafe");
        m.marker->properties[Key::labelAnchor] = std::string("top");
        m.marker->properties[Key::labelMaxWidth] = std::uint64_t{100};
        m.marker->properties[Key::markerIconPlacement] = std::string("bottom");
        m.data[hv::HVModelData::icon] = pin;
        return m;
    };
    const auto state = ViewState::create(make(), f.mapView, false, false);
    state->update(make());
    const auto first = state->markerFields().imageBundle;
    ASSERT_TRUE(first && first->both);

    auto next = make();
    GetParam().change(next);
    const double scale = platform::mainScreenScale();
    if (GetParam().name == "screen_scale") platform::setMainScreenScale(scale + 1.0);
    state->update(next);
    platform::setMainScreenScale(scale);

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
        BundleInputChange{"nothing", [](hv::HVViewModel&) {}, false},
        BundleInputChange{"other_position",
                          [](hv::HVViewModel& m) { m.marker->geometry.coordinates = hv::HVPoint(52.6, 13.5); }, false},
        BundleInputChange{"same_icon_pixels_new_object",
                          [](hv::HVViewModel& m) { m.data[hv::HVModelData::icon] = icon(20, 20); }, true},
        BundleInputChange{
            "text", [](hv::HVViewModel& m) { m.marker->properties[Key::markerLabel] = std::string("Gym"); }, true},
        BundleInputChange{"text_type",
                          [](hv::HVViewModel& m) { m.marker->properties[Key::labelSize] = std::uint64_t{14}; }, true},
        BundleInputChange{
            "font", [](hv::HVViewModel& m) { m.marker->properties[Key::labelFont] = std::string("DejaVu Serif"); },
            true},
        BundleInputChange{"size", [](hv::HVViewModel& m) { m.marker->properties[Key::labelSize] = std::int64_t{15}; },
                          true},
        BundleInputChange{
            "colour", [](hv::HVViewModel& m) { m.marker->properties[Key::labelColor] = std::string("#FF0000"); }, true},
        BundleInputChange{"opacity", [](hv::HVViewModel& m) { m.marker->properties[Key::labelOpacity] = 0.5; }, true},
        BundleInputChange{"nan_opacity",
                          [](hv::HVViewModel& m) { m.marker->properties[Key::labelOpacity] = std::nan(""); }, true},
        BundleInputChange{
            "halo_colour",
            [](hv::HVViewModel& m) { m.marker->properties[Key::labelHaloColor] = std::string("#00FF00"); }, true},
        BundleInputChange{"halo_width",
                          [](hv::HVViewModel& m) { m.marker->properties[Key::labelHaloWidth] = std::int64_t{20}; },
                          true},
        BundleInputChange{"shadow",
                          [](hv::HVViewModel& m) { m.marker->properties[Key::labelHaloBlur] = std::int64_t{3}; }, true},
        BundleInputChange{
            "wrap", [](hv::HVViewModel& m) { m.marker->properties[Key::labelMaxWidth] = std::uint64_t{40}; }, true},
        BundleInputChange{"label_anchor",
                          [](hv::HVViewModel& m) { m.marker->properties[Key::labelAnchor] = std::string("left"); },
                          true},
        BundleInputChange{"wrap_removed", [](hv::HVViewModel& m) { m.marker->properties.erase(Key::labelMaxWidth); },
                          true},
        BundleInputChange{"screen_scale", [](hv::HVViewModel&) {}, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
