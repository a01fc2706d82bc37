#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/gm_camera_operator.hpp"
#include "provider/google_map_provider.hpp"
#include "render/renderer.hpp"
#include "route/gm_route_renderer.hpp"
#include "tests/support/marker_models.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;

using testing_support::markerModels;
using testing_support::Watchdog;

// One map screen: a map view and a provider pushing to it, with its passes left in flight.
struct MapScreen {
    explicit MapScreen(const std::shared_ptr<platform::Dispatcher>& dispatcher)
        : mapView(gms::MapView::create(dispatcher)),
          provider(std::make_unique<hvgm::GoogleMapProvider>(mapView, "k")) {}

    void pushMany() {
        for (int i = 0; i < 6; ++i) provider->setViewModels(markerModels(40 + i), i % 2 == 0);
    }
    bool drawn(platform::MainQueue& main) {
        const auto& renderer = *provider->renderer();
        return main.pumpUntil([&] { return renderer.completedPasses() >= 6; }, 20s) && mapView->overlayCount() > 0;
    }

    std::shared_ptr<gms::MapView> mapView;
    std::unique_ptr<hvgm::GoogleMapProvider> provider;
};

// Closing a map screen with passes in flight must release the dispatcher, the renderer and
// everything the passes hold (LeakSanitizer checks the rest), whether the application shuts its
// threads down first or simply drops them; the next screen must then get a working main queue.
TEST(MapLifetime, ClosingAMapReleasesEverythingAndTheNextMapRenders) {
    for (const bool shutDownFirst : {true, false}) {
        SCOPED_TRACE(shutDownFirst ? "shut down, then dropped" : "dropped");
        std::weak_ptr<platform::Dispatcher> dispatcherWatch;
        std::weak_ptr<hvgm::Renderer> rendererWatch;
        {
            auto dispatcher = std::make_shared<platform::Dispatcher>(4);
            dispatcherWatch = dispatcher;
            MapScreen screen(dispatcher);
            rendererWatch = screen.provider->renderer();
            screen.pushMany();
            dispatcher->main().pump();  // some steps ran, the rest is queued
            screen.provider.reset();
            screen.mapView.reset();
            if (shutDownFirst) dispatcher->shutdown();
        }
        EXPECT_TRUE(dispatcherWatch.expired());
        EXPECT_TRUE(rendererWatch.expired());

        // One screen after the other, then two at once over the same threads.
        auto dispatcher = std::make_shared<platform::Dispatcher>(4);
        {
            MapScreen next(dispatcher);
            next.pushMany();
            EXPECT_TRUE(next.drawn(dispatcher->main()));
        }
        MapScreen left(dispatcher), right(dispatcher);
        left.pushMany();
        right.pushMany();
        EXPECT_TRUE(left.drawn(dispatcher->main()));
        EXPECT_TRUE(right.drawn(dispatcher->main()));
    }
}

// A thread blocked until the main thread answers it, and its answer once the application shuts
// its dispatcher down instead of pumping.
struct WaiterCase {
    std::string name;
    bool onPool;  // a pool thread, or one of the application's own
    // Made on the main thread; returns what runs on the waiting thread.
    std::function<std::function<std::string()>(testing_support::MapFixture&)> prepare;
    std::string fallback;
};

void PrintTo(const WaiterCase& c, std::ostream* os) { *os << c.name; }

const hv::HVGeoBounds kVenue{{52.519, 13.401}, {52.521, 13.406}};
const std::vector<platform::Coordinate> kLeg{{52.519, 13.401}, {52.521, 13.406}};

// What each waiter waits for, and how its answer reads.
std::function<std::string()> syncWaiter(testing_support::MapFixture& f) {
    return [&main = f.main()] { return std::to_string(main.sync([] { return 1; })); };
}

std::function<std::string()> projectionWaiter(testing_support::MapFixture& f) {
    return [op = hvgm::GMCameraOperator::create(f.mapView)] {
        return op->projection()->visibleRegion() == hv::HVGeoRegion{} ? "no region" : "a region";
    };
}

std::function<std::string()> cameraForBoundsWaiter(testing_support::MapFixture& f) {
    return [op = hvgm::GMCameraOperator::create(f.mapView)] {
        const auto camera = op->camera(kVenue, {});
        std::ostringstream out;
        out << "camera at " << camera->target().latitude << "," << camera->target().longitude << " zoom "
            << camera->zoom();
        return out.str();
    };
}

std::function<std::string()> zoomToFitWaiter(testing_support::MapFixture& f) {
    return [renderer = hvgm::GMRouteRenderer::create(f.mapView)] {
        return "zoom " + std::to_string(renderer->zoomToFit(kLeg, 0, {}));
    };
}

class ShutdownWithAWaiter : public ::testing::TestWithParam<WaiterCase> {};

// Shutting down closes the main queue before it joins the pool: a waiter on a pool thread that
// is never told the queue closed is never joined either, and the shutdown never returns. Each
// waiter must come back with its fallback (not an exception) as soon as the queue closes.
TEST_P(ShutdownWithAWaiter, EndsTheWaitWithTheFallback) {
    const auto& c = GetParam();
    testing_support::MapFixture f(2);
    const Watchdog watchdog(30s, "shutdown with a waiter (" + c.name + ")");
    struct Shared {
        std::promise<void> started;
        std::promise<std::string> answer;
    };
    const auto shared = std::make_shared<Shared>();
    auto answered = shared->answer.get_future();
    auto run = [shared, wait = c.prepare(f)] {
        shared->started.set_value();
        try {
            shared->answer.set_value(wait());
        } catch (const platform::MainQueueClosed&) {
            shared->answer.set_value("MainQueueClosed");
        } catch (const std::exception& e) {
            shared->answer.set_value(std::string("threw: ") + e.what());
        }
    };
    std::future<void> ownThread;
    if (c.onPool) {
        f.dispatcher->background().post(std::move(run));
    } else {
        ownThread = std::async(std::launch::async, std::move(run));
    }
    EXPECT_EQ(shared->started.get_future().wait_for(10s), std::future_status::ready);
    // Time for the waiter to queue its item; the answer must be the same if it has not.
    std::this_thread::sleep_for(50ms);
    f.dispatcher->shutdown();
    ASSERT_EQ(answered.wait_for(10s), std::future_status::ready) << "the waiter never returned";
    EXPECT_EQ(answered.get(), c.fallback);
}

