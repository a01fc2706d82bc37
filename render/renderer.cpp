#include "render/renderer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/core/hv_log.hpp"
#include "platform/dispatch/async.hpp"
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

// The models of one id, in push order: a push may name an id twice, and then one view state
// reads both models in turn, exactly as two pushes would.
struct IdGroup {
    std::string id;
    std::vector<const hv::HVViewModel*> models;
    std::shared_ptr<ViewState> state;
    bool created = false;
};

}  // namespace

// The steps of a render pass, as coroutines that start on the background pool and visit the
// main thread for everything that touches the table or the map.
class Renderer::Pass {
  public:
    // The queues are held by reference: a pass lives in them (queued or running on the pool's
    // threads), and the dispatcher's shutdown destroys it before the queues go, so the pass
    // never keeps the dispatcher alive and never drops the last reference to it.
    static Task<void> drain(std::shared_ptr<Renderer> self, platform::MainQueue& main, platform::BackgroundPool& pool) {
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

  private:
    static void logFailure(const std::exception_ptr& failure) {
        std::string what = "unknown exception";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        hv::HVLog::google().log(hv::HVLogLevel::error, "Render pass failed and was abandoned: " + what);
    }

    static Task<void> run(std::shared_ptr<Renderer> self, platform::MainQueue& main, platform::BackgroundPool& pool,
                          Push push) {
        // 1. The ids in model order, one group per id.
        std::vector<IdGroup> groups;
        std::unordered_map<std::string, std::size_t> groupOf;
        for (const auto& model : push.models) {
            if (!model) continue;
            const auto [it, inserted] = groupOf.try_emplace(model->id, groups.size());
            if (inserted) groups.push_back({model->id, {}, nullptr, false});
            groups[it->second].models.push_back(model.get());
        }

        // 2, 3. Stale ids: in the table, not in this push, in the table's order.
        // Room for the push's ids first, while that is cheap (an empty table after a clear, or
        // one that already has the room): growing it in a creation step would move every entry
        // at once.
        co_await onMain(main, [&] { self->views_.reserve(groups.size()); });
        // The walk goes on over as many steps as it takes. Between steps only the application's
        // removeStaleViews can change the table (passes run one at a time); a walk that finds
        // the table changed starts again, since its place in the table may have gone, and after
        // a few such starts walks it in one step, so that it ends whatever the application does.
        std::vector<std::string> stale;
        bool started = false;
        bool walked = false;
        int starts = 0;
        std::uint64_t changes = 0;
        std::unordered_map<std::string, std::shared_ptr<ViewState>>::const_iterator at;
        while (!walked) {
            co_await onMain(main, [&] {
                if (!started || changes != self->tableChanges_) {
                    started = true;
                    ++starts;
                    stale.clear();
                    at = self->views_.cbegin();
                    changes = self->tableChanges_;
                }
                const auto deadline = std::chrono::steady_clock::now() + kMainStepBudget;
                for (std::size_t n = 0; at != self->views_.cend(); ++at) {
                    if (!groupOf.contains(at->first)) stale.push_back(at->first);
                    // The clock is read every few dozen ids: one id is far quicker than a read.
                    if (++n % 64 == 0 && starts <= 3 && std::chrono::steady_clock::now() >= deadline) {
                        ++at;
                        break;
                    }
                }
                walked = at == self->views_.cend();
            });
        }

        // 4, 5. Without a map view the pass changes nothing; otherwise stale views go first.
        double now = 0.0;
        const std::optional<gms::Projection> projection =
            co_await onMain(main, [&]() -> std::optional<gms::Projection> {
                const auto map = self->map_.lock();
                if (!map) return std::nullopt;
                now = self->clock_();
                return map->projection();
            });
        if (!projection) co_return;
        co_await onMainSliced(main, stale.size(),
                              [&](std::size_t i) { self->removeStaleView(stale[i], now, push.forceClear); });

        // 6. Create or update one view state per id: the table and the creation on the main
        // thread, the reading of the models concurrently on the pool.
        const bool collisions = rawValue(push.collisionHandling) != rawValue(hv::HVCollisionHandling::off);
        if (!self->map_.expired()) {
            co_await onMainSliced(main, groups.size(), [&](std::size_t i) {
                auto& group = groups[i];
                const auto it = self->views_.find(group.id);
                if (it != self->views_.end()) {
                    group.state = it->second;
                } else if (const auto map = self->map_.lock()) {
                    group.state = ViewState::create(*group.models.front(), map, self->is2dModelsEnabled(),
                                                    self->isFloorPlanEnabled(), self->clock_);
                    group.created = true;
                }
            });
            // Without collision handling no view waits for another: each wave of ids is applied
            // (steps 6 to 9 for its ids, in model order) while the pool reads the next one, so
            // a marker's old images go as its new ones arrive, and a pass holds at most two
            // waves of images beside what the map shows.
            if (!collisions) {
                co_await updateAndApplyInWaves(self, main, pool, groups);
                co_return;
            }
            co_await updateRange(main, pool, groups, 0, groups.size());
            co_await onMainSliced(main, groups.size(), [&](std::size_t i) {
                if (groups[i].created) self->emplaceView(groups[i].id, groups[i].state);
            });
        }

        // 7. The pass's list, in model order.
        std::vector<std::shared_ptr<ViewState>> list;
        list.reserve(groups.size());
        co_await onMainSliced(main, groups.size(), [&](std::size_t i) {
            const auto it = self->views_.find(groups[i].id);
            if (it != self->views_.end()) list.push_back(it->second);
        });

        // 8. Overlapping markers are resolved on the main thread, in steps that each end
        // between two candidate pairs.
        if (collisions) {
            // One camera for the whole run: the map view's as the run starts (the pass's own when
            // the map view has gone meanwhile).
            const std::optional<gms::Projection> camera =
                co_await onMain(main, [&]() -> std::optional<gms::Projection> {
                    const auto map = self->map_.lock();
                    return map ? map->projection() : *projection;
                });
            auto engine =
                std::make_shared<OverlapEngine>(list, *camera, push.collisionHandling, OverlapEngine::DeferFiling{});
            co_await onMainSliced(main, list.size(), [&](std::size_t i) { engine->file(i, i + 1); });
            engine->buildTree();  // packing every corner at once is too long for one main-thread step
            engine->sortViews();
            bool done = false;
            while (!done) co_await onMain(main, [&] { done = engine->visitFor(kMainStepBudget); });
        }

        // 9. Every view of the list applies its recorded operations on the main thread.
        co_await onMainSliced(main, list.size(), [&](std::size_t i) { list[i]->render(); });
    }

    // Updates the view states of groups [first, last) across the pool: one worker per pool
    // thread, each taking the next group not yet taken, so that slow and quick models spread
    // evenly and a range costs the pool a post per thread rather than per chunk (every post
    // wakes a sleeping thread through one contended condition variable). What the updates post
    // to the main thread (the markers' info-window anchors, one per update) goes there in a
    // worker's batches, all posted before the worker ends and so before any step that applies
    // these views.
    static Task<void> updateRange(platform::MainQueue& main, platform::BackgroundPool& pool,
                                  std::vector<IdGroup>& groups, std::size_t first, std::size_t last) {
        const std::size_t workers = std::min<std::size_t>(last - first, std::max(pool.threadCount(), 1u));
        // Outlives the workers: this frame awaits them all.
        std::atomic<std::size_t> next{first};
        std::vector<Task<void>> tasks;
        tasks.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w) {
            tasks.push_back([](platform::MainQueue& main, std::vector<IdGroup>& all, std::atomic<std::size_t>& next,
                               std::size_t last) -> Task<void> {
                {
                    // Ends before the coroutine could move to another thread.
                    const platform::MainQueue::Batch posts(main);
                    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < last;) {
                        if (!all[i].state) continue;
                        for (const auto* model : all[i].models) all[i].state->update(*model);
                    }
                }
                co_return;
            }(main, groups, next, last));
        }
        co_await platform::async::whenAll(pool, std::move(tasks));
    }

    // Steps 6 (the table) to 9 for groups [first, last), in model order, on the main thread:
    // exactly what the whole-pass steps do for these ids.
    static Task<void> applyRange(std::shared_ptr<Renderer> self, platform::MainQueue& main,
                                 std::vector<IdGroup>& groups, std::size_t first, std::size_t last) {
        co_await onMainSliced(main, last - first, [&](std::size_t k) {
            const auto& group = groups[first + k];
            if (group.created) self->emplaceView(group.id, group.state);
            const auto it = self->views_.find(group.id);
            if (it != self->views_.end()) it->second->render();
        });
    }

    static Task<void> updateAndApplyInWaves(std::shared_ptr<Renderer> self, platform::MainQueue& main,
                                            platform::BackgroundPool& pool, std::vector<IdGroup>& groups) {
        const std::size_t wave = std::max<std::size_t>(pool.threadCount(), 1) * kWaveGroupsPerThread;
        const std::size_t count = groups.size();
        if (count == 0) co_return;
        co_await updateRange(main, pool, groups, 0, std::min(wave, count));
        for (std::size_t first = 0; first < count; first += wave) {
            const std::size_t last = std::min(count, first + wave);
            std::vector<Task<void>> both;
            both.push_back(applyRange(self, main, groups, first, last));
            if (last < count) both.push_back(updateRange(main, pool, groups, last, std::min(count, last + wave)));
            co_await platform::async::whenAll(pool, std::move(both));
        }
    }
};

