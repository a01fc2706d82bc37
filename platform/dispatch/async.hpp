#pragma once

// Coroutine steps over the dispatcher, for code that hops between the background pool and the
// main thread. This header pulls in Asio: include it only from the .cpp files that need it.
//
// Rule: coroutines start on the background pool and visit the main thread with onMain or
// awaitOnMain; nothing running on the main thread awaits work on the pool. Then no work queued
// on the pool refers to the main queue, which lets Dispatcher::shutdown end everything in order.

#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/io_context.hpp>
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
    co_return co_await boost::asio::co_spawn(
        mainExecutor(main), [step = std::move(step)]() mutable -> Task<R> { co_return step(); },
        boost::asio::use_awaitable);
}

/// Awaits `task` on the main thread.
template <class T>
Task<T> awaitOnMain(MainQueue& main, Task<T> task) {
    co_return co_await boost::asio::co_spawn(mainExecutor(main), std::move(task), boost::asio::use_awaitable);
}

/// A task group: runs every task concurrently on the background pool and resumes when all
/// have ended. Tasks must not throw.
inline Task<void> whenAll(BackgroundPool& pool, std::vector<Task<void>> tasks) {
    if (tasks.empty()) co_return;
    using Op =
        decltype(boost::asio::co_spawn(backgroundExecutor(pool), std::declval<Task<void>>(), boost::asio::deferred));
    std::vector<Op> ops;
    ops.reserve(tasks.size());
    for (auto& task : tasks)
        ops.push_back(boost::asio::co_spawn(backgroundExecutor(pool), std::move(task), boost::asio::deferred));
    co_await boost::asio::experimental::make_parallel_group(std::move(ops))
        .async_wait(boost::asio::experimental::wait_for_all(), boost::asio::use_awaitable);
}

/// Starts `task` on the background pool, detached: nobody awaits it.
inline void detach(BackgroundPool& pool, Task<void> task) {
    boost::asio::co_spawn(backgroundExecutor(pool), std::move(task), boost::asio::detached);
}

}  // namespace platform::async
