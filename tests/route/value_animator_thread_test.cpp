// The value animator on its real frame thread: what only a thread shows (its name, its end and
// restart, the race between an ending loop and a new animator, delivery through the main
// queue, process exit). Waits are bounded and generous; nothing here asserts a duration.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/dispatch/dispatcher.hpp"
#include "route/value_animator.hpp"
#include "tests/route/animator_fixture.hpp"

namespace {

using hvgm::ValueAnimatable;
using hvgm::ValueAnimator;
using namespace std::chrono_literals;

constexpr auto kBound = 20s;

bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class FrameThread : public ::testing::Test {
  protected:
    FrameThread() { ValueAnimator::setFrameRate(500); }
    ~FrameThread() override {
        ValueAnimator::disposeAll();
        ValueAnimator::setDebug(false);
        eventually([] { return !ValueAnimator::isFrameThreadRunning(); });
    }

    // An animator that finishes at its first step, reporting its end on the frame thread.
    static std::future<std::string> finishedOnFrameThread() {
        auto ended = std::make_shared<std::promise<std::string>>();
        auto future = ended->get_future();
        auto a = ValueAnimator::animate({"val"}, {0}, {1}, 1.0, {}, {}, std::nullopt, [ended] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            ended->set_value(name);
        });
        a->setCallbackOnMainThread(false);
        a->finish();
        return future;
    }
};

// Catches a frame loop that never starts, runs under another name, keeps running on an empty
// registry, or does not come back for the next animator.
TEST_F(FrameThread, RunsWhileAnimatorsAreRegisteredAndRestarts) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto ended = finishedOnFrameThread();
        ASSERT_EQ(ended.wait_for(kBound), std::future_status::ready);
        EXPECT_EQ(ended.get(), "renderer");
        EXPECT_TRUE(eventually([] { return !ValueAnimator::isFrameThreadRunning(); }));
    }
    auto paused = ValueAnimator::animate("val", 0, 1, 1.0);
    EXPECT_TRUE(ValueAnimator::isFrameThreadRunning());
    // Frames go on over the paused animator: two more animators are stepped one after the other.
    for (int more = 0; more < 2; ++more) {
        auto ended = finishedOnFrameThread();
        ASSERT_EQ(ended.wait_for(kBound), std::future_status::ready);
    }
    EXPECT_TRUE(ValueAnimator::isFrameThreadRunning());
    EXPECT_EQ(ValueAnimator::count(), 1u);
    ValueAnimator::disposeAll();
    EXPECT_TRUE(eventually([] { return !ValueAnimator::isFrameThreadRunning(); }));
}

// Catches an animator registered just as the loop decides to end and then never stepped: every
// round adds its animator while the previous round's loop is ending, from two threads at once.
TEST_F(FrameThread, AnAnimatorAddedWhileTheLoopEndsIsStepped) {
    ValueAnimator::setFrameRate(10000);
    auto rounds = [] {
        for (int round = 0; round < 150; ++round) {
            auto ended = finishedOnFrameThread();
            if (ended.wait_for(kBound) != std::future_status::ready) return round;
        }
        return -1;
    };
    auto other = std::async(std::launch::async, rounds);
    EXPECT_EQ(rounds(), -1) << "the round that was never stepped";
    EXPECT_EQ(other.get(), -1) << "the round that was never stepped";
}

