#include "platform/dispatch/main_queue.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace platform {
namespace {

std::atomic<std::thread::id> gMainThread{};

// The batch the calling thread gathers posts into, innermost first.
thread_local MainQueue::Batch* tBatch = nullptr;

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

// The context lives as long as the queue and is never swapped, so that a thread posting while
// the main thread closes the queue reads no pointer that is being replaced: `closed` is set
// under the mutex before the context goes, and posts check it under the same mutex.
struct MainQueue::Impl {
    mutable std::mutex mutex;
    bool closed = false;  // written under mutex, on the main thread only
    std::optional<boost::asio::io_context> context{std::in_place, 1};
    // Without the guard the context stops once idle and later polls would do nothing.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard{
        std::in_place, context->get_executor()};
};

MainQueue::MainQueue() : impl_(std::make_unique<Impl>()) {
    std::thread::id none{};
    if (!gMainThread.compare_exchange_strong(none, std::this_thread::get_id())) {
        throw std::logic_error("MainQueue: another main queue is live");
    }
}

MainQueue::~MainQueue() {
    close();
    gMainThread.store(std::thread::id{}, std::memory_order_release);
}

void MainQueue::post(std::function<void()> work) {
    for (auto* batch = tBatch; batch; batch = batch->outer_) {
        if (&batch->queue_ == this) {
            batch->work_.push_back(std::move(work));
            if (batch->work_.size() >= Batch::kBatchLimit) batch->flush();
            return;
        }
    }
    postNow(std::move(work));
}

void MainQueue::postNow(std::function<void()> work) {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->closed) {
            boost::asio::post(*impl_->context, std::move(work));
            return;
        }
    }
    // Dropped outside the lock: destroying the work may post in turn.
}

MainQueue::Batch::Batch(MainQueue& queue) : queue_(queue), outer_(tBatch) { tBatch = this; }

MainQueue::Batch::~Batch() {
    tBatch = outer_;
    flush();
}

// Posted past this batch (to an outer one of the same queue, if any), so that this batch's
// items keep their place among the thread's posts.
void MainQueue::Batch::flush() {
    if (work_.empty()) return;
    auto* const self = tBatch;
    tBatch = outer_;
    queue_.post(gathered(queue_, std::exchange(work_, {})));
    tBatch = self;
}

// Runs the gathered work in order. When an item throws, the items after it still run, as the
// next item of the queue, and the failure reaches the pump as a lone item's would.
std::function<void()> MainQueue::Batch::gathered(MainQueue& queue, std::vector<std::function<void()>> work) {
    return [&queue, work = std::move(work)]() mutable {
        for (std::size_t i = 0; i < work.size(); ++i) {
            try {
                work[i]();
            } catch (...) {
                if (i + 1 < work.size()) {
                    queue.postNow(
                        gathered(queue, {std::make_move_iterator(work.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                                         std::make_move_iterator(work.end())}));
                }
                throw;
            }
        }
    };
}

// Only the main thread closes the queue, so it reads `closed` without the lock: a pump never
// waits behind a posting thread that holds the lock and has been preempted.
std::size_t MainQueue::pump() {
    requireMainThread("MainQueue::pump");
    if (impl_->closed) return 0;
    return impl_->context->poll();
}

std::size_t MainQueue::pumpOne() {
    requireMainThread("MainQueue::pumpOne");
    if (impl_->closed) return 0;
    return impl_->context->poll_one();
}

bool MainQueue::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    requireMainThread("MainQueue::pumpUntil");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (impl_->closed) return done();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return done();
        // Wakes as soon as work arrives; the short slice lets `done` see changes made elsewhere.
        impl_->context->run_one_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)));
    }
    return true;
}

void MainQueue::discardPending() {
    requireMainThread("MainQueue::discardPending");
    close();
}

void MainQueue::close() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->closed) return;
        impl_->closed = true;
    }
    // Only the main thread runs or destroys the context, and no other thread reaches it once
    // `closed` is set, so it is destroyed without the lock. Destroying a suspended coroutine's
    // handler queues its unwinding on the same context, which destroys that too before it goes.
    impl_->guard.reset();
    impl_->context.reset();
}

bool MainQueue::closed() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->closed;
}

void* MainQueue::nativeContext() {
    std::lock_guard lock(impl_->mutex);
    return impl_->closed ? nullptr : &*impl_->context;
}

}  // namespace platform
