#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

/// The platform's global concurrent queue: a fixed pool of worker threads. Work posted to it
/// runs on any of them, in no fixed order.
class BackgroundPool {
  public:
    /// `threads` 0 picks the number of hardware threads (at least 2).
    explicit BackgroundPool(unsigned threads = 0);
    ~BackgroundPool();
    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    /// Enqueues `work`; dropped once the pool has stopped.
    void post(std::function<void()> work);

    /// Enqueues work that may block its thread for long (waiting on a slow source, such as a
    /// tile provider). Such work holds at most blockingLimit() of the pool's threads at once;
    /// beyond that it waits its turn, in posting order, so that the pool's other work always
    /// finds a thread. Dropped once the pool has stopped; any thread.
    void postBlocking(std::function<void()> work);

    /// Half the pool's threads, at least one.
    unsigned blockingLimit() const;

    /// Joins the threads (the item each is running finishes); nothing runs on the pool
    /// afterwards and posts are dropped.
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
    void startBlockingRunner();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
