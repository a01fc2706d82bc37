#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dispatch/background_pool.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/dispatch/serial_queue.hpp"

namespace {

using namespace std::chrono_literals;

// Holds the work that passes it until the test opens it, and counts what is held.
class Gate {
  public:
    void pass() {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --held_;
    }
    // Waits until `n` pieces of work are held at once; false on a timeout.
    bool waitForHeld(int n, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return held_ >= n; });
    }
    int held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool open_ = false;
};

// Opens the gate when the test leaves its scope, a failed assertion included, so that the
// dispatcher it outlives is never left joining held threads.
struct OpenAtExit {
    Gate& gate;
    ~OpenAtExit() { gate.open(); }
};

struct BlockingCase {
    std::string name;
    unsigned poolThreads;
    int blockingThreads;  // how much blocking work runs at once
};

void PrintTo(const BlockingCase& c, std::ostream* os) { *os << c.name; }

class BlockingWork : public ::testing::TestWithParam<BlockingCase> {};

// Blocking work that took the pool's own threads would hold up everything else posted there
// (render passes, route work on serial queues) for as long as it blocks: on a one-thread pool,
// all of it. With every blocking thread held, the pool's other work must still run, and more
// blocking work waits its turn.
TEST_P(BlockingWork, RunsOnThreadsOfItsOwn) {
    const auto& c = GetParam();
    // Outlive the dispatcher: work that failed to run in time may still run as it shuts down.
    Gate gate;
    std::promise<void> posted;
    std::promise<void> serial;
    std::atomic<int> done{0};
    platform::Dispatcher dispatcher(c.poolThreads);
    const OpenAtExit openAtExit{gate};
    auto& pool = dispatcher.background();
    EXPECT_EQ(pool.blockingLimit(), static_cast<unsigned>(c.blockingThreads));

    constexpr int kWaiting = 3;
    for (int i = 0; i < c.blockingThreads + kWaiting; ++i) {
        pool.postBlocking([&] {
            gate.pass();
            ++done;
        });
    }
    ASSERT_TRUE(gate.waitForHeld(c.blockingThreads)) << "blocking work did not run side by side";

    pool.post([&] { posted.set_value(); });
    EXPECT_EQ(posted.get_future().wait_for(10s), std::future_status::ready)
        << "work posted to the pool waited for blocking work";
    platform::SerialQueue queue(dispatcher.link(), "test.serial");
    queue.post([&] { serial.set_value(); });
    EXPECT_EQ(serial.get_future().wait_for(10s), std::future_status::ready)
        << "a serial queue waited for blocking work";
    EXPECT_EQ(gate.held(), c.blockingThreads) << "more blocking work ran at once than there are blocking threads";
    EXPECT_EQ(done.load(), 0);

    gate.open();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (done.load() < c.blockingThreads + kWaiting && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(done.load(), c.blockingThreads + kWaiting) << "blocking work that waited for a thread never ran";
}

INSTANTIATE_TEST_SUITE_P(BackgroundPool, BlockingWork,
                         ::testing::Values(BlockingCase{"OneThread", 1, 1}, BlockingCase{"TwoThreads", 2, 1},
                                           BlockingCase{"ThreeThreads", 3, 1}, BlockingCase{"FourThreads", 4, 2},
                                           BlockingCase{"EightThreads", 8, 4}),
                         [](const auto& info) { return info.param.name; });

// Shutting down must not run the blocking work still waiting for a thread: it waits only for
// the work under way, and destroys the rest unrun with what it holds.
TEST(BackgroundPool, ShutdownWaitsOnlyForBlockingWorkUnderWay) {
    Gate gate;
    std::atomic<int> ran{0};
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    constexpr int kRunning = 4;  // the blocking threads of an eight-thread pool
    {
        platform::Dispatcher dispatcher(8);
        const OpenAtExit openAtExit{gate};
        auto& pool = dispatcher.background();
        for (int i = 0; i < kRunning; ++i) {
            pool.postBlocking([&] {
                gate.pass();
                ++ran;
            });
        }
        ASSERT_TRUE(gate.waitForHeld(kRunning));
        for (int i = 0; i < 20; ++i) pool.postBlocking([&ran, token] { ++ran; });
        token.reset();
        // The held work is let go only once the shutdown has begun, so that anything still
        // waiting could only run if the shutdown ran it.
        std::thread opener([&] {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!pool.stopped() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
            gate.open();
        });
        dispatcher.shutdown();
        opener.join();
        EXPECT_EQ(ran.load(), kRunning);
        EXPECT_TRUE(watch.expired()) << "work destroyed unrun still holds what it captured";
    }
    EXPECT_EQ(ran.load(), kRunning);
}

// A serial queue runs its items one after another inside one piece of pool work; a shutdown
// that waited for that work ran the whole queue first. It waits for the item under way only,
// and the rest is destroyed unrun with what it holds.
TEST(SerialQueue, ShutdownWaitsOnlyForTheItemUnderWay) {
    std::atomic<int> ran{0};
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    std::promise<void> entered;
    {
        platform::Dispatcher dispatcher(2);
        auto& pool = dispatcher.background();
        platform::SerialQueue queue(dispatcher.link(), "test.serial");
        queue.post([&] {
            entered.set_value();
            // Ends once the shutdown has begun, so that a later item could only run as its doing.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!pool.stopped() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
            ++ran;
        });
        ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
        for (int i = 0; i < 20; ++i) queue.post([&ran, token] { ++ran; });
        token.reset();
        dispatcher.shutdown();
        EXPECT_EQ(ran.load(), 1);
        EXPECT_TRUE(watch.expired()) << "items destroyed unrun still hold what they captured";
    }
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
