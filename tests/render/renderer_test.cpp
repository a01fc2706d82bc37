#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/core/hv_log.hpp"
#include "platform/mapsdk/marker.hpp"
#include "platform/mapsdk/shapes.hpp"
#include "render/renderer.hpp"
#include "tests/render/marker_image_support.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/view_model_builder.hpp"

namespace {

using hvgm::Renderer;
using namespace std::chrono_literals;

// A view model whose marker shows an icon, so that its view state puts a marker on the map.
hv::HVViewModelPtr model(const std::string& id) { return testing_support::iconMarkerModel(id, {52.5, 13.4}); }

std::vector<hv::HVViewModelPtr> models(const std::string& prefix, int count, int first = 0) {
    std::vector<hv::HVViewModelPtr> out;
    for (int i = first; i < first + count; ++i) out.push_back(model(prefix + std::to_string(i)));
    return out;
}

class RendererTest : public ::testing::Test {
  protected:
    void push(std::vector<hv::HVViewModelPtr> ms, bool force = false) {
        const auto before = renderer->completedPasses();
        renderer->render(std::move(ms), hv::HVCollisionHandling::off, force);
        ASSERT_TRUE(f.pumpUntil([&] { return renderer->completedPasses() > before; }));
    }
    std::set<std::string> ids() {
        std::set<std::string> out;
        for (const auto& [id, state] : renderer->views()) out.insert(id);
        return out;
    }

