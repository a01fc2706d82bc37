#pragma once

// Coroutine steps over the dispatcher, for code that hops between the background pool and the
// main thread. This header pulls in Asio: include it only from the .cpp files that need it.
//
// Rule: coroutines start on the background pool and visit the main thread with onMain or
// awaitOnMain; nothing running on the main thread awaits work on the pool. Then no work queued
// on the pool refers to the main queue, which lets Dispatcher::shutdown end everything in order.

#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/dispatch/dispatcher.hpp"

namespace platform::async {

template <class T = void>
using Task = boost::asio::awaitable<T>;

inline boost::asio::io_context::executor_type mainExecutor(MainQueue& main) {
    return static_cast<boost::asio::io_context*>(main.nativeContext())->get_executor();
}

inline boost::asio::thread_pool::executor_type backgroundExecutor(BackgroundPool& pool) {
    return static_cast<boost::asio::thread_pool*>(pool.nativeContext())->get_executor();
}

/// Runs `step` on the main thread and resumes the awaiting coroutine on its own executor with
/// the result. The coroutine is suspended meanwhile: no thread blocks.
template <class F>
auto onMain(MainQueue& main, F step) -> Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    // Named rather than a temporary of the co_await expression (see whenAll).
    auto call = [step = std::move(step)]() mutable -> Task<R> { co_return step(); };
    co_return co_await boost::asio::co_spawn(mainExecutor(main), std::move(call), boost::asio::use_awaitable);
}

/// Awaits `task` on the main thread.
template <class T>
Task<T> awaitOnMain(MainQueue& main, Task<T> task) {
    co_return co_await boost::asio::co_spawn(mainExecutor(main), std::move(task), boost::asio::use_awaitable);
}

namespace detail {

// A completion handler of any type, called at most once with the group's first failure.
struct Resumer {
    virtual ~Resumer() = default;
    virtual void resume(std::exception_ptr failure) = 0;
};

template <class Handler>
struct HandlerResumer final : Resumer {
    explicit HandlerResumer(Handler h) : handler(std::move(h)) {}
    void resume(std::exception_ptr failure) override { std::move(handler)(std::move(failure)); }
    Handler handler;
};

}  // namespace detail

/// A task group: runs every task concurrently on the background pool (each posted, so they
/// spread over the pool's threads) and resumes when all
/// have ended. When any task throws, the first exception is rethrown here once all have ended.
///
/// Only the children own the group, and the group owns the awaiting coroutine's handler, never
/// the other way round: when the pool is discarded with children unrun, the group goes with
/// them and the awaiting coroutine is unwound instead of being kept in a reference cycle.
inline Task<void> whenAll(BackgroundPool& pool, std::vector<Task<void>> tasks) {
    if (tasks.empty()) co_return;
    struct Group {
        std::mutex mutex;
        std::size_t remaining = 0;
        std::exception_ptr failure;
        std::unique_ptr<detail::Resumer> done;
    };
    const auto executor = backgroundExecutor(pool);
    // Named, not a temporary of the co_await expression: g++ 12 destroys captures of such
    // temporaries twice. It runs after this coroutine is suspended, and the last child may
    // resume it (and free this frame) while another thread is still starting children: the
    // tasks move onto the starting thread's stack first and nothing here is touched after.
    auto start = [tasks = std::move(tasks), executor](auto handler) mutable {
        auto children = std::move(tasks);
        auto group = std::make_shared<Group>();
        group->remaining = children.size();
        group->done = std::make_unique<detail::HandlerResumer<decltype(handler)>>(std::move(handler));
        for (auto& child : children) {
            // Each child is posted before it starts: spawned straight from a pool thread, Asio
            // would start it inline through dispatch, and the children would run one after
            // another on this thread instead of across the pool.
            boost::asio::post(executor, [child = std::move(child), group, executor]() mutable {
                boost::asio::co_spawn(executor, std::move(child), [group, executor](std::exception_ptr failure) {
                    std::unique_lock lock(group->mutex);
                    if (failure && !group->failure) group->failure = failure;
                    if (--group->remaining != 0) return;
                    // Posted, not called: resuming inline would nest every later step of the
                    // awaiting coroutine inside this child's stack.
                    boost::asio::post(executor,
                                      [done = std::move(group->done), f = std::move(group->failure)]() mutable {
                                          done->resume(std::move(f));
                                      });
                });
            });
        }
    };
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(std::exception_ptr)>(
        std::move(start), boost::asio::use_awaitable);
}

/// Starts `task` on the background pool, detached: nobody awaits it, and an exception it lets
/// escape is lost, so a detached task catches its own. Once the pool has stopped the task is
/// destroyed unstarted.
inline void detach(BackgroundPool& pool, Task<void> task) {
    if (pool.stopped()) return;
    boost::asio::co_spawn(backgroundExecutor(pool), std::move(task), boost::asio::detached);
}

}  // namespace platform::async
