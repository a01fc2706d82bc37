#include "platform/dispatch/background_pool.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

namespace platform {

struct BackgroundPool::Impl {
    explicit Impl(unsigned threads) : threads(threads), pool(std::in_place, threads) {}
    unsigned threads;
    std::atomic<bool> stopped{false};
    std::optional<boost::asio::thread_pool> pool;

    // Blocking work waiting for a runner, and the runners posted or running (at most
    // blockingLimit()). Guarded by blockingMutex.
    std::mutex blockingMutex;
    std::deque<std::function<void()>> blocking;
    unsigned blockingRunners = 0;
};

BackgroundPool::BackgroundPool(unsigned threads)
    : impl_(std::make_unique<Impl>(threads != 0 ? threads : std::max(2u, std::thread::hardware_concurrency()))) {}

BackgroundPool::~BackgroundPool() { discardPending(); }

void BackgroundPool::post(std::function<void()> work) {
    if (impl_->stopped.load(std::memory_order_acquire)) return;
    boost::asio::post(*impl_->pool, std::move(work));
}

void BackgroundPool::postBlocking(std::function<void()> work) {
    {
        std::lock_guard lock(impl_->blockingMutex);
        // Checked under the lock, so that discardPending cannot miss work added after it looked.
        if (impl_->stopped.load(std::memory_order_acquire)) return;
        impl_->blocking.push_back(std::move(work));
        if (impl_->blockingRunners >= blockingLimit()) return;
        ++impl_->blockingRunners;
    }
    startBlockingRunner();
}

// A runner runs one item and then posts itself again for the next, rather than looping, so
// that a stopping pool ends it after its item instead of waiting for the whole queue.
void BackgroundPool::startBlockingRunner() {
    post([this] {
        std::function<void()> work;
        {
            std::lock_guard lock(impl_->blockingMutex);
            if (impl_->blocking.empty()) {
                --impl_->blockingRunners;
                return;
            }
            work = std::move(impl_->blocking.front());
            impl_->blocking.pop_front();
        }
        work();
        work = nullptr;  // what the work holds goes before the next item starts
        startBlockingRunner();
    });
}

unsigned BackgroundPool::blockingLimit() const { return std::max(1u, impl_->threads / 2); }

void BackgroundPool::stop() {
    if (impl_->stopped.exchange(true, std::memory_order_acq_rel)) return;
    impl_->pool->stop();
    impl_->pool->join();
}

void BackgroundPool::discardPending() {
    stop();
    impl_->pool.reset();  // destroys the work that never ran
    std::deque<std::function<void()>> unrun;
    {
        std::lock_guard lock(impl_->blockingMutex);
        unrun.swap(impl_->blocking);
    }
    // Destroyed outside the lock: destroying work may post in turn (and be dropped).
}

bool BackgroundPool::stopped() const { return impl_->stopped.load(std::memory_order_acquire); }

unsigned BackgroundPool::threadCount() const { return impl_->threads; }

void* BackgroundPool::nativeContext() { return impl_->pool ? &*impl_->pool : nullptr; }

}  // namespace platform
