#pragma once

// The steps of a Renderer's pass. Pulls in Asio (through the coroutine steps): include it only
// from the .cpp files that start or run passes.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dispatch/async.hpp"
#include "platform/mapsdk/projection.hpp"
#include "render/renderer.hpp"

namespace hvgm {

// A render pass, as coroutines that start on the background pool and visit the main thread for
// everything that touches the table or the map. Each step's name says the thread it runs on
// (OnMain, OnPool); run() takes them in order.
class Renderer::Pass {
  public:
    // Runs the queued pushes one pass after another until none is left. The queues are held by
    // reference: a pass lives in them (queued or running on the pool's threads), and the
    // dispatcher's shutdown destroys it before the queues go, so the pass never keeps the
    // dispatcher alive and never drops the last reference to it.
    static platform::async::Task<void> drain(std::shared_ptr<Renderer> self, platform::MainQueue& main,
                                             platform::BackgroundPool& pool);

  private:
    using Step = platform::async::Task<void>;

    // The models of one id, in push order: a push may name an id twice, and then one view state
    // reads both models in turn, exactly as two pushes would.
    struct IdGroup {
        std::string id;
        std::vector<const hv::HVViewModel*> models;
        std::shared_ptr<ViewState> state;
        bool created = false;
    };
    // The push's ids in model order, and where each id's group stands.
    struct IdGroups {
        std::vector<IdGroup> groups;
        std::unordered_map<std::string, std::size_t> indexOf;
    };
    // What the pass takes from the main thread as it starts. Every image of the pass is drawn
    // at that one screen scale, whatever the screen does meanwhile.
    struct MapAtStart {
        gms::Projection projection;
        double now;
        double screenScale;
    };
    using ViewList = std::vector<std::shared_ptr<ViewState>>;

    static Step run(std::shared_ptr<Renderer> self, platform::MainQueue& main, platform::BackgroundPool& pool,
                    Push push);

    static IdGroups groupByIdOnPool(const std::vector<hv::HVViewModelPtr>& models);
    static Step makeRoomForIdsOnMain(Renderer& self, platform::MainQueue& main, std::size_t count);
    static platform::async::Task<std::vector<std::string>> collectStaleIdsOnMain(Renderer& self,
                                                                                 platform::MainQueue& main,
                                                                                 const IdGroups& ids);
    static platform::async::Task<std::optional<MapAtStart>> readMapOnMain(Renderer& self, platform::MainQueue& main);
    static Step removeStaleOnMain(Renderer& self, platform::MainQueue& main, const std::vector<std::string>& stale,
                                  double now, bool forceClear);
    static Step findOrCreateViewsOnMain(Renderer& self, platform::MainQueue& main, std::vector<IdGroup>& groups);
    static Step updateOnPool(platform::MainQueue& main, platform::BackgroundPool& pool, std::vector<IdGroup>& groups,
                             std::size_t first, std::size_t last, double screenScale);
    static Step addCreatedViewsOnMain(Renderer& self, platform::MainQueue& main, const std::vector<IdGroup>& groups);
    static platform::async::Task<ViewList> listInModelOrderOnMain(Renderer& self, platform::MainQueue& main,
                                                                  const std::vector<IdGroup>& groups);
    static Step resolveOverlapsOnMain(Renderer& self, platform::MainQueue& main, const ViewList& list,
                                      const gms::Projection& fallback, hv::HVCollisionHandling policy);
    static Step applyAllOnMain(platform::MainQueue& main, const ViewList& list);

    // Without collision handling: the update on the pool and the table and apply on the main
    // thread, a wave of ids at a time.
    static Step updateOnPoolApplyOnMainInWaves(Renderer& self, platform::MainQueue& main,
                                               platform::BackgroundPool& pool, std::vector<IdGroup>& groups,
                                               double screenScale);
    static Step addAndApplyOnMain(Renderer& self, platform::MainQueue& main, const std::vector<IdGroup>& groups,
                                  std::size_t first, std::size_t last);
    static void addIfCreated(Renderer& self, const IdGroup& group);
};

}  // namespace hvgm
