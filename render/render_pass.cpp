#include "render/render_pass.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>

#include "platform/core/hv_log.hpp"
#include "platform/graphics/image.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "render/overlap_engine.hpp"

namespace hvgm {

using platform::async::onMain;
using platform::async::Task;

namespace {

// Ids per pool thread in one wave of a pass without collision handling: enough work per thread
// that the wait for the wave's slowest model is short beside it, few enough that two waves of
// new images are small beside the map's.
constexpr std::size_t kWaveGroupsPerThread = 32;

// How long one main-thread step of a pass may go on before it yields to whatever else the main
// thread has to do: well inside one frame (16 ms), since the last item of a step may overrun it.
constexpr auto kMainStepBudget = std::chrono::milliseconds(4);

// Runs step(i) for every i in [0, count) on the main thread, in order, as many steps as it
// takes for none to pass the budget by more than one call.
template <class Step>
Task<void> onMainSliced(platform::MainQueue& main, std::size_t count, Step step) {
    std::size_t next = 0;
    while (next < count) {
        co_await onMain(main, [&] {
            const auto deadline = std::chrono::steady_clock::now() + kMainStepBudget;
            do {
                step(next++);
            } while (next < count && std::chrono::steady_clock::now() < deadline);
        });
    }
}

void logFailure(const std::exception_ptr& failure) {
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    hv::HVLog::google().log(hv::HVLogLevel::error, "Render pass failed and was abandoned: " + what);
}

}  // namespace

Task<void> Renderer::Pass::drain(std::shared_ptr<Renderer> self, platform::MainQueue& main,
                                 platform::BackgroundPool& pool) {
    while (true) {
        Push push;
        {
            std::lock_guard lock(self->pushesMutex_);
            if (self->pushes_.empty()) {
                self->draining_ = false;
                co_return;
            }
            push = std::move(self->pushes_.front());
            self->pushes_.pop_front();
        }
        // A pass that fails ends there, and the next push still runs: the failure is logged,
        // since nobody awaits the pass to receive it.
        std::exception_ptr failure;
        try {
            co_await run(self, main, pool, std::move(push));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) logFailure(failure);
        self->completedPasses_.fetch_add(1);
    }
}

Task<void> Renderer::Pass::run(std::shared_ptr<Renderer> self, platform::MainQueue& main,
                               platform::BackgroundPool& pool, Push push) {
    Renderer& renderer = *self;
    IdGroups ids = groupByIdOnPool(push.models);
    co_await makeRoomForIdsOnMain(renderer, main, ids.groups.size());
    const std::vector<std::string> stale = co_await collectStaleIdsOnMain(renderer, main, ids);
    // Without a map view the pass changes nothing.
    const std::optional<MapAtStart> start = co_await readMapOnMain(renderer, main);
    if (!start) co_return;
    co_await removeStaleOnMain(renderer, main, stale, start->now, push.forceClear);

    const bool collisions = push.collisionHandling != hv::HVCollisionHandling::off;
    if (!renderer.map_.expired()) {
        co_await findOrCreateViewsOnMain(renderer, main, ids.groups);
        // Without collision handling no view waits for another: each wave of ids goes on the
        // map while the pool reads the next one, so a marker's old images go as its new ones
        // arrive, and a pass holds at most two waves of images beside what the map shows.
        if (!collisions) {
            co_await updateOnPoolApplyOnMainInWaves(renderer, main, pool, ids.groups, start->screenScale);
            co_return;
        }
        co_await updateOnPool(main, pool, ids.groups, 0, ids.groups.size(), start->screenScale);
        co_await addCreatedViewsOnMain(renderer, main, ids.groups);
    }
    const ViewList list = co_await listInModelOrderOnMain(renderer, main, ids.groups);
    if (collisions) co_await resolveOverlapsOnMain(renderer, main, list, start->projection, push.collisionHandling);
    co_await applyAllOnMain(main, list);
}

// The ids in model order, one group per id.
Renderer::Pass::IdGroups Renderer::Pass::groupByIdOnPool(const std::vector<hv::HVViewModelPtr>& models) {
    IdGroups ids;
    for (const auto& model : models) {
        if (!model) continue;
        const auto [it, inserted] = ids.indexOf.try_emplace(model->id, ids.groups.size());
        if (inserted) ids.groups.push_back({model->id, {}, nullptr, false});
        ids.groups[it->second].models.push_back(model.get());
    }
    return ids;
}

// Room in the table for the push's ids, while that is cheap (an empty table after a clear, or one
// that already has the room): growing it in a creation step would move every entry at once.
Task<void> Renderer::Pass::makeRoomForIdsOnMain(Renderer& self, platform::MainQueue& main, std::size_t count) {
    co_await onMain(main, [&] { self.views_.reserve(count); });
}

// The ids in the table and not in this push, in the table's order. The walk goes on over as
// many steps as it takes. Between steps only the application's removeStaleViews can change the
// table (passes run one at a time); a walk that finds the table changed starts again, since its
// place in the table may have gone, and after a few such starts walks it in one step, so that it
// ends whatever the application does.
Task<std::vector<std::string>> Renderer::Pass::collectStaleIdsOnMain(Renderer& self, platform::MainQueue& main,
                                                                     const IdGroups& ids) {
    std::vector<std::string> stale;
    bool started = false;
    bool walked = false;
    int starts = 0;
    std::uint64_t changes = 0;
    std::unordered_map<std::string, std::shared_ptr<ViewState>>::const_iterator at;
    while (!walked) {
        co_await onMain(main, [&] {
            if (!started || changes != self.tableChanges_) {
                started = true;
                ++starts;
                stale.clear();
                at = self.views_.cbegin();
                changes = self.tableChanges_;
            }
            const auto deadline = std::chrono::steady_clock::now() + kMainStepBudget;
            for (std::size_t n = 0; at != self.views_.cend(); ++at) {
                if (!ids.indexOf.contains(at->first)) stale.push_back(at->first);
                // The clock is read every few dozen ids: one id is far quicker than a read.
                if (++n % 64 == 0 && starts <= 3 && std::chrono::steady_clock::now() >= deadline) {
                    ++at;
                    break;
                }
            }
            walked = at == self.views_.cend();
        });
    }
    co_return stale;
}

// The map view's projection and the time, or nothing when the map view is gone.
Task<std::optional<Renderer::Pass::MapAtStart>> Renderer::Pass::readMapOnMain(Renderer& self,
                                                                              platform::MainQueue& main) {
    co_return co_await onMain(main, [&]() -> std::optional<MapAtStart> {
        const auto map = self.map_.lock();
        if (!map) return std::nullopt;
        const double now = self.clock_();
        return MapAtStart{map->projection(), now, platform::mainScreenScale()};
    });
}

Task<void> Renderer::Pass::removeStaleOnMain(Renderer& self, platform::MainQueue& main,
                                             const std::vector<std::string>& stale, double now, bool forceClear) {
    co_await onMainSliced(main, stale.size(), [&](std::size_t i) { self.removeStaleView(stale[i], now, forceClear); });
}

// The view state of each id: the table's, or a new one, which goes into the table only once it
// has read its models.
Task<void> Renderer::Pass::findOrCreateViewsOnMain(Renderer& self, platform::MainQueue& main,
                                                   std::vector<IdGroup>& groups) {
    co_await onMainSliced(main, groups.size(), [&](std::size_t i) {
        auto& group = groups[i];
        const auto it = self.views_.find(group.id);
        if (it != self.views_.end()) {
            group.state = it->second;
        } else if (const auto map = self.map_.lock()) {
            group.state = ViewState::create(*group.models.front(), map, self.is2dModelsEnabled(),
                                            self.isFloorPlanEnabled(), self.clock_);
            group.created = true;
        }
    });
}

// Updates the view states of groups [first, last) across the pool: one worker per pool thread,
// each taking the next group not yet taken, so that slow and quick models spread evenly and a
// range costs the pool a post per thread rather than per chunk (every post wakes a sleeping
// thread through one contended condition variable). What the updates post to the main thread
// (the markers' info-window anchors, one per update) goes there in a worker's batches, all
// posted before the worker ends and so before any step that applies these views.
Task<void> Renderer::Pass::updateOnPool(platform::MainQueue& main, platform::BackgroundPool& pool,
                                        std::vector<IdGroup>& groups, std::size_t first, std::size_t last,
                                        double screenScale) {
    const std::size_t workers = std::min<std::size_t>(last - first, std::max(pool.threadCount(), 1u));
    // Outlives the workers: this frame awaits them all.
    std::atomic<std::size_t> next{first};
    std::vector<Task<void>> tasks;
    tasks.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        tasks.push_back([](platform::MainQueue& main, std::vector<IdGroup>& all, std::atomic<std::size_t>& next,
                           std::size_t last, double screenScale) -> Task<void> {
            {
                // Ends before the coroutine could move to another thread.
                const platform::MainQueue::Batch posts(main);
                for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < last;) {
                    if (!all[i].state) continue;
                    for (const auto* model : all[i].models) all[i].state->update(*model, screenScale);
                }
            }
            co_return;
        }(main, groups, next, last, screenScale));
    }
    co_await platform::async::whenAll(pool, std::move(tasks));
}

