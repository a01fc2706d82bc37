#pragma once

#include <memory>
#include <shared_mutex>

#include "platform/dispatch/background_pool.hpp"
#include "platform/dispatch/main_queue.hpp"

namespace platform {

class Dispatcher;

/// A reference to a dispatcher that never owns it, for library objects that post work but must
/// not keep the application's threads alive (a std::weak_ptr would do neither: whoever locks it
/// may end up dropping the last reference, and then the dispatcher would be destroyed on that
/// thread, possibly one of its own pool's, which cannot join itself).
///
/// `use` runs a function with the dispatcher while it is live and holds its destruction off
/// until the function returns; once the dispatcher is gone it does nothing and returns false.
/// The function must be short and must not wait for the main thread. Any thread.
class DispatcherLink {
  public:
    DispatcherLink() = default;

    template <class F>
    bool use(F&& f) const {
        if (!core_) return false;
        std::shared_lock lock(core_->mutex);
        if (!core_->dispatcher) return false;
        f(*core_->dispatcher);
        return true;
    }

  private:
    friend class Dispatcher;
    struct Core {
        std::shared_mutex mutex;
        Dispatcher* dispatcher = nullptr;  // guarded by mutex
    };
    explicit DispatcherLink(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    std::shared_ptr<Core> core_;
};

/// The application's threads: the main queue it pumps and the background pool. Map views are
/// made with one, and everything drawn on a map view uses that map view's dispatcher.
///
/// Ownership: the application owns it (map views share that ownership); the library's own
/// objects and the work they queue reach it through a DispatcherLink or a plain reference, so
/// it is released on the thread that drops the application's last reference. Destroy it on
/// its main thread; that may be from inside an item its own main queue's pump runs (the item
/// held the last reference), and then the queues go, and the thread stops being the main
/// thread, as that pump returns.
class Dispatcher {
  public:
    /// The calling thread becomes the main thread. `backgroundThreads` 0: hardware threads.
    explicit Dispatcher(unsigned backgroundThreads = 0);
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    /// Ends all work, on the main thread: closes the main queue (a thread waiting for the main
    /// thread, a pool thread included, gets its answer that the work will never run), joins the
    /// pool's threads, then destroys the work still queued on the main queue and on the pool,
    /// and with it whatever that work holds (a render pass holds its renderer). This is how an
    /// application that stops pumping releases it. Nothing runs afterwards and later posts are
    /// dropped. Called from an item the main queue's pump runs (a button that closes the map),
    /// it closes and joins at once, the item is the last the pump runs, and the queued work is
    /// destroyed as the pump returns. Called by the destructor.
    void shutdown();

    MainQueue& main() { return *main_; }
    BackgroundPool& background() { return *background_; }

    DispatcherLink link() const { return DispatcherLink(link_); }

  private:
    // Shared only with a shutdown's discarding step while it waits for a pump to return.
    std::shared_ptr<MainQueue> main_;
    std::shared_ptr<BackgroundPool> background_;
    std::shared_ptr<DispatcherLink::Core> link_;
};

}  // namespace platform
