#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace platform {

/// True on the thread of the live main queue. This is the platform's main-thread test; the
/// map SDK's objects use it to check that they are changed on the main thread only.
bool isMainThread();

/// What happens when main-thread-only code runs elsewhere. The default prints `what` and
/// aborts; tests may install a handler that throws instead. Returns the previous handler.
using ThreadViolationHandler = std::function<void(const char* what)>;
ThreadViolationHandler setThreadViolationHandler(ThreadViolationHandler handler);

/// Calls the violation handler unless the caller is on the main thread.
void requireMainThread(const char* what);

/// The application's main thread as a queue of work items that the application (or a test)
/// pumps. The thread that constructs it becomes the main thread; one main queue may be live
/// at a time. Work posted from any thread runs on the main thread, in posting order, when the
/// queue is pumped.
class MainQueue {
  public:
    MainQueue();
    ~MainQueue();
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    /// Enqueues `work`; callable from any thread. Once the queue is closed the work is
    /// destroyed at once, on the caller's thread, without running.
    void post(std::function<void()> work);

    /// Runs `work` on the main thread and returns its result: inline when already there,
    /// otherwise it is posted and the caller blocks until the main thread has run it. Never
    /// call it from work the main thread is waiting for.
    template <class F>
    auto sync(F&& work) -> std::invoke_result_t<F> {
        if (isMainThread()) return work();
        std::packaged_task<std::invoke_result_t<F>()> task(std::forward<F>(work));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

    /// Runs every work item that is ready, and those they post in turn; main thread only.
    /// Returns the number of items run.
    std::size_t pump();

    /// Pumps until `done()` holds or `timeout` has passed; main thread only. Returns `done()`.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    /// Destroys the work that has not run; main thread only. Work posted afterwards is queued
    /// as usual.
    void discardPending();

    /// Destroys the work that has not run and drops all work posted from now on, so that
    /// whoever waits for an item learns at once that it will never run; main thread only.
    void close();
    bool closed() const { return closed_.load(std::memory_order_acquire); }

    /// The Asio context behind the queue, for the few sources that build on Asio directly
    /// (see async.hpp); opaque here so that this header stays light.
    void* nativeContext();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    // Orders posts against the swap of the context, so that no item lands in a context that
    // is being discarded, or after close.
    std::mutex postMutex_;
    std::atomic<bool> closed_{false};
};

}  // namespace platform
