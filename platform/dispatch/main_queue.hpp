#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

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
    /// destroyed unrun, on the calling thread. While the calling thread holds a Batch of this
    /// queue, the work joins the batch instead.
    void post(std::function<void()> work);

    /// Gathers what the constructing thread posts to the queue while the batch lives, and posts
    /// it as one item when the batch ends; the main thread runs the gathered work in posting
    /// order. For a background loop that posts many small items: the loop takes the queue's
    /// lock once per batch, and the main thread runs them in one go instead of one pump each.
    /// A batch that reaches `kBatchLimit` items posts them at once and gathers on, so that no
    /// gathered item holds the main thread much longer than a few hundred small ones would.
    /// Work that sync() posts is never gathered, since its caller waits for it. Batches nest; a
    /// batch must end on the thread that made it.
    class Batch {
      public:
        explicit Batch(MainQueue& queue);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        static constexpr std::size_t kBatchLimit = 256;

      private:
        friend class MainQueue;
        void flush();
        static std::function<void()> gathered(MainQueue& queue, std::vector<std::function<void()>> work);
        MainQueue& queue_;
        Batch* outer_;
        std::vector<std::function<void()>> work_;
    };

    /// Runs `work` on the main thread and returns its result: inline when already there,
    /// otherwise it is posted and the caller blocks until the main thread has run it. Never
    /// call it from work the main thread is waiting for. Throws std::runtime_error when the
    /// queue is closed before the work runs (it never will).
    template <class F>
    auto sync(F&& work) -> std::invoke_result_t<F> {
        if (isMainThread()) return work();
        // The queued item owns the task: when the queue destroys it unrun, the task's promise
        // breaks and the waiting caller wakes instead of blocking for ever.
        auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::forward<F>(work));
        auto result = task->get_future();
        postNow([task = std::move(task)] { (*task)(); });
        try {
            return result.get();
        } catch (const std::future_error& e) {
            if (e.code() != std::future_errc::broken_promise) throw;
            throw std::runtime_error("MainQueue::sync: the main queue closed before the work ran");
        }
    }

    /// Runs every work item that is ready, and those they post in turn; main thread only.
    /// Returns the number of items run.
    std::size_t pump();

    /// Runs at most one ready work item; main thread only. Returns the number run (0 or 1).
    /// For callers that look at each item on its own (a benchmark timing the longest).
    std::size_t pumpOne();

    /// Pumps until `done()` holds or `timeout` has passed; main thread only. Returns `done()`.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    /// Closes the queue and destroys the work that has not run; main thread only. Work posted
    /// afterwards is dropped and pumping runs nothing. Called by the destructor. Coroutines on
    /// a running pool may still hold an executor of the context: stop the pool first, as
    /// Dispatcher::shutdown does.
    void discardPending();
    bool closed() const;

    /// The Asio context behind the queue, for the few sources that build on Asio directly
    /// (see async.hpp); opaque here so that this header stays light. Null once closed. The
    /// context is never replaced, so an executor taken from it stays valid until the queue
    /// closes; the dispatcher closes it only after its pool has stopped (see async.hpp).
    void* nativeContext();

  private:
    void postNow(std::function<void()> work);
    void close();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
