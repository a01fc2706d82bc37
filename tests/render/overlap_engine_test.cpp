#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "platform/mapsdk/marker.hpp"
#include "render/icon_label_bundle.hpp"
#include "render/overlap_engine.hpp"
#include "render/renderer.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/view_model_builder.hpp"
#include "tests/support/view_state_access.hpp"

namespace {

using hv::HVCollisionHandling;
using hvgm::MarkerState;
using hvgm::OverlapEngine;
using hvgm::ViewState;
using testing_support::ViewStateAccess;
using S = MarkerState;

platform::ImagePtr image(double w, double h) {
    return platform::Image::render({w, h}, 2.0, [](cairo_t*) {});
}

class OverlapEngineTest : public ::testing::Test {
  protected:
    OverlapEngineTest() { f.mapView->setCamera({{52.5, 13.4}, 17.0f, 0, 0}); }

    // A marker centred on screen point (x, y): icon 20 × 20, label 40 × 10 to its right,
    // combined 63 × 20.
    std::shared_ptr<ViewState> view(const std::string& id, double x, double y, MarkerState state, double area = 10) {
        auto v = ViewState::create(testing_support::ViewModelBuilder(id).build(), f.mapView, false, false);
        ViewStateAccess::marker(*v).imageBundle =
            hvgm::IconLabelBundle::make(image(20, 20), image(40, 10), hvgm::HVLabelPosition::labelRightOfIcon, 2.0);
        ViewStateAccess::marker(*v).markerPosition = f.mapView->projection().coordinateForPoint({x, y});
        ViewStateAccess::marker(*v).poiArea = area;
        v->setMarkerState(state);
        return v;
    }
    void run(std::vector<std::shared_ptr<ViewState>> views, HVCollisionHandling policy) {
        OverlapEngine engine(std::move(views), f.mapView->projection(), policy);
        engine.run();
    }

