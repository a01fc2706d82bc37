#include "platform/dispatch/main_queue.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace platform {
namespace {

std::atomic<std::thread::id> gMainThread{};

std::mutex gHandlerMutex;
ThreadViolationHandler gHandler;

}  // namespace

bool isMainThread() { return gMainThread.load(std::memory_order_acquire) == std::this_thread::get_id(); }

ThreadViolationHandler setThreadViolationHandler(ThreadViolationHandler handler) {
    std::lock_guard lock(gHandlerMutex);
    std::swap(gHandler, handler);
    return handler;
}

void requireMainThread(const char* what) {
    if (isMainThread()) return;
    ThreadViolationHandler handler;
    {
        std::lock_guard lock(gHandlerMutex);
        handler = gHandler;
    }
    if (handler) {
        handler(what);
        return;
    }
    std::fprintf(stderr, "main-thread violation: %s called off the main thread\n", what);
    std::abort();
}

struct MainQueue::Impl {
    boost::asio::io_context context{1};
    // Without the guard the context stops once idle and later polls would do nothing.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{context.get_executor()};
};

MainQueue::MainQueue() : impl_(std::make_unique<Impl>()) {
    std::thread::id none{};
    if (!gMainThread.compare_exchange_strong(none, std::this_thread::get_id())) {
        throw std::logic_error("MainQueue: another main queue is live");
    }
}

MainQueue::~MainQueue() {
    impl_->guard.reset();
    impl_.reset();  // destroys work that never ran
    gMainThread.store(std::thread::id{}, std::memory_order_release);
}

void MainQueue::post(std::function<void()> work) {
    std::lock_guard lock(postMutex_);
    if (!closed_.load(std::memory_order_relaxed)) boost::asio::post(impl_->context, std::move(work));
    // Otherwise `work` is destroyed as a parameter, after the lock is released: its captures
    // may post in turn.
}

std::size_t MainQueue::pump() {
    requireMainThread("MainQueue::pump");
    return impl_->context.poll();
}

bool MainQueue::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    requireMainThread("MainQueue::pumpUntil");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return done();
        // Wakes as soon as work arrives; the short slice lets `done` see changes made elsewhere.
        impl_->context.run_one_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)));
    }
    return true;
}

void MainQueue::discardPending() {
    requireMainThread("MainQueue::discardPending");
    auto old = std::make_unique<Impl>();
    {
        std::lock_guard lock(postMutex_);
        std::swap(impl_, old);
    }
    old->guard.reset();
    old.reset();  // the old context destroys its handlers, outside the lock: they may post
}

void MainQueue::close() {
    requireMainThread("MainQueue::close");
    {
        std::lock_guard lock(postMutex_);
        closed_.store(true, std::memory_order_release);
    }
    discardPending();
}

void* MainQueue::nativeContext() { return &impl_->context; }

}  // namespace platform
