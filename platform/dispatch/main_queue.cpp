#include "platform/dispatch/main_queue.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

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

// The context is never swapped, so that a thread posting while the main thread closes the queue
// reads no pointer that is being replaced: `closed` is set under the mutex, and posts check it
// under the same mutex. Closing and discarding are two steps: once closed, nothing posts
// through the mutex any more, but a coroutine still running on the pool may reach the context
// through an executor until the pool has stopped, so the context goes only when discarded.
struct MainQueue::Impl {
    mutable std::mutex mutex;
    bool closed = false;  // written under mutex, on the main thread only
    // What each caller waiting for a queued item gets should the queue close before the item
    // runs; an item takes its entry out when it runs. Guarded by mutex.
    std::unordered_map<std::uint64_t, std::function<void()>> waiters;
    std::uint64_t nextWaiter = 0;  // guarded by mutex
    std::unique_ptr<boost::asio::io_context> context = std::make_unique<boost::asio::io_context>(1);
    // Without the guard the context stops once idle and later polls would do nothing.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard{
        std::in_place, context->get_executor()};

    // Main thread only. The pumps running on the context (an item may pump in turn), and what
    // waits for the outermost of them to return: an item may shut the queue down, even destroy
    // it, and the context must not go while a pump still runs on it.
    int pumping = 0;
    std::vector<std::function<void()>> afterPumping;

    void whenNotPumping(std::function<void()> action) {
        if (pumping == 0) {
            action();
        } else {
            afterPumping.push_back(std::move(action));
        }
    }

    void postNow(std::function<void()> work);
    std::function<void()> gathered(std::vector<std::function<void()>> work);
    void destroyContext();
};

// Holds the queue's state for the length of a pump, so that an item may destroy the queue, and
// runs what waited for the outermost pump as it returns, by an exception too.
class MainQueue::PumpScope {
  public:
    explicit PumpScope(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) { ++impl_->pumping; }
    ~PumpScope() {
        if (--impl_->pumping != 0) return;
        for (auto& action : std::exchange(impl_->afterPumping, {})) action();
    }
    PumpScope(const PumpScope&) = delete;
    PumpScope& operator=(const PumpScope&) = delete;

    Impl* operator->() const { return impl_.get(); }

  private:
    std::shared_ptr<Impl> impl_;
};

MainQueue::MainQueue() : impl_(std::make_shared<Impl>()) {
    std::thread::id none{};
    if (!gMainThread.compare_exchange_strong(none, std::this_thread::get_id())) {
        throw std::logic_error("MainQueue: another main queue is live");
    }
}

MainQueue::~MainQueue() {
    discard();
    // Only once the context has gone: the work destroyed with it finds itself on the main thread.
    impl_->whenNotPumping([] { gMainThread.store(std::thread::id{}, std::memory_order_release); });
}

void MainQueue::post(std::function<void()> work) {
    for (auto* batch = tBatch; batch; batch = batch->outer_) {
        if (&batch->queue_ == this) {
            batch->work_.push_back(std::move(work));
            if (batch->work_.size() >= Batch::kBatchLimit) batch->flush();
            return;
        }
    }
    impl_->postNow(std::move(work));
}

void MainQueue::Impl::postNow(std::function<void()> work) {
    {
        std::lock_guard lock(mutex);
        if (!closed) {
            boost::asio::post(*context, std::move(work));
            return;
        }
    }
    // Dropped outside the lock: destroying the work may post in turn.
}

void MainQueue::postWaited(std::function<void()> work, std::function<void()> abandon) {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->closed) {
            const auto id = impl_->nextWaiter++;
            impl_->waiters.emplace(id, std::move(abandon));
            boost::asio::post(*impl_->context, [impl = impl_.get(), id, work = std::move(work)] {
                decltype(impl->waiters)::node_type entry;
                {
                    std::lock_guard lock(impl->mutex);
                    entry = impl->waiters.extract(id);
                }
                // No entry: the queue closed first and its caller has been told so, and may have
                // gone on; the work may refer to that caller's stack, so it must not run.
                if (entry.empty()) return;
                work();
            });
            return;
        }
    }
    abandon();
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
    queue_.post(queue_.impl_->gathered(std::exchange(work_, {})));
    tBatch = self;
}

// Runs the gathered work in order. When an item throws, the items after it still run, as the
// next item of the queue, and the failure reaches the pump as a lone item's would. When an item
// closes the queue, it is the last to run, as a lone item would be; the rest go unrun. Only a
// pump runs it, and the pump holds the state.
std::function<void()> MainQueue::Impl::gathered(std::vector<std::function<void()>> work) {
    return [impl = this, work = std::move(work)]() mutable {
        for (std::size_t i = 0; i < work.size() && !impl->closed; ++i) {
            try {
                work[i]();
            } catch (...) {
                if (i + 1 < work.size()) {
                    impl->postNow(
                        impl->gathered({std::make_move_iterator(work.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                                        std::make_move_iterator(work.end())}));
                }
                throw;
            }
        }
    };
}

// Only the main thread closes the queue, so it reads `closed` without the lock: a pump never
// waits behind a posting thread that holds the lock and has been preempted. Closing stops the
// context, which ends a poll after the item that closed it. Past an item, a pump touches only
// what its scope holds: the item may have destroyed the queue.
std::size_t MainQueue::pump() {
    requireMainThread("MainQueue::pump");
    const PumpScope impl(impl_);
    if (impl->closed) return 0;
    return impl->context->poll();
}

std::size_t MainQueue::pumpOne() {
    requireMainThread("MainQueue::pumpOne");
    const PumpScope impl(impl_);
    if (impl->closed) return 0;
    return impl->context->poll_one();
}

bool MainQueue::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    requireMainThread("MainQueue::pumpUntil");
    const PumpScope impl(impl_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (impl->closed) return done();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return done();
        // Wakes as soon as work arrives; the short slice lets `done` see changes made elsewhere.
        impl->context->run_one_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)));
    }
    return true;
}

void MainQueue::close() {
    requireMainThread("MainQueue::close");
    shut();
}

void MainQueue::shut() {
    decltype(impl_->waiters) waiters;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->closed) return;
        impl_->closed = true;
        waiters.swap(impl_->waiters);
        // A pump running the item that closes the queue runs nothing after it.
        impl_->context->stop();
    }
    // Outside the lock: a waiter woken here may post at once (and be dropped).
    for (auto& [id, abandon] : waiters) abandon();
}

void MainQueue::discardPending() {
    requireMainThread("MainQueue::discardPending");
    discard();
}

void MainQueue::discard() {
    shut();
    impl_->whenNotPumping([impl = impl_.get()] { impl->destroyContext(); });
}

void MainQueue::whenNotPumping(std::function<void()> action) { impl_->whenNotPumping(std::move(action)); }

// Only the main thread runs or destroys the context. It is taken out under the lock, so that
// nativeContext no longer hands it out, and destroyed outside it: destroying a suspended
// coroutine's handler queues its unwinding on the same context, which destroys that too before
// it goes, and destroying other work may post in turn.
void MainQueue::Impl::destroyContext() {
    std::unique_ptr<boost::asio::io_context> gone;
    {
        std::lock_guard lock(mutex);
        if (!context) return;
        guard.reset();
        gone = std::move(context);
    }
}

bool MainQueue::closed() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->closed;
}

void* MainQueue::nativeContext() {
    std::lock_guard lock(impl_->mutex);
    return impl_->context.get();
}

}  // namespace platform