    testing_support::MapFixture f;
};

struct PairCase {
    const char* name;
    int policy;
    S kept, demoted;  // before
    double dx, dy;    // where the demoted marker's centre lies from the kept one's
    S keptAfter, demotedAfter;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class OverlapPolicyTest : public OverlapEngineTest, public ::testing::WithParamInterface<PairCase> {};

// The kept marker is the one with the smaller area, visited first; it meets the other when a
// corner of the other lies in its box. Sizes: icon 20 × 20, label 40 × 10, both 63 × 20.
TEST_P(OverlapPolicyTest, ResolvesAPairByPolicy) {
    const PairCase c = GetParam();
    auto kept = view("kept", 100, 100, c.kept, 5);
    auto demoted = view("demoted", 100 + c.dx, 100 + c.dy, c.demoted, 50);
    run({demoted, kept}, static_cast<HVCollisionHandling>(c.policy));
    EXPECT_EQ(kept->markerState(), c.keptAfter);
    EXPECT_EQ(demoted->markerState(), c.demotedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Policies, OverlapPolicyTest,
    ::testing::Values(PairCase{"label_first_label_only_demoted_hides", 1, S::VISIBLE_ICON, S::VISIBLE_LABEL, 20, 5,
                               S::VISIBLE_ICON, S::INVISIBLE},
                      PairCase{"label_first_kept_without_icon_hides", 1, S::VISIBLE_LABEL, S::VISIBLE_ICON_LABEL, 31.5,
                               10, S::VISIBLE_LABEL, S::INVISIBLE},
                      PairCase{"label_first_both_full_collapse", 1, S::VISIBLE_ICON_LABEL, S::VISIBLE_ICON_LABEL, 5, 5,
                               S::VISIBLE_ICON, S::INVISIBLE},
                      // The demoted icon alone still meets the kept pair; the kept label goes and that suffices.
                      PairCase{"label_first_kept_gives_up_its_label", 1, S::VISIBLE_ICON_LABEL, S::VISIBLE_ICON_LABEL,
                               25, 5, S::VISIBLE_ICON, S::VISIBLE_ICON},
                      // The demoted icon alone is clear of the kept pair: only the demoted label goes.
                      PairCase{"label_first_demoted_label_suffices", 1, S::VISIBLE_ICON_LABEL, S::VISIBLE_ICON_LABEL,
                               50, 5, S::VISIBLE_ICON_LABEL, S::VISIBLE_ICON},
                      PairCase{"label_first_demoted_icon_kept_label", 1, S::VISIBLE_LABEL, S::VISIBLE_ICON, 10, 10,
                               S::VISIBLE_ICON, S::INVISIBLE},
                      PairCase{"icon_first_icon_only_demoted_hides", 2, S::VISIBLE_ICON_LABEL, S::VISIBLE_ICON, 5, 5,
                               S::VISIBLE_ICON_LABEL, S::INVISIBLE},
                      PairCase{"icon_first_both_full_collapse", 2, S::VISIBLE_ICON_LABEL, S::VISIBLE_ICON_LABEL, 5, 5,
                               S::VISIBLE_LABEL, S::INVISIBLE},
                      PairCase{"hide_without_rectangle_test", 3, S::VISIBLE_ICON, S::VISIBLE_ICON_LABEL, 31.5, 10,
                               S::VISIBLE_ICON, S::INVISIBLE},
                      PairCase{"unknown_policy_changes_nothing", 7, S::VISIBLE_ICON, S::VISIBLE_ICON, 5, 5,
                               S::VISIBLE_ICON, S::VISIBLE_ICON},
                      PairCase{"apart_nothing_changes", 1, S::VISIBLE_ICON_LABEL, S::VISIBLE_ICON_LABEL, 200, 0,
                               S::VISIBLE_ICON_LABEL, S::VISIBLE_ICON_LABEL}),
    [](const auto& info) { return std::string(info.param.name); });

// Forced markers always win and are never demoted.
TEST_F(OverlapEngineTest, ForcedMarkersAreNeverDemoted) {
    auto a = view("a", 100, 100, S::VISIBLE_ICON_LABEL, 50);
    auto b = view("b", 105, 100, S::VISIBLE_ICON_LABEL, 5);
    ViewStateAccess::marker(*a).forceRender = true;
    ViewStateAccess::marker(*b).forceRender = true;
    for (int policy : {1, 2, 3}) run({a, b}, static_cast<HVCollisionHandling>(policy));
    EXPECT_EQ(a->markerState(), S::VISIBLE_ICON_LABEL);
    EXPECT_EQ(b->markerState(), S::VISIBLE_ICON_LABEL);

    ViewStateAccess::marker(*b).forceRender = false;
    run({a, b}, HVCollisionHandling::hide);
    EXPECT_EQ(a->markerState(), S::VISIBLE_ICON_LABEL);  // larger, but forced
    EXPECT_EQ(b->markerState(), S::INVISIBLE);
}

// With nothing to tell them apart the candidate is kept and the visiting view demoted;
// canonically equal texts are equal.
TEST_F(OverlapEngineTest, TiesKeepTheCandidate) {
    auto first = view("first", 100, 100, S::VISIBLE_ICON);
    auto second = view("second", 105, 100, S::VISIBLE_ICON);
    ViewStateAccess::marker(*first).markerPosition->longitude = second->markerFields().markerPosition->longitude;
    ViewStateAccess::marker(*first).infoWindowText = "Caf\u00e9";
    ViewStateAccess::marker(*second).infoWindowText = "Cafe\u0301";
    run({first, second}, HVCollisionHandling::hide);
    EXPECT_EQ(first->markerState(), S::INVISIBLE);
    EXPECT_EQ(second->markerState(), S::VISIBLE_ICON);

    // Texts that differ decide: the smaller text is kept.
    auto a = view("a", 300, 300, S::VISIBLE_ICON);
    auto b = view("b", 305, 300, S::VISIBLE_ICON);
    ViewStateAccess::marker(*a).infoWindowText = "Bakery";
    ViewStateAccess::marker(*b).infoWindowText = "Arcade";
    run({a, b}, HVCollisionHandling::hide);
    EXPECT_EQ(a->markerState(), S::INVISIBLE);
    EXPECT_EQ(b->markerState(), S::VISIBLE_ICON);
}

// Texts are compared whole: an embedded NUL neither ends a text nor makes it empty.
TEST_F(OverlapEngineTest, TextsWithAnEmbeddedNulAreComparedWhole) {
    struct Case {
        std::string kept, demoted;
    };
    double y = 100;
    for (const Case& c : {Case{std::string("a\0b", 3), std::string("a\0c", 3)}, Case{"", std::string(1, '\0')}}) {
        SCOPED_TRACE(testing::PrintToString(c.kept) + " before " + testing::PrintToString(c.demoted));
        // Visited first and tied on everything but the text, so only the text keeps it.
        auto visiting = view("visiting" + std::to_string(y), 100, y, S::VISIBLE_ICON);
        auto candidate = view("candidate" + std::to_string(y), 105, y, S::VISIBLE_ICON);
        ViewStateAccess::marker(*visiting).markerPosition->longitude =
            candidate->markerFields().markerPosition->longitude;
        ViewStateAccess::marker(*visiting).infoWindowText = c.kept;
        ViewStateAccess::marker(*candidate).infoWindowText = c.demoted;
        run({visiting, candidate}, HVCollisionHandling::hide);
        EXPECT_EQ(visiting->markerState(), S::VISIBLE_ICON);
        EXPECT_EQ(candidate->markerState(), S::INVISIBLE);
        y += 200;
    }
}

// Areas sort ascending with NaN after every number, NaNs in model order.
TEST_F(OverlapEngineTest, NaNAreasSortAfterNumbersInModelOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::shared_ptr<ViewState>> views;
    const std::vector<std::pair<std::string, double>> areas = {{"n1", nan}, {"three", 3}, {"n2", nan},
                                                               {"one", 1},  {"n3", nan},  {"two", 2}};
    for (const auto& [id, area] : areas) views.push_back(view(id, 0, 0, S::VISIBLE_ICON, area));
    OverlapEngine engine(views, f.mapView->projection(), HVCollisionHandling::hide);
    engine.sortViews();
    std::vector<std::string> order;
    for (const auto& v : engine.views()) order.push_back(v->id);
    EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "three", "n1", "n2", "n3"}));
}

