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

    /// Joins the threads (the item each is running finishes); nothing runs on the pool
    /// afterwards and posts are dropped.
    void stop();
    bool stopped() const;

    /// Stops the pool and destroys the work that never ran. Called by the destructor.
    void discardPending();

    unsigned threadCount() const;

    /// The Asio thread pool behind it; see MainQueue::nativeContext.
    void* nativeContext();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