INSTANTIATE_TEST_SUITE_P(
    MapLifetime, ShutdownWithAWaiter,
    ::testing::Values(WaiterCase{"MainQueueSyncOnAPoolThread", true, syncWaiter, "MainQueueClosed"},
                      WaiterCase{"ProjectionOnAPoolThread", true, projectionWaiter, "no region"},
                      WaiterCase{"CameraForBoundsOnAPoolThread", true, cameraForBoundsWaiter, "camera at 0,0 zoom 5"},
                      WaiterCase{"ZoomToFitOnAPoolThread", true, zoomToFitWaiter, "zoom 0.000000"},
                      WaiterCase{"ZoomToFitOnItsOwnThread", false, zoomToFitWaiter, "zoom 0.000000"}),
    [](const auto& info) { return info.param.name; });

// Counts main-thread violations instead of failing at once: on a reader thread a violation
// comes from a destructor, where a throw would end the process.
class ViolationCount {
  public:
    ViolationCount() : previous_(platform::setThreadViolationHandler([this](const char*) { count_.fetch_add(1); })) {}
    ~ViolationCount() { platform::setThreadViolationHandler(std::move(previous_)); }
    int count() const { return count_.load(); }

  private:
    std::atomic<int> count_{0};
    platform::ThreadViolationHandler previous_;
};

// A call an application's own thread makes into the map over and over.
struct ReaderCase {
    std::string name;
    // Made on the main thread from the provider; returns the call.
    std::function<std::function<void()>(hvgm::GoogleMapProvider&)> prepare;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

std::function<void()> cameraCall(hvgm::GoogleMapProvider& provider, std::function<void(hv::HVCameraOperator&)> call) {
    return [op = provider.cameraOperator(), call = std::move(call)] { call(*op); };
}

std::function<void()> routeCall(hvgm::GoogleMapProvider& provider, std::function<void(hvgm::GMRouteRenderer&)> call) {
    auto renderer = std::dynamic_pointer_cast<hvgm::GMRouteRenderer>(provider.routeRenderer());
    return [renderer = std::move(renderer), call = std::move(call)] { call(*renderer); };
}

class LastReleaseWithAReader : public ::testing::TestWithParam<ReaderCase> {};

// The application lets go of provider, map view and dispatcher on the main thread while a
// thread of its own calls into the map. Whatever the reader is doing at that moment, the main
// thread's release must be the last: the dispatcher ends there, at once, never on the reader's
// thread (where closing the main queue is a violation), and a reader waiting for the main
// thread gets its fallback.
TEST_P(LastReleaseWithAReader, TheDispatcherEndsOnTheMainThread) {
    const auto& c = GetParam();
    const ViolationCount violations;
    const Watchdog watchdog(60s, "last release with a reader (" + c.name + ")");
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto dispatcher = std::make_shared<platform::Dispatcher>(2);
        auto mapView = gms::MapView::create(dispatcher);
        auto provider = std::make_unique<hvgm::GoogleMapProvider>(mapView, std::nullopt);
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::thread reader([&stop, &calls, call = c.prepare(*provider)] {
            while (!stop.load()) {
                call();
                calls.fetch_add(1);
            }
        });
        // Some rounds let go at once, others once the reader has had its answers (a reader
        // waiting for the main thread needs a pump for them).
        ASSERT_TRUE(dispatcher->main().pumpUntil([&] { return calls.load() >= round % 3; }, 10s));
        std::this_thread::yield();

        const std::weak_ptr<platform::Dispatcher> watch = dispatcher;
        provider.reset();
        mapView.reset();
        dispatcher.reset();
        EXPECT_TRUE(watch.expired()) << "the reader thread kept the dispatcher";
        stop.store(true);
        reader.join();
        ASSERT_EQ(violations.count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MapLifetime, LastReleaseWithAReader,
    ::testing::Values(
        ReaderCase{"CameraPosition", [](auto& p) { return cameraCall(p, [](auto& op) { op.position(); }); }},
        ReaderCase{"CameraMove",
                   [](auto& p) { return cameraCall(p, [](auto& op) {
                                     op.move({52.52, 13.40}, 17.0f);
                                 }); }},
        ReaderCase{"Projection", [](auto& p) { return cameraCall(p, [](auto& op) { op.projection(); }); }},
        ReaderCase{"CameraForBounds", [](auto& p) { return cameraCall(p, [](auto& op) { op.camera(kVenue, {}); }); }},
        ReaderCase{"RouteCameraFit",
                   [](auto& p) {
                       return routeCall(p, [](auto& r) {
                           r.moveCamera(kLeg, true, 0, 0.0f, hv::HVCameraViewFitMode::firstStep, {});
                       });
                   }},
        ReaderCase{"ZoomToFit", [](auto& p) { return routeCall(p, [](auto& r) { r.zoomToFit(kLeg, 0, {}); }); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
