#pragma once

#include <future>
#include <memory>
#include <utility>

#include "platform/dispatch/dispatcher.hpp"
#include "platform/dispatch/main_queue.hpp"
#include "platform/mapsdk/map_view.hpp"

namespace hvgm {

/// Runs `work(map)` on the main thread and returns its result, for the few reads that need an
/// answer at once. On the main thread it runs inline, so a caller there never waits on itself.
/// Elsewhere it is queued on the map view's main queue and the caller blocks until it has run;
/// `map` is passed as it is when the work runs (null once the map view is gone).
///
/// Returns `fallback` without waiting when the map view is already gone, and as soon as the
/// main queue is closed, before or while the caller waits: the queue then destroys the work
/// unrun, which breaks the promise the caller waits on. It never waits for a queue that can no
/// longer run anything. The caller holds no strong reference to the map view or its
/// dispatcher while it waits.
template <class R, class F>
R callOnMain(const std::weak_ptr<gms::MapView>& map, F work, R fallback) {
    if (platform::isMainThread()) return work(map.lock());
    std::future<R> result;
    {
        const auto live = map.lock();
        if (!live) return fallback;
        auto promise = std::make_shared<std::promise<R>>();
        result = promise->get_future();
        live->dispatcher().main().post(
            [promise, map, work = std::move(work)]() mutable { promise->set_value(work(map.lock())); });
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        return fallback;
    }
}

}  // namespace hvgm