// A camera that moves while the engine runs must not mix two cameras: here the far marker's
// box under the new camera lands on the pair's old corners, and would be hidden for it.
TEST_F(OverlapEngineTest, CameraMovingDuringARunDoesNotHideAMarkerThatOverlapsNothing) {
    auto a = view("a", 100, 100, S::VISIBLE_ICON, 1);
    auto b = view("b", 105, 100, S::VISIBLE_ICON, 2);
    auto far = view("far", 300, 100, S::VISIBLE_ICON, 3);
    OverlapEngine engine({a, b, far}, f.mapView->projection(), HVCollisionHandling::hide);
    engine.sortViews();
    const auto viewport = f.mapView->viewportSize();
    const auto target = f.mapView->projection().coordinateForPoint({viewport.width / 2 + 200, viewport.height / 2});
    f.mapView->setCamera({target, 17.0f, 0, 0});  // everything moves 200 points left
    for (const auto& v : engine.views()) engine.visit(v);
    EXPECT_EQ(a->markerState(), S::VISIBLE_ICON);
    EXPECT_EQ(b->markerState(), S::INVISIBLE);
    EXPECT_EQ(far->markerState(), S::VISIBLE_ICON);
}

// Markers are found by their corners: two crossing bars with no corner in the other are not.
TEST_F(OverlapEngineTest, CrossingMarkersWithoutCornersInsideAreNotFound) {
    auto wide = view("wide", 100, 100, S::VISIBLE_ICON);
    auto tall = view("tall", 100, 100, S::VISIBLE_ICON);
    ViewStateAccess::marker(*wide).imageBundle =
        hvgm::IconLabelBundle::make(image(80, 4), nullptr, hvgm::HVLabelPosition::labelRightOfIcon, 2.0);
    ViewStateAccess::marker(*tall).imageBundle =
        hvgm::IconLabelBundle::make(image(4, 80), nullptr, hvgm::HVLabelPosition::labelRightOfIcon, 2.0);
    wide->setMarkerState(S::VISIBLE_ICON);
    tall->setMarkerState(S::VISIBLE_ICON);
    run({wide, tall}, HVCollisionHandling::hide);
    EXPECT_EQ(wide->markerState(), S::VISIBLE_ICON);
    EXPECT_EQ(tall->markerState(), S::VISIBLE_ICON);
}

