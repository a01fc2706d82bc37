#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/async.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/dispatch/serial_queue.hpp"

namespace {

using namespace std::chrono_literals;

TEST(MainQueue, RunsPostedWorkOnlyWhenPumpedAndInOrder) {
    platform::Dispatcher dispatcher(2);
    std::vector<int> order;
    dispatcher.main().post([&] { order.push_back(1); });
    dispatcher.main().post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(dispatcher.main().pump(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(dispatcher.main().pump(), 0u);  // idle, and still usable afterwards
    dispatcher.main().post([&] { order.push_back(3); });
    EXPECT_EQ(dispatcher.main().pump(), 1u);
}

// A synchronous hop from the main thread must not deadlock on itself.
TEST(MainQueue, SyncRunsInlineOnTheMainThreadAndHopsFromElsewhere) {
    platform::Dispatcher dispatcher(1);
    EXPECT_TRUE(platform::isMainThread());
    EXPECT_EQ(dispatcher.main().sync([] { return 7; }), 7);
    std::promise<bool> ranOnMain;
    auto future = ranOnMain.get_future();
    dispatcher.background().post(
        [&] { ranOnMain.set_value(dispatcher.main().sync([] { return platform::isMainThread(); })); });
    EXPECT_TRUE(dispatcher.main().pumpUntil([&] { return future.wait_for(0s) == std::future_status::ready; }, 10s));
    EXPECT_TRUE(future.get());
}

// What one background item posts: three items into two nested batches, a synchronous hop in the
// middle, and one more item after it.
void postBatches(platform::MainQueue& main, std::vector<int>& order, int& seenBySync) {
    const platform::MainQueue::Batch outer(main);
    main.post([&] { order.push_back(1); });
    {
        const platform::MainQueue::Batch inner(main);
        main.post([&] { order.push_back(2); });
        main.post([] { throw std::runtime_error("item 3 fails"); });
        main.post([&] { order.push_back(4); });
    }
    main.sync([&] { seenBySync = static_cast<int>(order.size()); });
    main.post([&] { order.push_back(5); });
}

// A batch turns a background thread's posts into one item that keeps their order, nested
// batches included; a synchronous hop inside a batch is not held back (its caller would wait
// for ever); and an item that throws leaves the items after it to run on the next pump.
TEST(MainQueue, BatchPostsGatheredWorkAsOneItemInOrder) {
    platform::Dispatcher dispatcher(1);
    auto& main = dispatcher.main();
    std::vector<int> order;
    int seenBySync = -1;  // written on the main thread
    std::promise<void> posted;
    auto postedAll = posted.get_future();
    dispatcher.background().post([&] {
        postBatches(main, order, seenBySync);
        posted.set_value();
    });
    // Stops right after the hop: pumpUntil looks at its condition after every item.
    ASSERT_TRUE(main.pumpUntil([&] { return seenBySync >= 0; }, 10s));
    EXPECT_EQ(seenBySync, 0);  // the hop ran while everything else was still held
    ASSERT_EQ(postedAll.wait_for(10s), std::future_status::ready);
    EXPECT_THROW(main.pumpOne(), std::runtime_error);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(main.pump(), 2u);  // what was left of the inner batch, then of the outer one
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 5}));
}

// A long loop's batch is cut into items of at most the limit, still in posting order.
TEST(MainQueue, BatchPostsWhatItHoldsWhenItReachesItsLimit) {
    platform::Dispatcher dispatcher(1);
    auto& main = dispatcher.main();
    constexpr std::size_t kLimit = platform::MainQueue::Batch::kBatchLimit;
    std::vector<std::size_t> order;
    std::promise<void> posted;
    dispatcher.background().post([&] {
        {
            const platform::MainQueue::Batch batch(main);
            for (std::size_t i = 0; i < 2 * kLimit + 1; ++i) main.post([&order, i] { order.push_back(i); });
        }
        posted.set_value();
    });
    ASSERT_EQ(posted.get_future().wait_for(10s), std::future_status::ready);
    for (const std::size_t size : {kLimit, 2 * kLimit, 2 * kLimit + 1}) {
        EXPECT_EQ(main.pumpOne(), 1u);
        EXPECT_EQ(order.size(), size);
    }
    EXPECT_EQ(main.pump(), 0u);
    for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
}

