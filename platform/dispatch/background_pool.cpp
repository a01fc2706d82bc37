#include "platform/dispatch/background_pool.hpp"

#include <algorithm>
#include <atomic>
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
};

BackgroundPool::BackgroundPool(unsigned threads)
    : impl_(std::make_unique<Impl>(threads != 0 ? threads : std::max(2u, std::thread::hardware_concurrency()))) {}

BackgroundPool::~BackgroundPool() { discardPending(); }

void BackgroundPool::post(std::function<void()> work) {
    if (impl_->stopped.load(std::memory_order_acquire)) return;
    boost::asio::post(*impl_->pool, std::move(work));
}

void BackgroundPool::stop() {
    if (impl_->stopped.exchange(true, std::memory_order_acq_rel)) return;
    impl_->pool->stop();
    impl_->pool->join();
}

void BackgroundPool::discardPending() {
    stop();
    impl_->pool.reset();  // destroys the work that never ran
}

bool BackgroundPool::stopped() const { return impl_->stopped.load(std::memory_order_acquire); }

unsigned BackgroundPool::threadCount() const { return impl_->threads; }

void* BackgroundPool::nativeContext() { return impl_->pool ? &*impl_->pool : nullptr; }

}  // namespace platform