// A crowd: markers scattered over a small patch of screen so that most overlap several others,
// with mixed states and areas. Built afresh for each run, so runs can be compared.
class OverlapCrowdTest : public OverlapEngineTest {
  protected:
    // `mixed`: states (and so sizes) vary; otherwise every marker shows its icon alone.
    std::vector<std::shared_ptr<ViewState>> crowd(bool mixed = true) {
        std::vector<std::shared_ptr<ViewState>> views;
        unsigned seed = 12345;
        const auto next = [&seed](unsigned range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % range;
        };
        const S states[] = {S::VISIBLE_ICON, S::VISIBLE_LABEL, S::VISIBLE_ICON_LABEL};
        for (int i = 0; i < 300; ++i) {
            const double x = 100 + next(160), y = 100 + next(160);
            const S state = states[next(3)];
            views.push_back(view("m" + std::to_string(i), x, y, mixed ? state : S::VISIBLE_ICON, 1 + next(4)));
        }
        return views;
    }
    static std::vector<S> statesOf(const std::vector<std::shared_ptr<ViewState>>& views) {
        std::vector<S> out;
        for (const auto& v : views) out.push_back(v->markerState());
        return out;
    }
};

// No marker left visible may still have a corner inside another visible marker's box: with
// markers of one size either meets the other, and the earlier visit would have hidden one. A
// visit that stops looking too early, or a marker that leaves the tree while it can still be
// met, leaves such a pair.
TEST_F(OverlapCrowdTest, HidingLeavesNoVisibleMarkerWithACornerInAnother) {
    const auto views = crowd(false);
    run(views, HVCollisionHandling::hide);
    const auto box = [](const platform::Rect& r) {
        const auto c = [](double v) { return std::floor(static_cast<float>(v)); };
        return std::array{c(r.minX()), c(r.minY()), c(r.maxX()), c(r.maxY())};
    };
    std::size_t visible = 0;
    for (const auto& a : views) {
        const auto ra = a->screenRect();
        if (!ra) continue;
        ++visible;
        const auto ba = box(*ra);
        for (const auto& b : views) {
            const auto rb = b->screenRect();
            if (a == b || !rb) continue;
            const auto bb = box(*rb);
            for (const auto& [x, y] : {std::pair{bb[0], bb[1]}, {bb[2], bb[3]}, {bb[0], bb[3]}, {bb[2], bb[1]}}) {
                EXPECT_FALSE(x >= ba[0] && x <= ba[2] && y >= ba[1] && y <= ba[3])
                    << b->id << " has a corner in " << a->id;
            }
        }
    }
    EXPECT_GT(visible, 1u);
    EXPECT_LT(visible, views.size());
}

// Cutting a run into the shortest steps (each ending between two candidate pairs) gives what
// one uninterrupted run gives, under every policy.
TEST_F(OverlapCrowdTest, RunInStepsEndsAsOneRunDoes) {
    for (const auto policy :
         {HVCollisionHandling::removeLabelFirst, HVCollisionHandling::removeIconFirst, HVCollisionHandling::hide}) {
        SCOPED_TRACE(rawValue(policy));
        const auto whole = crowd();
        run(whole, policy);

        const auto stepped = crowd();
        OverlapEngine engine(stepped, f.mapView->projection(), policy, OverlapEngine::DeferFiling{});
        for (std::size_t i = 0; i < stepped.size(); ++i) engine.file(i, i + 1);
        engine.sortViews();
        std::size_t steps = 0;
        while (!engine.visitFor(std::chrono::nanoseconds(0))) ASSERT_LT(++steps, 100000u);
        EXPECT_GT(steps, 1u);
        EXPECT_EQ(statesOf(stepped), statesOf(whole));
    }
}