TEST(SerialQueue, RunsOneItemAtATimeInPostingOrder) {
    platform::Dispatcher dispatcher(4);
    platform::SerialQueue queue(dispatcher.link(), "test.serial");
    std::vector<int> seen;  // unguarded: the queue is the guard
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::promise<void> done;
    for (int i = 0; i < 200; ++i) {
        queue.post([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            seen.push_back(i);
            running.fetch_sub(1);
            if (i == 199) done.set_value();
        });
    }
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

// Catches a queue that keeps the application's threads alive, runs work on a pool being torn
// down, or leaves its items (and whatever they hold) stuck once the pool is gone: items queued
// at shutdown and posted afterwards are destroyed unrun (LeakSanitizer checks), and the queue
// outlives its dispatcher.
TEST(SerialQueue, DropsItsWorkOnceTheDispatcherIsShutDownOrGone) {
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    std::unique_ptr<platform::SerialQueue> queue;
    {
        // Before the dispatcher, so that they outlive a pool thread still in the item.
        std::promise<void> entered, release;
        auto released = release.get_future().share();
        platform::Dispatcher dispatcher(1);
        queue = std::make_unique<platform::SerialQueue>(dispatcher.link(), "test.serial");
        queue->post([&entered, released] {
            entered.set_value();
            released.wait_for(10s);
        });
        ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
        queue->post([held] {});  // queued behind the running item
        release.set_value();
        dispatcher.shutdown();
        queue->post([held] {});  // posted once the pool has stopped
    }
    queue->post([held] {});  // posted once the dispatcher is gone
    held.reset();
    EXPECT_TRUE(watch.expired()) << "queued work outlived the dispatcher";
    queue.reset();
}

// Blocking work beyond the pool's share waits its turn while the rest of the pool stays free;
// once the pool stops, the running item ends the runner instead of starting the next, and what
// still waits is destroyed unrun with what it holds (LeakSanitizer checks the rest).
TEST(BackgroundPool, BlockingWorkWaitingAtShutdownIsDestroyedUnrun) {
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    std::atomic<int> ran{0};
    std::promise<void> entered, otherRan;
    {
        platform::Dispatcher dispatcher(2);
        auto& pool = dispatcher.background();
        ASSERT_EQ(pool.blockingLimit(), 1u);
        pool.postBlocking([&] {
            entered.set_value();
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!pool.stopped() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
            ++ran;
        });
        ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
        pool.postBlocking([token = std::move(token), &ran] { ++ran; });
        pool.post([&] { otherRan.set_value(); });
        EXPECT_EQ(otherRan.get_future().wait_for(10s), std::future_status::ready);
        dispatcher.shutdown();
    }
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(watch.expired());
}

platform::async::Task<void> hopAndCount(platform::Dispatcher& d, std::atomic<int>& onMain, std::atomic<int>& offMain) {
    co_await platform::async::onMain(d.main(), [&] { onMain += platform::isMainThread() ? 1 : 0; });
    offMain += platform::isMainThread() ? 0 : 1;
}

// With one background thread, a group whose children each wait for the main thread must not
// deadlock: waiting is suspension, not a blocked thread.
TEST(Async, TaskGroupWithOneBackgroundThreadHopsToMainWithoutBlocking) {
    platform::Dispatcher dispatcher(1);
    std::atomic<int> onMain{0};
    std::atomic<int> offMain{0};
    std::atomic<bool> finished{false};
    auto group = [&]() -> platform::async::Task<void> {
        std::vector<platform::async::Task<void>> tasks;
        for (int i = 0; i < 50; ++i) tasks.push_back(hopAndCount(dispatcher, onMain, offMain));
        co_await platform::async::whenAll(dispatcher.background(), std::move(tasks));
        finished = true;
    };
    platform::async::detach(dispatcher.background(), group());
    EXPECT_TRUE(dispatcher.main().pumpUntil([&] { return finished.load(); }, 10s));
    EXPECT_EQ(onMain, 50);
    EXPECT_EQ(offMain, 50);
}

// The children of a group run side by side on the pool: each waits (bounded) until every
// other has started, which only happens when they are not run one after another on one thread.
TEST(Async, TaskGroupRunsItsChildrenInParallel) {
    constexpr int kChildren = 4;
    platform::Dispatcher dispatcher(kChildren);
    std::mutex mutex;
    std::condition_variable allStarted;
    int started = 0;
    std::atomic<int> sawAll{0};
    std::atomic<bool> finished{false};
    auto child = [&]() -> platform::async::Task<void> {
        std::unique_lock lock(mutex);
        if (++started == kChildren) allStarted.notify_all();
        if (allStarted.wait_for(lock, 10s, [&] { return started == kChildren; })) ++sawAll;
        co_return;
    };
    auto group = [&]() -> platform::async::Task<void> {
        std::vector<platform::async::Task<void>> tasks;
        for (int i = 0; i < kChildren; ++i) tasks.push_back(child());
        co_await platform::async::whenAll(dispatcher.background(), std::move(tasks));
        finished = true;
    };
    platform::async::detach(dispatcher.background(), group());
    ASSERT_TRUE(dispatcher.main().pumpUntil([&] { return finished.load(); }, 60s));
    EXPECT_EQ(sawAll.load(), kChildren) << "children ran one after another";
}

// The ways an application runs the main queue. pumpUntil's condition never holds: it returns as
// soon as the queue closes, or after its bound.
struct Pumping {
    const char* name;
    void (*run)(platform::MainQueue&);
};
constexpr Pumping kEveryPumping[] = {
    {"pump", [](platform::MainQueue& main) { main.pump(); }},
    {"pumpOne", [](platform::MainQueue& main) { main.pumpOne(); }},
    {"pumpUntil", [](platform::MainQueue& main) { main.pumpUntil([] { return false; }, 2s); }},
};

// Catches a pump that goes on after an item closed the queue: the rest of a batch and the items
// behind it would run on a closed queue, and a submitted item whose caller had already been told
// that the queue closed would run its work after that caller had gone on (the work may refer to
// the caller's stack), then fail to answer it, throwing std::future_error out of the pump.
TEST(MainQueue, AnItemThatClosesTheQueueIsTheLastOneAPumpRuns) {
    for (const Pumping& how : kEveryPumping) {
        SCOPED_TRACE(how.name);
        platform::Dispatcher dispatcher(1);
        auto& main = dispatcher.main();
        std::vector<std::string> ran;
        {
            const platform::MainQueue::Batch batch(main);
            main.post([&] {
                ran.emplace_back("closer");
                main.close();
            });
            main.post([&] { ran.emplace_back("batched behind the closer"); });
        }
        main.post([&] { ran.emplace_back("posted behind the closer"); });
        auto submitted = main.submit([&] {
            ran.emplace_back("submitted behind the closer");
            return 1;
        });
        EXPECT_NO_THROW(how.run(main));
        EXPECT_EQ(ran, std::vector<std::string>{"closer"});
        ASSERT_EQ(submitted.wait_for(0s), std::future_status::ready);
        EXPECT_THROW(submitted.get(), platform::MainQueueClosed);
    }
}

// Posts `closer` to the main queue, tells the test so, then waits for the main thread with a hop
// that holds `held`. The hop is on the main queue before the closer's shutdown returns, since
// the shutdown joins the pool thread that runs this.
platform::async::Task<void> postCloserThenHop(platform::MainQueue& main, std::function<void()> closer,
                                              std::promise<void>& posted, std::shared_ptr<int> held) {
    main.post(std::move(closer));
    posted.set_value();
    // Named, not a temporary of the co_await expression (see async.hpp).
    auto step = [held] {};
    co_await platform::async::onMain(main, std::move(step));
}

// Catches a shutdown, or the destruction of the dispatcher, from inside an item that the
// application's pump runs (a button that closes the map) freeing the queue while the pump is
// still running it (ASan reports the use after free). What is still queued, a coroutine's hop
// among it, goes once the pump returns; the pool outlives the main queue's work, since
// destroying the hop hands the coroutine's unwinding to the pool (LeakSanitizer checks).
TEST(Dispatcher, ShutsDownFromInsideAPumpedItem) {
    for (const bool destroy : {false, true}) {
        for (const Pumping& how : kEveryPumping) {
            SCOPED_TRACE(std::string(destroy ? "destroyed" : "shut down") + " inside " + how.name);
            auto token = std::make_shared<int>(0);
            const std::weak_ptr<int> watch = token;
            auto dispatcher = std::make_shared<platform::Dispatcher>(1);
            auto& main = dispatcher->main();
            auto closer = [&dispatcher, destroy] {
                if (destroy) {
                    dispatcher.reset();  // the application's last reference
                } else {
                    dispatcher->shutdown();
                }
            };
            std::promise<void> posted;
            platform::async::detach(dispatcher->background(),
                                    postCloserThenHop(main, closer, posted, std::move(token)));
            ASSERT_EQ(posted.get_future().wait_for(10s), std::future_status::ready);
            auto waiter = main.submit([] { return 1; });

            EXPECT_NO_THROW(how.run(main));
            EXPECT_TRUE(watch.expired()) << "queued work outlived the pump";
            ASSERT_EQ(waiter.wait_for(0s), std::future_status::ready);
            EXPECT_THROW(waiter.get(), platform::MainQueueClosed);
            if (destroy) {
                EXPECT_FALSE(platform::isMainThread());
                EXPECT_NO_THROW(platform::Dispatcher{1}) << "the main thread was not released";
            } else {
                EXPECT_EQ(main.pump(), 0u);
            }
        }
    }
}

// Work that never ran still holds what it captured; shutting down must release it.
TEST(Dispatcher, ShutdownReleasesWorkThatNeverRan) {
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    {
        platform::Dispatcher dispatcher(1);
        dispatcher.main().post([token] {});
        token.reset();
        dispatcher.shutdown();
        EXPECT_TRUE(watch.expired());
    }
}

// Whoever waits for an item posted after shutdown must learn that it will never run: the
// item is destroyed at once, from any thread, and nothing is left to pump.
TEST(Dispatcher, WorkPostedAfterShutdownIsDestroyedUnrun) {
    platform::Dispatcher dispatcher(1);
    dispatcher.shutdown();
    EXPECT_TRUE(dispatcher.main().closed());
    for (const bool fromMain : {true, false}) {
        auto promise = std::make_shared<std::promise<void>>();
        auto result = promise->get_future();
        auto post = [&dispatcher, promise = std::move(promise)]() mutable {
            dispatcher.main().post([promise = std::move(promise)] { promise->set_value(); });
        };
        if (fromMain) {
            post();
        } else {
            std::async(std::launch::async, std::move(post)).get();
        }
        ASSERT_EQ(result.wait_for(0s), std::future_status::ready) << (fromMain ? "main" : "other thread");
        EXPECT_THROW(result.get(), std::future_error);
        EXPECT_EQ(dispatcher.main().pump(), 0u);
    }
}

// A caller blocked in sync() must wake when its work can never run, not wait for ever; and
// posts racing the queue's closing must neither crash nor race (ThreadSanitizer checks).
TEST(Dispatcher, ClosingTheMainQueueEndsWaitingCallersAndRacingPosts) {
    platform::Dispatcher dispatcher(1);
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread poster([&] {
        while (!stop.load()) {
            dispatcher.main().post([] {});
            ++posted;
        }
    });
    ASSERT_TRUE(dispatcher.main().pumpUntil([&] { return posted.load() > 100; }, 10s));
    dispatcher.shutdown();
    stop = true;
    poster.join();
    EXPECT_EQ(dispatcher.main().pump(), 0u);

    auto waiter = std::async(std::launch::async, [&] { return dispatcher.main().sync([] { return 1; }); });
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready) << "sync() never returned";
    EXPECT_THROW(waiter.get(), platform::MainQueueClosed);
}

