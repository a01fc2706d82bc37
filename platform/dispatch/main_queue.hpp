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

/// What a caller waiting for the main queue gets when the queue closes before its work ran: the
/// work never will.
class MainQueueClosed : public std::runtime_error {
  public:
    MainQueueClosed() : std::runtime_error("MainQueue: the main queue closed before the work ran") {}
};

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
///
/// An item a pump runs may close the queue, discard its work, or destroy the queue (or the
/// dispatcher that owns it): the pump stops after that item, and the context, with the work
/// still queued on it, goes as the outermost pump returns. A queue destroyed so keeps the
/// thread as the main thread until then.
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
    /// order, and, as it would lone items, none after one that closes the queue. For a
    /// background loop that posts many small items: the loop takes the queue's lock once per
    /// batch, and the main thread runs them in one go instead of one pump each.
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
        MainQueue& queue_;
        Batch* outer_;
        std::vector<std::function<void()>> work_;
    };

    /// Posts `work` for a caller that waits for its result elsewhere, and returns the future of
    /// that result; any thread. The work is never gathered into a batch (its caller waits for
    /// it). What the work throws reaches the future. When the queue closes before the work has
    /// run, or is closed already, the future fails with MainQueueClosed at once and the work
    /// never runs: a waiter is never left waiting for work that will not run, and work never
    /// runs after its waiter has gone on. The future does not refer to the queue.
    template <class F>
    auto submit(F&& work) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        // Shared by the queued item, which runs the work on the main thread, and by the
        // waiter's entry, which fails the promise when the queue closes first; the queue lets
        // exactly one of them act.
        struct Call {
            std::promise<R> promise;
            std::decay_t<F> work;
        };
        auto call = std::make_shared<Call>(Call{{}, std::forward<F>(work)});
        auto result = call->promise.get_future();
        postWaited(
            [call] {
                try {
                    if constexpr (std::is_void_v<R>) {
                        call->work();
                        call->promise.set_value();
                    } else {
                        call->promise.set_value(call->work());
                    }
                } catch (...) {
                    call->promise.set_exception(std::current_exception());
                }
            },
            [call] { call->promise.set_exception(std::make_exception_ptr(MainQueueClosed())); });
        return result;
    }

    /// Runs `work` on the main thread and returns its result: inline when already there,
    /// otherwise it is submitted and the caller blocks until the main thread has run it. Never
    /// call it from work the main thread is waiting for. Throws MainQueueClosed when the queue
    /// is closed before the work runs (it never will), as soon as it closes.
    template <class F>
    auto sync(F&& work) -> std::invoke_result_t<F> {
        if (isMainThread()) return work();
        return submit(std::forward<F>(work)).get();
    }

    /// Runs every work item that is ready, and those they post in turn, until the queue closes
    /// (an item that closes it is the last one run); main thread only. Returns the number of
    /// items run. What the application's work throws reaches the caller; the items behind it
    /// wait for the next pump.
    std::size_t pump();

    /// Runs at most one ready work item; main thread only. Returns the number run (0 or 1).
    /// For callers that look at each item on its own (a benchmark timing the longest).
    std::size_t pumpOne();

    /// Pumps until `done()` holds, `timeout` has passed or the queue closes; main thread only.
    /// Returns `done()`.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    /// Closes the queue; main thread only. Work posted afterwards is dropped, pumping runs
    /// nothing (called from an item, that item is the last its pump runs), and every caller
    /// waiting in sync() or on a submitted future fails at once with MainQueueClosed. The work
    /// that has not run stays queued, unrun, until discardPending: coroutines on a running pool
    /// may still hand work to the context through an executor, so it must live until the pool
    /// has stopped (Dispatcher::shutdown closes, stops the pool, then discards).
    void close();

    /// Closes the queue and destroys the work that has not run; main thread only. Called by the
    /// destructor. Called from an item a pump runs, the work goes as the outermost pump returns,
    /// since the pump still runs on the context. Coroutines on a running pool may still hold an
    /// executor of the context: stop the pool first, as Dispatcher::shutdown does.
    void discardPending();
    bool closed() const;

    /// The Asio context behind the queue, for the few sources that build on Asio directly
    /// (see async.hpp); opaque here so that this header stays light. Null once the pending work
    /// is discarded. The context is never replaced, so an executor taken from it stays valid
    /// until then; the dispatcher discards it only after its pool has stopped (see async.hpp).
    void* nativeContext();

  private:
    friend class Dispatcher;
    struct Impl;
    class PumpScope;

    // Posts `work` for a waiting caller: `abandon` runs instead, once, when the queue closes
    // first (on the main thread) or is closed already (on the calling thread).
    void postWaited(std::function<void()> work, std::function<void()> abandon);
    // close and discardPending, without the main-thread check (the destructor uses them).
    void shut();
    void discard();
    // Runs `action` at once, or, called from an item a pump runs, as the outermost pump returns;
    // main thread. For the teardown that must not pull the context from under a running pump.
    void whenNotPumping(std::function<void()> action);

    // Shared with each running pump, which outlives the queue when an item destroys it.
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