    testing_support::MapFixture f;
    testing_support::FakeClock clock;
    std::shared_ptr<Renderer> renderer = Renderer::create(f.mapView, clock.clock());
};

// Stale views must outlive a short absence, go after their grace, and go at once when forced.
TEST_F(RendererTest, StaleViewsGoAfterTheGraceTimeOrAtOnceWhenForced) {
    push(models("a", 3));
    EXPECT_EQ(ids().size(), 3u);
    push({});
    EXPECT_EQ(ids().size(), 3u);  // within the grace time
    clock.advance(10.0);
    push({});
    EXPECT_EQ(ids().size(), 3u);  // exactly 10 s is not more than the grace time
    clock.advance(0.001);
    push({});
    EXPECT_TRUE(ids().empty());

    push(models("b", 3));
    push({}, /*force=*/true);
    EXPECT_TRUE(ids().empty());
}

// A removed view state must take its map objects with it.
TEST_F(RendererTest, RemovedViewStatesLeaveNothingOnTheMap) {
    push(models("a", 2));
    auto state = renderer->views().at("a0");
    ASSERT_EQ(state->marker->map(), f.mapView);
    ASSERT_EQ(f.mapView->overlayCount(), 2u);
    push({}, true);
    EXPECT_EQ(state->marker->map(), nullptr);
    EXPECT_EQ(f.mapView->overlayCount(), 0u);
}

// Over the cap, stale views go regardless of age until the table is back at the cap.
TEST_F(RendererTest, TableOverTheCapShrinksToIt) {
    auto all = models("v", 300);
    push(all);
    clock.advance(5.0);
    push(std::vector<hv::HVViewModelPtr>(all.begin(), all.begin() + 200));
    EXPECT_EQ(ids().size(), 250u);
    clock.advance(5.5);
    push(std::vector<hv::HVViewModelPtr>(all.begin(), all.begin() + 200));
    EXPECT_EQ(ids().size(), 200u);
}

// A pass walks a large table for its stale ids over several main-thread steps; the application
// may remove views between any two of them. The walk must neither trip over a removed entry nor
// miss a stale one.
TEST_F(RendererTest, ViewsRemovedWhileAPassLooksForStaleOnesLeaveATableThatMatchesThePush) {
    push(models("a", 2000));
    std::vector<std::string> removable;
    for (int i = 100; i < 2000; ++i) removable.push_back("a" + std::to_string(i));
    auto kept = models("a", 5);
    for (auto& m : models("b", 5)) kept.push_back(m);
    const auto before = renderer->completedPasses();
    renderer->render(kept, hv::HVCollisionHandling::off, true);
    std::size_t next = 0;
    ASSERT_TRUE(f.pumpUntil([&] {
        f.main().pumpOne();
        // A few of the pushed-away views at a time, between the pass's steps.
        const std::size_t last = std::min(removable.size(), next + 7);
        renderer->removeStaleViews({removable.begin() + next, removable.begin() + last}, true);
        next = last;
        return renderer->completedPasses() > before;
    }));
    EXPECT_EQ(ids(), (std::set<std::string>{"a0", "a1", "a2", "a3", "a4", "b0", "b1", "b2", "b3", "b4"}));
    EXPECT_EQ(f.mapView->overlayCount(), 10u);
}

// A model that comes back within the grace time keeps its view state and map objects.
TEST_F(RendererTest, ModelThatComesBackWithinTheGraceKeepsItsViewState) {
    push(models("a", 2));
    const auto first = renderer->views().at("a1");
    const auto marker = first->marker;
    push(models("a", 1));
    clock.advance(9.0);
    const double before = first->lastTimeTag();
    push(models("a", 2));
    EXPECT_EQ(renderer->views().at("a1"), first);
    EXPECT_EQ(first->marker, marker);
    EXPECT_GT(first->lastTimeTag(), before);  // updated, not created again
}

// An id pushed twice in one push must still get one view state.
TEST_F(RendererTest, IdRepeatedInOnePushGetsOneViewState) {
    auto ms = models("a", 2);
    ms.push_back(model("a0"));
    push(ms);
    EXPECT_EQ(ids(), (std::set<std::string>{"a0", "a1"}));
}

TEST_F(RendererTest, SwitchesAreHandedToNewViewStatesOnly) {
    renderer->setIsFloorPlanEnabled(true);
    push(models("a", 1));
    renderer->setIsFloorPlanEnabled(false);
    renderer->setIs2dModelsEnabled(true);
    push(models("a", 2));
    EXPECT_TRUE(renderer->views().at("a0")->isFloorPlanEnabled);
    EXPECT_FALSE(renderer->views().at("a0")->is2dModelsEnabled);
    EXPECT_FALSE(renderer->views().at("a1")->isFloorPlanEnabled);
    EXPECT_TRUE(renderer->views().at("a1")->is2dModelsEnabled);
}

// Once the application has released its map view, pushes must change nothing.
TEST_F(RendererTest, PushAfterTheMapViewIsGoneChangesNothing) {
    push(models("a", 2));
    f.mapView.reset();
    push(models("b", 2), true);
    EXPECT_EQ(ids(), (std::set<std::string>{"a0", "a1"}));
}

// Pushes from many threads must never leave two view states for one id, nor objects of a
// removed view state on the map; the forced last push decides the table.
TEST_F(RendererTest, ConcurrentPushesEndWithTheLastForcedPush) {
    std::vector<std::thread> threads;
    std::atomic<int> pushed{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto ms = models("m", 40, (t * 7 + i) % 60);
                renderer->render(std::move(ms), hv::HVCollisionHandling::off, i % 5 == 0);
                ++pushed;
            }
        });
    }
    // Pump while the threads push, so passes interleave with them.
    ASSERT_TRUE(f.pumpUntil([&] { return pushed.load() == 100; }));
    for (auto& t : threads) t.join();
    // A forced push of a known set last; passes run in push order, so it is the 101st to end.
    renderer->render(models("m", 10, 95), hv::HVCollisionHandling::off, true);
    ASSERT_TRUE(f.pumpUntil([&] { return renderer->completedPasses() == 101; }));
    EXPECT_EQ(ids().size(), 10u);
    for (int i = 95; i < 105; ++i) EXPECT_TRUE(ids().contains("m" + std::to_string(i)));
    EXPECT_EQ(f.mapView->overlayCount(), 10u);
    for (const auto& overlay : f.mapView->overlays()) {
        const auto* data = std::get_if<std::weak_ptr<gms::UserObject>>(&overlay->userData());
        ASSERT_NE(data, nullptr);
        auto state = std::dynamic_pointer_cast<hvgm::ViewState>(data->lock());
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(renderer->views().at(state->id), state);
    }
}

// A labelled marker with an icon over a small area: a new label draws new images, and every
// view state puts two overlays on the map.
hv::HVViewModelPtr labelledModel(int n, const std::string& label) {
    using K = hv::HVModelPropertyKey;
    using marker_image_support::with;
    const double lat = 52.5 + n * 1e-4;
    return testing_support::ViewModelBuilder("v" + std::to_string(n))
        .marker({lat, 13.4})
        .icon()
        .markerProperties(
            with(with(marker_image_support::plainLabel(label), K::markerIconPlacement, std::string("bottom")),
                 K::labelAnchor, std::string(n % 2 ? "top" : "left")))
        .showInfoWindow(n == 7)
        .polygon({{{lat, 13.4}, {lat, 13.41}, {lat + 1e-5, 13.41}, {lat, 13.4}}}, {{K::polygonArea, 10.0 + n}})
        .share();
}