// When every visitor has the smaller area it wins each pair, so hiding needs no particular
// order among candidates: each visible marker, by area, hides every unvisited visible marker
// with a corner in its box. A search that misses corners (at cell borders, outside the first
// filings' extent, in boxes spanning many cells, filed after the layout) leaves a difference.
struct HidingCase {
    const char* name;
    int markers;
    double spread;     // points square over which the markers lie
    double lateShare;  // share of markers filed after the tree is packed
    bool outliers;     // a few markers thousands of points away
    bool nonFinite;    // one marker at a position that projects to NaN
};

void PrintTo(const HidingCase& c, std::ostream* os) { *os << c.name; }

class OverlapHidingTest : public OverlapEngineTest, public ::testing::WithParamInterface<HidingCase> {};

TEST_P(OverlapHidingTest, HidingMatchesAPairwiseSearch) {
    const HidingCase c = GetParam();
    unsigned seed = 99;
    const auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    const std::array sizes = {image(6, 6), image(24, 24), image(90, 30), image(240, 160)};
    std::vector<std::shared_ptr<ViewState>> views;
    std::vector<int> areas(c.markers);
    std::iota(areas.begin(), areas.end(), 0);
    for (int i = c.markers - 1; i > 0; --i) std::swap(areas[i], areas[next(i + 1)]);
    for (int i = 0; i < c.markers; ++i) {
        double x = 50 + next(100000) * c.spread / 100000, y = 50 + next(100000) * c.spread / 100000;
        if (c.outliers && i % 97 == 0) x += 5000.0 * (1 + i % 3);
        auto v = view("m" + std::to_string(i), x, y, S::VISIBLE_ICON, areas[i]);
        ViewStateAccess::marker(*v).imageBundle = hvgm::IconLabelBundle::make(
            sizes[next(16) == 0 ? 3 : next(3)], nullptr, hvgm::HVLabelPosition::labelRightOfIcon, 2.0);
        v->setMarkerState(S::VISIBLE_ICON);
        views.push_back(v);
    }
    if (c.nonFinite)
        ViewStateAccess::marker(*views[c.markers / 2]).markerPosition->latitude =
            std::numeric_limits<double>::quiet_NaN();

    // The pairwise search, on the boxes as they stand before the run.
    std::vector<std::optional<std::array<float, 4>>> boxes;
    for (const auto& v : views) {
        const auto r = v->screenRect();
        const auto f = [](double d) { return std::floor(static_cast<float>(d)); };
        boxes.push_back(r ? std::optional(std::array{f(r->minX()), f(r->minY()), f(r->maxX()), f(r->maxY())})
                          : std::nullopt);
    }
    std::vector<int> byArea(c.markers);
    for (int i = 0; i < c.markers; ++i) byArea[areas[i]] = i;
    std::vector<S> expected(c.markers, S::VISIBLE_ICON);
    std::vector<bool> gone(c.markers, false);
    for (const int i : byArea) {
        if (gone[i] || !boxes[i]) continue;
        gone[i] = true;
        const auto& b = *boxes[i];
        for (int j = 0; j < c.markers; ++j) {
            if (gone[j] || !boxes[j]) continue;
            const auto& o = *boxes[j];
            for (const auto& [x, y] : {std::pair{o[0], o[1]}, {o[2], o[3]}, {o[0], o[3]}, {o[2], o[1]}}) {
                if (x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]) {
                    gone[j] = true;
                    expected[j] = S::INVISIBLE;
                    break;
                }
            }
        }
    }

    OverlapEngine engine(views, f.mapView->projection(), HVCollisionHandling::hide, OverlapEngine::DeferFiling{});
    const auto early = static_cast<std::size_t>(c.markers * (1 - c.lateShare));
    engine.file(0, early);
    engine.buildTree();
    engine.file(early, views.size());
    engine.sortViews();
    while (!engine.visitFor(std::chrono::microseconds(50))) {
    }
    std::vector<S> states;
    for (const auto& v : views) states.push_back(v->markerState());
    EXPECT_EQ(states, expected);
    EXPECT_GT(std::count(expected.begin(), expected.end(), S::INVISIBLE), c.markers / 10);
}

