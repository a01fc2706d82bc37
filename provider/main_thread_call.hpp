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
/// main queue is closed, before or while the caller waits (the work then never runs). It never
/// waits for a queue that can no longer run anything. What the work throws reaches the caller,
/// as it would on the main thread. The caller holds no strong reference to the map view or its
/// dispatcher while it waits.
template <class R, class F>
R callOnMain(const std::weak_ptr<gms::MapView>& map, F work, R fallback) {
    if (platform::isMainThread()) return work(map.lock());
    std::future<R> result;
    {
        const auto live = map.lock();
        if (!live) return fallback;
        result = live->dispatcher().main().submit([map, work = std::move(work)]() mutable { return work(map.lock()); });
    }
    try {
        return result.get();
    } catch (const platform::MainQueueClosed&) {
        return fallback;
    }
}

}  // namespace hvgm
