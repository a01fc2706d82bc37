#pragma once

#include <memory>

#include "platform/dispatch/background_pool.hpp"
#include "platform/dispatch/main_queue.hpp"

namespace platform {

/// The application's threads: the main queue it pumps and the background pool. Map views are
/// made with one, and everything drawn on a map view uses that map view's dispatcher.
class Dispatcher {
  public:
    /// The calling thread becomes the main thread. `backgroundThreads` 0: hardware threads.
    explicit Dispatcher(unsigned backgroundThreads = 0);
    ~Dispatcher();

    /// Ends all work, on the main thread: joins the pool's threads, then closes the main queue
    /// (its queued work is destroyed, later posts are dropped) and destroys the pool's. Work in flight holds whatever
    /// it needs (a render pass holds its renderer), so this is how an application that stops pumping releases it.
    /// Nothing runs on the pool afterwards. Called by the destructor.
    void shutdown();

    MainQueue& main() { return *main_; }
    BackgroundPool& background() { return *background_; }

  private:
    std::unique_ptr<MainQueue> main_;
    std::unique_ptr<BackgroundPool> background_;
};

}  // namespace platform
