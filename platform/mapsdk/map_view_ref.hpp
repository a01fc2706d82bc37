#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/dispatch/dispatcher.hpp"
#include "platform/dispatch/main_queue.hpp"
#include "platform/mapsdk/camera_position.hpp"

namespace gms {

class MapView;

/// Where a map view publishes its camera for other threads: a snapshot replaced (never changed)
/// at every camera change. Shared with the map view's references, so that reading the camera
/// never takes the map view.
class CameraSnapshotCell {
  public:
    std::shared_ptr<const CameraPosition> read() const;
    void publish(const CameraPosition& camera);

  private:
    // Held only to copy or swap the pointer. Not std::atomic<std::shared_ptr>: libstdc++ 12
    // guards that pointer with a lock bit that ThreadSanitizer cannot see.
    mutable std::mutex mutex_;
    std::shared_ptr<const CameraPosition> snapshot_ = std::make_shared<const CameraPosition>();
};

/// A map view as a thread other than its main thread may hold it: it never owns the map view,
/// not even for a moment. A thread that locked the map view's weak pointer would own it while it
/// held the lock, and should the application let go of the map view meanwhile, the map view and
/// the dispatcher it shares would be destroyed on that thread; a dispatcher ends on its main
/// thread only. Through this reference the last owner of a map view is always one of the
/// application's (or the main thread's own work), whichever thread reads the camera or queues
/// work for the map.
///
/// Made from a live map view on any thread that owns it; copies are cheap. Every member may be
/// called from any thread, but lock().
class MapViewRef {
  public:
    MapViewRef() = default;
    explicit MapViewRef(const std::shared_ptr<MapView>& map);

    /// The map view while it lives, for work on the main thread only: elsewhere the thread
    /// violation handler is called first.
    std::shared_ptr<MapView> lock() const;
    /// For work queued to the main thread, which locks it there.
    const std::weak_ptr<MapView>& weak() const { return map_; }
    bool expired() const { return map_.expired(); }
    /// The map view's dispatcher, never kept alive by the link.
    const platform::DispatcherLink& dispatcher() const { return dispatcher_; }
    /// The map view's latest camera snapshot; null once the map view is gone.
    std::shared_ptr<const CameraPosition> cameraSnapshot() const;

  private:
    std::weak_ptr<MapView> map_;
    platform::DispatcherLink dispatcher_;
    std::weak_ptr<const CameraSnapshotCell> camera_;
};

/// Runs `work(map)` on the main thread and returns its result, for the few reads that need an
/// answer at once. On the main thread it runs inline, so a caller there never waits on itself.
/// Elsewhere it is queued on the map view's main queue and the caller blocks until it has run;
/// `map` is passed as it is when the work runs (null once the map view is gone).
///
/// Returns `fallback` without waiting when the map view or its dispatcher is already gone, and
/// as soon as the main queue is closed, before or while the caller waits (the work then never
/// runs). It never waits for a queue that can no longer run anything, and the caller holds
/// neither the map view nor its dispatcher while it waits: an application that lets go of both
/// without shutting the dispatcher down has it destroyed on its main thread, which closes the
/// queue and so ends the wait. What the work throws reaches the caller, as it would on the main
/// thread.
template <class R, class F>
R callOnMain(const MapViewRef& map, F work, R fallback) {
    if (platform::isMainThread()) return work(map.lock());
    if (map.expired()) return fallback;
    std::future<R> result;
    const bool queued = map.dispatcher().use([&](platform::Dispatcher& dispatcher) {
        result = dispatcher.main().submit(
            [weak = map.weak(), work = std::move(work)]() mutable { return work(weak.lock()); });
    });
    if (!queued) return fallback;
    try {
        return result.get();
    } catch (const platform::MainQueueClosed&) {
        return fallback;
    }
}

}  // namespace gms