std::shared_ptr<Renderer> Renderer::create(const std::shared_ptr<gms::MapView>& map, Clock clock) {
    return std::shared_ptr<Renderer>(new Renderer(map, std::move(clock)));
}

Renderer::Renderer(const std::shared_ptr<gms::MapView>& map, Clock clock)
    : map_(map), dispatcher_(map ? map->dispatcher().link() : platform::DispatcherLink{}), clock_(std::move(clock)) {}

Renderer::~Renderer() = default;

void Renderer::render(std::vector<hv::HVViewModelPtr> models, hv::HVCollisionHandling collisionHandling,
                      bool forceClear) {
    // Without a live dispatcher (made without a map view, or the application has shut its
    // threads down) there is nothing to draw on and the push is dropped.
    dispatcher_.use([&](platform::Dispatcher& dispatcher) {
        if (dispatcher.background().stopped()) return;
        bool start = false;
        {
            std::lock_guard lock(pushesMutex_);
            pushes_.push_back({std::move(models), collisionHandling, forceClear});
            start = !std::exchange(draining_, true);
        }
        if (start)
            platform::async::detach(dispatcher.background(),
                                    Pass::drain(shared_from_this(), dispatcher.main(), dispatcher.background()));
    });
}

void Renderer::removeStaleViews(const std::vector<std::string>& ids, bool forceClear) {
    platform::requireMainThread("Renderer.removeStaleViews");
    const double now = clock_();
    for (const auto& id : ids) removeStaleView(id, now, forceClear);
}

void Renderer::removeStaleView(const std::string& id, double now, bool forceClear) {
    const std::size_t count = views_.size();
    const auto it = views_.find(id);
    const double tag = it != views_.end() ? it->second->lastTimeTag() : 0.0;
    if (now - tag > kGraceSeconds || count > kMaxViews || forceClear) {
        if (it != views_.end()) {
            it->second->remove();
            views_.erase(it);
            ++tableChanges_;
        }
    }
}

void Renderer::emplaceView(const std::string& id, const std::shared_ptr<ViewState>& state) {
    views_.emplace(id, state);
    ++tableChanges_;
}

const std::unordered_map<std::string, std::shared_ptr<ViewState>>& Renderer::views() const {
    platform::requireMainThread("Renderer.views");
    return views_;
}

}  // namespace hvgm