void Renderer::Pass::addIfCreated(Renderer& self, const IdGroup& group) {
    if (group.created) self.emplaceView(group.id, group.state);
}

Task<void> Renderer::Pass::addCreatedViewsOnMain(Renderer& self, platform::MainQueue& main,
                                                 const std::vector<IdGroup>& groups) {
    co_await onMainSliced(main, groups.size(), [&](std::size_t i) { addIfCreated(self, groups[i]); });
}

// The pass's list: the table's view state of each id, in model order.
Task<Renderer::Pass::ViewList> Renderer::Pass::listInModelOrderOnMain(Renderer& self, platform::MainQueue& main,
                                                                      const std::vector<IdGroup>& groups) {
    ViewList list;
    list.reserve(groups.size());
    co_await onMainSliced(main, groups.size(), [&](std::size_t i) {
        const auto it = self.views_.find(groups[i].id);
        if (it != self.views_.end()) list.push_back(it->second);
    });
    co_return list;
}

// Overlapping markers are resolved on the main thread, in steps that each end between two
// candidate pairs. One camera for the whole run: the map view's as the run starts (`fallback`,
// the pass's own, when the map view has gone meanwhile).
Task<void> Renderer::Pass::resolveOverlapsOnMain(Renderer& self, platform::MainQueue& main, const ViewList& list,
                                                 const gms::Projection& fallback, hv::HVCollisionHandling policy) {
    const std::optional<gms::Projection> camera = co_await onMain(main, [&]() -> std::optional<gms::Projection> {
        const auto map = self.map_.lock();
        return map ? map->projection() : fallback;
    });
    auto engine = std::make_shared<OverlapEngine>(list, *camera, policy, OverlapEngine::DeferFiling{});
    co_await onMainSliced(main, list.size(), [&](std::size_t i) { engine->file(i, i + 1); });
    engine->buildTree();  // packing every corner at once is too long for one main-thread step
    engine->sortViews();
    bool done = false;
    while (!done) co_await onMain(main, [&] { done = engine->visitFor(kMainStepBudget); });
}