// Catches callbacks on the frame thread run under the registry's lock: each call here would
// deadlock the loop, which the bounded wait turns into a failure.
TEST_F(FrameThread, CallbacksMayDriveAnimatorsFromTheFrameThread) {
    auto done = std::make_shared<std::promise<void>>();
    auto second = ValueAnimator::animate("second", 0, 1, 10.0);
    auto first = ValueAnimator::animate(
        {"first"}, {0}, {1}, 0.0, {},
        [second](const std::string&, ValueAnimatable) {
            auto third = ValueAnimator::animate("third", 0, 1, 1.0);
            third->dispose();
            second->finish();
            ValueAnimator::finishAll();
        },
        std::nullopt, [done] { done->set_value(); });
    first->setCallbackOnMainThread(false);
    first->resume();
    ASSERT_EQ(done->get_future().wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(eventually([] { return ValueAnimator::count() == 0; }));
}

// Catches an exception from a frame-thread callback that leaves the frame loop, which ends the
// process (std::terminate), and a loop that stops stepping the other animators after it.
TEST_F(FrameThread, AThrowingCallbackIsDisposedAndTheLoopGoesOn) {
    route_testing::RouteLog log;
    auto thrower = ValueAnimator::animate("bad", 0, 1, 10.0, [](const std::string&, ValueAnimatable) {
        throw std::runtime_error("boom from the application");
    });
    thrower->setCallbackOnMainThread(false);
    thrower->resume();
    ASSERT_TRUE(eventually([&] { return thrower->isDisposed(); }));
    auto ended = finishedOnFrameThread();
    ASSERT_EQ(ended.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(eventually([] { return ValueAnimator::count() == 0; }));
    EXPECT_EQ(log.lines().size(), 1u);
}

// Catches values meant for the main queue delivered on the frame thread, or lost.
TEST_F(FrameThread, DeliversThroughTheBoundMainQueue) {
    platform::Dispatcher dispatcher(1);
    auto& main = dispatcher.main();
    ValueAnimator::setMainQueue(dispatcher.link());
    bool onMain = true, ended = false;
    double last = -1;
    auto a = ValueAnimator::animate(
        {"val"}, {0}, {1}, 0.05, {},
        [&](const std::string&, ValueAnimatable v) {
            onMain = onMain && platform::isMainThread();
            last = v.value;
        },
        std::nullopt, [&] { ended = true; });
    a->resume();
    EXPECT_TRUE(main.pumpUntil([&] { return ended; }, kBound));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(last, 1.0);
    ValueAnimator::setMainQueue({});
}

// Catches a binding that outlives the application's dispatcher: deliveries after it is gone
// must be dropped, not posted to a freed queue (AddressSanitizer checks).
TEST_F(FrameThread, DropsDeliveriesOnceTheBoundDispatcherIsGone) {
    {
        platform::Dispatcher dispatcher(1);
        ValueAnimator::setMainQueue(dispatcher.link());
    }
    auto a = ValueAnimator::animate(
        {"val"}, {0}, {1}, 0.05, {}, [](const std::string&, ValueAnimatable) {}, std::nullopt, [] {});
    a->resume();
    EXPECT_TRUE(eventually([] { return ValueAnimator::count() == 0; }));
    ValueAnimator::setMainQueue({});
}

// Catches a trace line that differs from its set form or is printed twice, and any output with
// the trace off.
TEST_F(FrameThread, PrintsTraceLinesOnlyWithDebugOn) {
    ::testing::internal::CaptureStdout();
    auto quiet = finishedOnFrameThread();
    ASSERT_EQ(quiet.wait_for(kBound), std::future_status::ready);
    ASSERT_TRUE(eventually([] { return !ValueAnimator::isFrameThreadRunning(); }));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    ValueAnimator::setDebug(true);
    ::testing::internal::CaptureStdout();
    auto done = std::make_shared<std::promise<void>>();
    auto a =
        ValueAnimator::animate({"val", "we\"ird"}, {0, 0}, {1, 1}, 0.0, {}, {},
                               ValueAnimator::OptionBuilder().setRepeatCount(2).build(), [done] { done->set_value(); });
    a->setCallbackOnMainThread(false);
    a->resume();
    ASSERT_EQ(done->get_future().wait_for(kBound), std::future_status::ready);
    ASSERT_TRUE(eventually([] { return !ValueAnimator::isFrameThreadRunning(); }));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ValueAnimator -----------: aniList added id: " + std::to_string(a->hashValue()) +
                  "\n"
                  "ValueAnimator- [\"val\", \"we\\\"ird\"]-- counted: 1\n"
                  "ValueAnimator- [\"val\", \"we\\\"ird\"]-- counted: 2\n"
                  "ValueAnimator nothing to animate\n");
}

// Catches a process that crashes or hangs at exit with animators still registered: running ones
// with frame-thread callbacks, paused ones, and one whose callback never returns.
TEST(FrameThreadExit, ExitWithRegisteredAnimatorsEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ValueAnimator::setFrameRate(500);
            for (int k = 0; k < 20; ++k) {
                auto a = ValueAnimator::animate("val", 0, 1, 1e9, [](const std::string&, ValueAnimatable) {});
                a->setCallbackOnMainThread(k % 2 == 0);
                if (k % 3 != 0) a->resume();
            }
            // Never destroyed: a condition variable destroyed at exit would wait for its waiter.
            auto* never = new std::mutex;
            auto* stuck = new std::condition_variable;
            auto* reached = new std::promise<void>;
            auto blocker = ValueAnimator::animate("stuck", 0, 1, 1e9,
                                                  [never, stuck, reached](const std::string&, ValueAnimatable) {
                                                      reached->set_value();
                                                      std::unique_lock lock(*never);
                                                      stuck->wait(lock, [] { return false; });
                                                  });
            blocker->setCallbackOnMainThread(false);
            blocker->resume();
            if (reached->get_future().wait_for(kBound) != std::future_status::ready) std::exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Catches a frame interval that follows the frame rate before it is written, and a rate of 0
// that stalls the loop. Runs in a fresh process so that no other test has set the rate.
TEST(FrameThreadExit, FrameIntervalChangesOnlyWhenTheRateIsWritten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = ValueAnimator::frameRate() == 40 && ValueAnimator::frameInterval() == 0.02;
            ValueAnimator::setFrameRate(40);
            ok = ok && ValueAnimator::frameInterval() == 0.025;
            ValueAnimator::setFrameRate(0);
            ok = ok && ValueAnimator::frameRate() == 0 && ValueAnimator::frameInterval() == 0.025;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