// Everything the map shows, overlay by overlay in the map's order.
std::vector<std::string> describe(gms::MapView& map) {
    std::vector<std::string> out;
    for (const auto& overlay : map.overlays()) {
        std::ostringstream line;
        line << overlay->kind() << " z" << overlay->zIndex() << " tap" << overlay->tappable();
        if (const auto* data = std::get_if<std::weak_ptr<gms::UserObject>>(&overlay->userData()))
            if (const auto state = std::dynamic_pointer_cast<hvgm::ViewState>(data->lock())) line << " " << state->id;
        if (const auto marker = std::dynamic_pointer_cast<gms::Marker>(overlay)) {
            const auto& icon = marker->icon();
            line << " at " << marker->position().latitude << " anchor " << marker->groundAnchor().x << ","
                 << marker->groundAnchor().y << " window " << marker->infoWindowAnchor().x << " icon "
                 << (icon ? icon->pixelWidth() : -1) << "x" << (icon ? icon->pixelHeight() : -1);
            if (icon) line << " centre " << icon->pixel(icon->pixelWidth() / 2, icon->pixelHeight() / 2);
        } else if (const auto polygon = std::dynamic_pointer_cast<gms::Polygon>(overlay)) {
            line << " path " << (polygon->path() ? polygon->path()->count() : 0) << " fill "
                 << (polygon->fillColor() ? polygon->fillColor()->alpha : -1);
        }
        out.push_back(line.str());
    }
    if (const auto selected = map.selectedMarker())
        out.push_back("selected at " + std::to_string(selected->position().latitude));
    return out;
}

// The renderer's passes done by hand on a second map view, every step over the whole push in
// turn: the views of a forced push's absent ids removed, then every model read, then every view
// drawn in the order its id first appears.
struct WholePassReference {
    WholePassReference(testing_support::MapFixture& f, hvgm::Clock clock) : f(f), clock(std::move(clock)) {}
    void pass(const std::vector<hv::HVViewModelPtr>& push, bool force) {
        std::set<std::string> pushed;
        for (const auto& m : push) pushed.insert(m->id);
        if (force) {
            for (auto it = views.begin(); it != views.end();) {
                if (pushed.contains(it->first)) {
                    ++it;
                    continue;
                }
                it->second->remove();
                it = views.erase(it);
            }
        }
        std::vector<std::shared_ptr<hvgm::ViewState>> order;
        for (const auto& m : push) {
            auto& state = views[m->id];
            if (!state) {
                state = hvgm::ViewState::create(*m, map, false, false, clock);
                order.push_back(state);
            } else if (std::find(order.begin(), order.end(), state) == order.end()) {
                order.push_back(state);
            }
            state->update(*m);
        }
        f.main().pump();  // the info-window anchors the updates sent
        for (const auto& state : order) state->render();
    }
    testing_support::MapFixture& f;
    hvgm::Clock clock;
    std::shared_ptr<gms::MapView> map = gms::MapView::create(f.dispatcher);
    std::map<std::string, std::shared_ptr<hvgm::ViewState>> views;
};

// Without collision handling a pass applies its ids a wave at a time while the pool reads the
// next wave. Pushes of several waves each (two pool threads), one of them changed, and pushes
// queued behind one another, must leave the map exactly as whole passes in turn would.
TEST(RendererWaves, MapEndsAsWholePassesInTurnWouldLeaveIt) {
    testing_support::MapFixture f(2);
    testing_support::FakeClock clock;
    auto renderer = Renderer::create(f.mapView, clock.clock());
    WholePassReference reference{f, clock.clock()};

    std::vector<std::vector<hv::HVViewModelPtr>> pushes(4);
    for (int n = 0; n < 200; ++n) pushes[0].push_back(labelledModel(n, "Room " + std::to_string(n)));
    // Changed labels on every third id, ids gone and new ones, one id twice (the later wins).
    for (int n = 40; n < 260; ++n)
        pushes[1].push_back(labelledModel(n, n % 3 ? "Room " + std::to_string(n) : "Hall " + std::to_string(n)));
    pushes[1].push_back(labelledModel(50, "Room 50, again"));
    for (int n = 250; n >= 100; n -= 2) pushes[2].push_back(labelledModel(n, "Level " + std::to_string(n)));
    for (int n = 0; n < 150; n += 3) pushes[3].push_back(labelledModel(n, "Room " + std::to_string(n)));
    const bool forced[] = {false, false, true, false};

    const auto passAndWait = [&](std::size_t i) {
        const auto before = renderer->completedPasses();
        renderer->render(pushes[i], hv::HVCollisionHandling::off, forced[i]);
        return f.pumpUntil([&] { return renderer->completedPasses() > before; });
    };
    ASSERT_TRUE(passAndWait(0));
    reference.pass(pushes[0], forced[0]);
    ASSERT_EQ(describe(*f.mapView), describe(*reference.map));
    ASSERT_TRUE(passAndWait(1));
    reference.pass(pushes[1], forced[1]);
    ASSERT_EQ(describe(*f.mapView), describe(*reference.map));

    // Queued before the first of them has started: each overtakes nothing and is overtaken by
    // the next only once it has ended.
    const auto before = renderer->completedPasses();
    renderer->render(pushes[2], hv::HVCollisionHandling::off, forced[2]);
    renderer->render(pushes[3], hv::HVCollisionHandling::off, forced[3]);
    ASSERT_TRUE(f.pumpUntil([&] { return renderer->completedPasses() == before + 2; }));
    reference.pass(pushes[2], forced[2]);
    reference.pass(pushes[3], forced[3]);
    EXPECT_EQ(describe(*f.mapView), describe(*reference.map));
    EXPECT_EQ(renderer->views().size(), reference.views.size());
}

