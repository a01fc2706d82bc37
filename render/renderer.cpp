/*
 * Implements the Renderer's entry points and the two table edits that passes make on the main
 * thread. render() queues a push under the mutex and starts a detached drain coroutine only when
 * none is running, so pushes run one at a time in push order. removeStaleView and emplaceView bump
 * tableChanges_ on every erase or insert, which lets a table walk spread over several main-thread
 * steps see that its iterator may have gone.
 */
#include "render/renderer.hpp"

#include "platform/dispatch/async.hpp"
#include "platform/mapsdk/map_view.hpp"
#include "render/render_pass.hpp"

namespace hvgm {

std::shared_ptr<Renderer> Renderer::create(const std::shared_ptr<gms::MapView>& map, Clock clock) {
    // The constructor is private, so std::make_shared cannot reach it and the object is wrapped by
    // hand.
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
            // std::exchange returns the old flag, so only the push that finds no drain running
            // starts one; drain clears the flag under this mutex when the queue is empty.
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
    // Read per id, before its erase: with 252 entries, two stale ids go for the cap, and a third
    // only if its grace has run out.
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
