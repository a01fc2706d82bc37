#include "platform/dispatch/dispatcher.hpp"

#include <mutex>

namespace platform {

Dispatcher::Dispatcher(unsigned backgroundThreads)
    : main_(std::make_shared<MainQueue>()),
      background_(std::make_shared<BackgroundPool>(backgroundThreads)),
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
    // From inside a pumped item, the discarding step below holds both queues until the pump
    // returns.
    main_.reset();
    background_.reset();
}

void Dispatcher::shutdown() {
    // The main queue closes first: a pool thread blocked in a hop to the main thread (sync, or a
    // read that needs the main thread's answer) fails at once instead of waiting for a pump
    // that will never come, so that its thread can be joined. Its context stays until the
    // workers are joined, since a coroutine still running on the pool may hand work to it
    // through an executor; that work only waits there, unrun. Destroying the main queue's work
    // queues the unwinding of coroutines on the pool, so the pool's own queue goes last; work
    // on the pool never refers to the main queue (see async.hpp). The queues are discarded
    // while no link is in use, so that none starts work on a pool being torn down; the pool's
    // threads use links too, hence they are joined before the lock is taken. Called from an
    // item that a pump runs, the discarding waits for that pump to return: the pump is still
    // running on the main queue's context.
    main_->close();
    background_->stop();
    main_->whenNotPumping([main = main_, pool = background_, link = link_] {
        std::unique_lock lock(link->mutex);
        main->discardPending();
        pool->discardPending();
    });
}

}  // namespace platform
