#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/dispatcher.hpp"
#include "platform/graphics/image.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "provider/google_map_provider.hpp"
#include "render/renderer.hpp"
#include "tests/support/view_model_builder.hpp"

namespace {

using namespace std::chrono_literals;

std::vector<hv::HVViewModelPtr> markerModels(int count) {
    std::vector<hv::HVViewModelPtr> out;
    for (int i = 0; i < count; ++i)
        out.push_back(testing_support::iconMarkerModel("m" + std::to_string(i), {52.5, 13.4 + i * 0.001}));
    return out;
}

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

}  // namespace
