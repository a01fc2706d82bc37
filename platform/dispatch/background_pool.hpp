#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

/// The platform's global concurrent queue: a fixed pool of worker threads. Work posted to it
/// runs on any of them, in no fixed order.
///
/// Work posted here, blocking work included, must not throw: an exception that escapes it ends
/// the process (std::terminate), as it would on the platform's own queues. Work that calls
/// code which may throw catches what it throws.
class BackgroundPool {
  public:
    /// `threads` 0 picks the number of hardware threads (at least 2).
    explicit BackgroundPool(unsigned threads = 0);
    ~BackgroundPool();
    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    /// Enqueues `work`; dropped once the pool has stopped. Any thread.
    void post(std::function<void()> work);

    /// Enqueues work that may block its thread for long (waiting on a slow source, such as a
    /// tile provider). It runs on blockingLimit() threads of its own, started as work arrives,
    /// never on those that run post()'s work: blocking work holds up no other work, whatever
    /// the pool's size. Beyond that many at once, it waits its turn, in posting order. Dropped
    /// once the pool has stopped; any thread.
    void postBlocking(std::function<void()> work);

    /// The blocking threads: half the pool's threads, at least one.
    unsigned blockingLimit() const;

    /// Joins the threads, blocking ones included (the item each is running finishes); nothing
    /// runs on the pool afterwards and posts are dropped. Work still waiting is not run.
    void stop();
    bool stopped() const;

    /// Stops the pool and destroys the work that never ran, blocking work included. Called by
    /// the destructor.
    void discardPending();

    unsigned threadCount() const;

    /// The Asio thread pool behind it; see MainQueue::nativeContext.
    void* nativeContext();

  private:
    struct Impl;
    void runBlocking();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
