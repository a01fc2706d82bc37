#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/hv_collision_handling.hpp"
#include "platform/core/hv_view_model.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "render/view_state.hpp"

namespace gms {
class MapView;
}

namespace hvgm {

/// Turns each push of view models into map content, keeping one view state per view-model id.
///
/// Every push starts a render pass that runs in the background and is never awaited by the
/// caller: stale view states go (after a grace time of 10 s, at once when the table holds more
/// than 250 or the caller forces it), one view state per pushed model is created or updated
/// off the main thread, and each then applies its recorded operations on the main thread.
///
/// The pass's main-thread work (the table, creation, the collision pass, the map changes) runs
/// in steps of a few milliseconds that yield to the rest of the main queue between them, so a
/// pass of any size keeps the main thread within a frame; updates fan out over every thread of
/// the pool. Without collision handling no view waits for another, so the ids go in waves (a
/// few dozen per pool thread, in model order): the main thread applies one wave while the pool
/// reads the next, and a pass holds at most two waves of new images beside what the map shows.
/// The map ends exactly as if every view had been read first and then applied in model order.
///
/// Passes run one after another in push order, so the table never gets two view states for one
/// id and no view state is updated by two passes at once. A pass keeps the renderer alive until
/// it ends, or until the dispatcher's shutdown destroys it unfinished. A pass that throws
/// (a failing clock, say) is logged on the google channel and abandoned, the waves applied
/// before it failed staying on the map; the next push runs.
/// The table is read and written on the main thread only.
///
/// The map view is held weakly; its dispatcher (main queue and background pool) carries the
/// passes and is never owned. A pass that finds the map view gone ends without changing
/// anything; a push after the dispatcher is gone or shut down is dropped.
class Renderer : public std::enable_shared_from_this<Renderer> {
  public:
    static constexpr double kGraceSeconds = 10.0;
    static constexpr std::size_t kMaxViews = 250;

    static std::shared_ptr<Renderer> create(const std::shared_ptr<gms::MapView>& map, Clock clock = steadyClock());
    ~Renderer();

    /// Starts a render pass over `models` and returns at once; any thread.
    void render(std::vector<hv::HVViewModelPtr> models, hv::HVCollisionHandling collisionHandling, bool forceClear);

    /// Removes the stale ids' view states whose grace has run out, or all of them when the table
    /// is over its cap (until it is not) or `forceClear` is set. Main thread.
    void removeStaleViews(const std::vector<std::string>& ids, bool forceClear);

    /// Switches handed to view states when they are created; any thread.
    bool is2dModelsEnabled() const { return is2dModelsEnabled_.load(); }
    void setIs2dModelsEnabled(bool on) { is2dModelsEnabled_.store(on); }
    bool isFloorPlanEnabled() const { return isFloorPlanEnabled_.load(); }
    void setIsFloorPlanEnabled(bool on) { isFloorPlanEnabled_.store(on); }

    /// The view states by id. Main thread.
    const std::unordered_map<std::string, std::shared_ptr<ViewState>>& views() const;

    /// Passes that have ended, for callers that must know when drawing is done (tests, the
    /// demo); any thread.
    std::uint64_t completedPasses() const { return completedPasses_.load(); }

  private:
    struct Push {
        std::vector<hv::HVViewModelPtr> models;
        hv::HVCollisionHandling collisionHandling;
        bool forceClear;
    };
    // The pass and its steps, in render/render_pass.hpp.
    class Pass;

    Renderer(const std::shared_ptr<gms::MapView>& map, Clock clock);
    // One id of removeStaleViews, against the time `now`. Main thread.
    void removeStaleView(const std::string& id, double now, bool forceClear);
    // Adds a view state to the table. Main thread.
    void emplaceView(const std::string& id, const std::shared_ptr<ViewState>& state);

    const std::weak_ptr<gms::MapView> map_;
    // The map view's dispatcher, never owned: the application's threads are the application's.
    const platform::DispatcherLink dispatcher_;
    const Clock clock_;
    std::atomic<bool> is2dModelsEnabled_{false};
    std::atomic<bool> isFloorPlanEnabled_{false};
    std::unordered_map<std::string, std::shared_ptr<ViewState>> views_;
    // Counts additions to and removals from views_, so that a walk over it in several steps
    // can tell whether its place is still there. Main thread.
    std::uint64_t tableChanges_ = 0;

    std::mutex pushesMutex_;
    std::deque<Push> pushes_;
    bool draining_ = false;
    std::atomic<std::uint64_t> completedPasses_{0};
};

}  // namespace hvgm