// Every view of the list applies its recorded operations.
Task<void> Renderer::Pass::applyAllOnMain(platform::MainQueue& main, const ViewList& list) {
    co_await onMainSliced(main, list.size(), [&](std::size_t i) { list[i]->render(); });
}

// The first wave is read alone; then the main thread adds and applies each wave while the pool
// reads the next.
Task<void> Renderer::Pass::updateOnPoolApplyOnMainInWaves(Renderer& self, platform::MainQueue& main,
                                                          platform::BackgroundPool& pool, std::vector<IdGroup>& groups,
                                                          double screenScale) {
    const std::size_t wave = std::max<std::size_t>(pool.threadCount(), 1) * kWaveGroupsPerThread;
    const std::size_t count = groups.size();
    if (count == 0) co_return;
    co_await updateOnPool(main, pool, groups, 0, std::min(wave, count), screenScale);
    for (std::size_t first = 0; first < count; first += wave) {
        const std::size_t last = std::min(count, first + wave);
        std::vector<Task<void>> both;
        both.push_back(addAndApplyOnMain(self, main, groups, first, last));
        if (last < count)
            both.push_back(updateOnPool(main, pool, groups, last, std::min(count, last + wave), screenScale));
        co_await platform::async::whenAll(pool, std::move(both));
    }
}

// What addCreatedViewsOnMain, listInModelOrderOnMain and applyAllOnMain do for the whole list,
// for groups [first, last), in model order.
Task<void> Renderer::Pass::addAndApplyOnMain(Renderer& self, platform::MainQueue& main,
                                             const std::vector<IdGroup>& groups, std::size_t first, std::size_t last) {
    co_await onMainSliced(main, last - first, [&](std::size_t k) {
        const auto& group = groups[first + k];
        addIfCreated(self, group);
        const auto it = self.views_.find(group.id);
        if (it != self.views_.end()) it->second->render();
    });
}

}  // namespace hvgm