INSTANTIATE_TEST_SUITE_P(Layouts, OverlapHidingTest,
                         ::testing::Values(HidingCase{"spread", 3000, 1500, 0, false, false},
                                           HidingCase{"crowded", 1500, 120, 0, false, false},
                                           HidingCase{"filed_after_layout", 2000, 900, 0.5, false, false},
                                           HidingCase{"far_outliers", 2000, 900, 0.2, true, false},
                                           HidingCase{"non_finite_position", 800, 300, 0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A marker that gives up its label shrinks and is filed again at its new box: a later visit
// must not meet it by a corner of the box it had. Here "shrinking" loses its label to "kept"
// and keeps only its icon; "later" has a corner of the old box, none of the new one, inside
// its own, and would lose its label to a marker it no longer overlaps.
TEST_F(OverlapEngineTest, MarkerThatShrankIsMetAtItsNewBoxOnly) {
    auto kept = view("kept", 100, 100, S::VISIBLE_ICON, 4);
    auto later = view("later", 95, 115, S::VISIBLE_ICON_LABEL, 5);
    auto shrinking = view("shrinking", 140, 100, S::VISIBLE_ICON_LABEL, 5);
    run({kept, later, shrinking}, HVCollisionHandling::removeLabelFirst);
    EXPECT_EQ(kept->markerState(), S::VISIBLE_ICON);
    EXPECT_EQ(shrinking->markerState(), S::VISIBLE_ICON);
    EXPECT_EQ(later->markerState(), S::VISIBLE_ICON_LABEL);
}

// A visit leaves what it decided set on the views when it returns, as a caller that visits view
// by view reads them between visits.
TEST_F(OverlapEngineTest, VisitReturnsWithItsLosersHidden) {
    auto small = view("small", 100, 100, S::VISIBLE_ICON, 1);
    auto large = view("large", 105, 100, S::VISIBLE_ICON, 2);
    auto apart = view("apart", 400, 100, S::VISIBLE_ICON, 3);
    OverlapEngine engine({large, small, apart}, f.mapView->projection(), HVCollisionHandling::hide);
    engine.sortViews();
    engine.visit(small);
    EXPECT_EQ(large->markerState(), S::INVISIBLE);
    EXPECT_EQ(apart->markerState(), S::VISIBLE_ICON);
    engine.visit(large);  // hidden: meets nothing
    engine.visit(apart);
    EXPECT_EQ(small->markerState(), S::VISIBLE_ICON);
    EXPECT_EQ(apart->markerState(), S::VISIBLE_ICON);
}

// End to end: a pass with collision handling on leaves one of two stacked markers drawn.
TEST(OverlapRenderPass, PassWithCollisionHandlingHidesTheLoser) {
    testing_support::MapFixture f;
    f.mapView->setCamera({{52.5, 13.4}, 17.0f, 0, 0});
    auto renderer = hvgm::Renderer::create(f.mapView);
    const auto icon = image(24, 24);
    std::vector<hv::HVViewModelPtr> models;
    for (int i = 0; i < 2; ++i) {
        models.push_back(testing_support::ViewModelBuilder("poi-" + std::to_string(i))
                             .marker({52.5, 13.4 + i * 1e-6})
                             .markerProperty(hv::HVModelPropertyKey::markerGeometryArea, 10.0 * (i + 1))
                             .icon(icon)
                             .share());
    }
    renderer->render(models, HVCollisionHandling::hide, false);
    ASSERT_TRUE(f.pumpUntil([&] { return renderer->completedPasses() == 1; }));
    EXPECT_EQ(renderer->views().at("poi-0")->marker->map(), f.mapView);
    EXPECT_EQ(renderer->views().at("poi-1")->marker->map(), nullptr);
    // Off: every marker is drawn as its model asks.
    renderer->render(models, HVCollisionHandling::off, false);
    ASSERT_TRUE(f.pumpUntil([&] { return renderer->completedPasses() == 2; }));
    EXPECT_EQ(f.mapView->overlayCount(), 2u);
}

}  // namespace