// Work queued on the pool when it is discarded must not keep a group's awaiting coroutine
// alive: the children, the group and the awaiting frame all go (LeakSanitizer checks).
TEST(Dispatcher, ShutdownReleasesAGroupWhoseChildrenNeverRan) {
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    {
        platform::Dispatcher dispatcher(1);
        auto parent = [](platform::Dispatcher& d, std::shared_ptr<int> held) -> platform::async::Task<void> {
            std::vector<platform::async::Task<void>> tasks;
            for (int i = 0; i < 4; ++i) tasks.push_back(platform::async::onMain(d.main(), [held] { return; }));
            co_await platform::async::whenAll(d.background(), std::move(tasks));
        };
        platform::async::detach(dispatcher.background(), parent(dispatcher, std::move(token)));
        // The children wait on the main queue, which is never pumped.
        dispatcher.shutdown();
        EXPECT_TRUE(watch.expired());
    }
}

// A child that throws must reach the awaiting coroutine once every child has ended.
TEST(Dispatcher, GroupRethrowsTheFailureOfAChild) {
    platform::Dispatcher dispatcher(2);
    std::atomic<int> ran{0};
    std::promise<std::string> caught;
    auto future = caught.get_future();
    auto parent = [&]() -> platform::async::Task<void> {
        std::vector<platform::async::Task<void>> tasks;
        for (int i = 0; i < 5; ++i) {
            tasks.push_back([](int n, std::atomic<int>& count) -> platform::async::Task<void> {
                ++count;
                if (n == 2) throw std::runtime_error("child 2 failed");
                co_return;
            }(i, ran));
        }
        try {
            co_await platform::async::whenAll(dispatcher.background(), std::move(tasks));
            caught.set_value("nothing");
        } catch (const std::exception& e) {
            caught.set_value(e.what());
        }
    };
    platform::async::detach(dispatcher.background(), parent());
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get(), "child 2 failed");
    EXPECT_EQ(ran.load(), 5);
}

}  // namespace