// A pass that throws (here the clock, once, wherever the pass first reads it) must be logged
// and must not wedge the renderer: the next push renders.
// A pass draws its images at the main screen's scale, read on the main thread and handed to the
// pool with the work, on both of its paths: waves without collision handling, the whole list
// with it.
class RendererScreenScale : public marker_image_support::AtScreenScale {};

TEST_F(RendererScreenScale, EveryImageOfAPassIsDrawnAtTheScreenScale) {
    for (const auto policy : {hv::HVCollisionHandling::off, hv::HVCollisionHandling::removeLabelFirst}) {
        SCOPED_TRACE(static_cast<int>(policy));
        testing_support::MapFixture f;
        const auto renderer = Renderer::create(f.mapView);
        platform::setMainScreenScale(3.0);
        std::vector<hv::HVViewModelPtr> labelled;
        for (int n = 0; n < 40; ++n) labelled.push_back(labelledModel(n, "Room " + std::to_string(n)));
        renderer->render(labelled, policy, false);
        ASSERT_TRUE(f.pumpUntil([&] { return renderer->completedPasses() > 0; }));
        ASSERT_EQ(renderer->views().size(), labelled.size());
        for (const auto& [id, state] : renderer->views()) {
            const auto& bundle = state->markerFields().imageBundle;
            ASSERT_TRUE(bundle && bundle->label && bundle->both) << id;
            EXPECT_EQ(bundle->label->scale(), 3.0) << id;
            EXPECT_EQ(bundle->both->scale(), 3.0) << id;
        }
    }
}

// A failed pass is logged and must not stop the renderer, also when the application's log sink
// itself throws on the line that reports it.
TEST(RendererFailure, FailedPassIsLoggedAndTheNextPushRenders) {
    for (const bool sinkThrows : {false, true}) {
        SCOPED_TRACE(sinkThrows ? "a sink that throws" : "a sink that records");
        testing_support::MapFixture f;
        std::vector<std::string> errors;
        std::mutex errorsMutex;
        const auto previous =
            hv::HVLog::setSink([&](const hv::HVLogChannel&, hv::HVLogLevel level, std::string_view line) {
                {
                    std::lock_guard lock(errorsMutex);
                    if (level == hv::HVLogLevel::error) errors.emplace_back(line);
                }
                if (sinkThrows) throw std::runtime_error("sink failed");
            });
        auto throwNext = std::make_shared<std::atomic<bool>>(false);
        auto renderer = Renderer::create(f.mapView, [throwNext]() -> double {
            if (throwNext->exchange(false)) throw std::runtime_error("clock failed");
            return 1000.0;
        });
        auto pushAndWait = [&](int count) {
            const auto before = renderer->completedPasses();
            renderer->render(models("a", count), hv::HVCollisionHandling::off, false);
            return f.pumpUntil([&] { return renderer->completedPasses() > before; });
        };
        ASSERT_TRUE(pushAndWait(2));
        throwNext->store(true);
        ASSERT_TRUE(pushAndWait(3));
        ASSERT_TRUE(pushAndWait(4));
        EXPECT_EQ(renderer->views().size(), 4u);
        EXPECT_EQ(f.mapView->overlayCount(), 4u);
        hv::HVLog::setSink(previous);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("clock failed"), std::string::npos) << errors[0];
    }
}

}  // namespace
