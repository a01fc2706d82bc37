#include "platform/dispatch/dispatcher.hpp"

#include <mutex>

namespace platform {

Dispatcher::Dispatcher(unsigned backgroundThreads)
    : main_(std::make_unique<MainQueue>()),
      background_(std::make_unique<BackgroundPool>(backgroundThreads)),
      link_(std::make_shared<DispatcherLink::Core>()) {
    link_->dispatcher = this;
}

Dispatcher::~Dispatcher() {
    {
        // Waits for every link in use; none reaches this dispatcher afterwards.
        std::unique_lock lock(link_->mutex);
        link_->dispatcher = nullptr;
    }
    shutdown();
    main_.reset();
    background_.reset();
}

void Dispatcher::shutdown() {
    // Workers first: once they are joined nothing reaches the main queue's context any more, so
    // closing it cannot race a post through an executor. Destroying the main queue's work
    // queues the unwinding of coroutines on the pool, so the pool's own queue goes last; work
    // on the pool never refers to the main queue (see async.hpp). The queues are discarded
    // while no link is in use, so that none starts work on a pool being torn down; the pool's
    // threads use links too, hence they are joined before the lock is taken.
    background_->stop();
    std::unique_lock lock(link_->mutex);
    main_->discardPending();
    background_->discardPending();
}

}  // namespace platform
