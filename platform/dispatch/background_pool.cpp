#include "platform/dispatch/background_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace platform {

struct BackgroundPool::Impl {
    explicit Impl(unsigned threads) : threads(threads), pool(std::in_place, threads) {}
    const unsigned threads;
    std::atomic<bool> stopped{false};
    std::optional<boost::asio::thread_pool> pool;

    // Blocking work waiting for a thread, and the threads that run it. Guarded by
    // blockingMutex; `stopped` changes under it too, so that no blocking thread misses it.
    std::mutex blockingMutex;
    std::condition_variable blockingReady;
    std::deque<std::function<void()>> blocking;
    std::vector<std::thread> blockingThreads;
    unsigned idleBlockingThreads = 0;
};

BackgroundPool::BackgroundPool(unsigned threads)
    : impl_(std::make_unique<Impl>(threads != 0 ? threads : std::max(2u, std::thread::hardware_concurrency()))) {
    // Reserved, so that starting a blocking thread never has to move the others.
    impl_->blockingThreads.reserve(blockingLimit());
}

BackgroundPool::~BackgroundPool() { discardPending(); }

void BackgroundPool::post(std::function<void()> work) {
    if (impl_->stopped.load(std::memory_order_acquire)) return;
    boost::asio::post(*impl_->pool, std::move(work));
}

void BackgroundPool::postBlocking(std::function<void()> work) {
    std::lock_guard lock(impl_->blockingMutex);
    // Checked under the lock, so that discardPending cannot miss work added after it looked.
    if (impl_->stopped.load(std::memory_order_acquire)) return;
    impl_->blocking.push_back(std::move(work));
    if (impl_->blocking.size() <= impl_->idleBlockingThreads) {
        impl_->blockingReady.notify_one();
        return;
    }
    if (impl_->blockingThreads.size() >= blockingLimit()) return;
    try {
        impl_->blockingThreads.emplace_back([this] { runBlocking(); });
    } catch (const std::system_error&) {
        // No thread to spare: the work waits for one of the blocking threads already running.
    }
}

// A blocking thread: runs the waiting work in posting order until the pool stops, then ends
// after the item it is running, leaving what still waits unrun.
void BackgroundPool::runBlocking() {
    std::unique_lock lock(impl_->blockingMutex);
    for (;;) {
        ++impl_->idleBlockingThreads;
        impl_->blockingReady.wait(lock, [&] { return impl_->stopped.load() || !impl_->blocking.empty(); });
        --impl_->idleBlockingThreads;
        if (impl_->stopped.load()) return;
        auto work = std::move(impl_->blocking.front());
        impl_->blocking.pop_front();
        lock.unlock();
        work();
        work = nullptr;  // what the work holds goes before the next item starts, and outside the lock
        lock.lock();
    }
}

unsigned BackgroundPool::blockingLimit() const { return std::max(1u, impl_->threads / 2); }

void BackgroundPool::stop() {
    {
        std::lock_guard lock(impl_->blockingMutex);
        if (impl_->stopped.exchange(true, std::memory_order_acq_rel)) return;
    }
    impl_->blockingReady.notify_all();
    impl_->pool->stop();
    impl_->pool->join();
    // No blocking thread starts once `stopped` is set, so the list is complete.
    std::vector<std::thread> blockingThreads;
    {
        std::lock_guard lock(impl_->blockingMutex);
        blockingThreads.swap(impl_->blockingThreads);
    }
    for (auto& thread : blockingThreads) thread.join();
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
