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
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/dispatch/dispatcher.hpp"
#include "route/value_animator.hpp"
#include "tests/route/animator_fixture.hpp"

namespace {

using hvgm::ValueAnimatable;
using hvgm::ValueAnimator;
using route_testing::Signal;
using route_testing::Watchdog;
using namespace std::chrono_literals;

constexpr auto kBound = 20s;
// How long a callback under way holds on after it has seen its animator stopped: a stop that
// returns without waiting for the callback shows in this window.
constexpr auto kWindow = 100ms;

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

enum class Place { frameThread, mainQueue };
enum class Stop { dispose, disposeAll };

struct StopCase {
    const char* name;
    Place place;  // where the animator's callbacks run
    Stop stop;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

const auto kStopCases = ::testing::Values(StopCase{"frame_thread_dispose", Place::frameThread, Stop::dispose},
                                          StopCase{"frame_thread_dispose_all", Place::frameThread, Stop::disposeAll},
                                          StopCase{"main_queue_dispose", Place::mainQueue, Stop::dispose},
                                          StopCase{"main_queue_dispose_all", Place::mainQueue, Stop::disposeAll});

void stop(Stop how, ValueAnimator& animator) {
    if (how == Stop::dispose) {
        animator.dispose();
    } else {
        ValueAnimator::disposeAll();
    }
}

bool stopped(Stop how, const ValueAnimator& animator) {
    return how == Stop::dispose ? animator.isDisposed() : !ValueAnimator::hasAnimation("x");
}

// The frame thread, and a main queue made on the test's thread.
class FrameThreadAndMainQueue : public FrameThread {
  protected:
    FrameThreadAndMainQueue() { ValueAnimator::setMainQueue(dispatcher.link()); }
    ~FrameThreadAndMainQueue() override { ValueAnimator::setMainQueue({}); }

    platform::Dispatcher dispatcher{1};
    platform::MainQueue& main = dispatcher.main();
};

class StopDuringDelivery : public FrameThreadAndMainQueue, public ::testing::WithParamInterface<StopCase> {
  protected:
    // An animator of three properties whose callbacks run where the case says.
    std::shared_ptr<ValueAnimator> start(ValueAnimator::ChangeCallback callback) {
        auto a = ValueAnimator::animate({"x", "y", "z"}, {0, 0, 0}, {1, 1, 1}, 1e9, {}, std::move(callback));
        a->setCallbackOnMainThread(GetParam().place == Place::mainQueue);
        return a;
    }
};

// Catches a dispose() or disposeAll() that returns while a callback of the animator is still
// running on another thread: an application that frees what its callback uses as soon as the
// stop returns then crashes. The callback holds on until it sees the stop and then through a
// window in which an early return would show; meanwhile it uses the registry, whose lock a
// stop must not hold while it waits.
TEST_P(StopDuringDelivery, ReturnsOnlyOnceTheCallbackUnderWayHasEnded) {
    const auto& c = GetParam();
    const Watchdog watchdog(kBound, c.name);
    Signal entered, stopReturned, callbackEnded;
    std::atomic<int> calls{0};
    std::atomic<ValueAnimator*> self{nullptr};
    auto a = start([&](const std::string&, ValueAnimatable) {
        if (calls++ > 0) return;
        entered.raise();
        eventually([&] { return stopped(c.stop, *self.load()); });
        stopReturned.wait(kWindow);
        ValueAnimator::count();
        callbackEnded.raise();
    });
    self = a.get();
    bool endedAtReturn = false;
    auto stopFromAnotherThread = [&] {
        if (!entered.wait(kBound)) return;
        stop(c.stop, *a);
        endedAtReturn = callbackEnded.raised();
        stopReturned.raise();
    };
    a->resume();
    if (c.place == Place::frameThread) {
        stopFromAnotherThread();
    } else {
        auto stopper = std::async(std::launch::async, stopFromAnotherThread);
        EXPECT_TRUE(main.pumpUntil([&] { return stopReturned.raised(); }, kBound));
        ASSERT_EQ(stopper.wait_for(kBound), std::future_status::ready);
    }
    ASSERT_TRUE(entered.raised());
    EXPECT_TRUE(endedAtReturn) << "the stop returned while the callback was still running";
    // The callback uses this test's locals until it ends, however early the stop returned.
    ASSERT_TRUE(callbackEnded.wait(kBound));
    EXPECT_TRUE(eventually([] { return ValueAnimator::count() == 0; }));
    main.pump();
    EXPECT_EQ(calls.load(), 1);
}

// Catches a stop called from the animator's own callback that waits for that very callback
// (a deadlock, ended by the watchdog), and one after which the frame's or the queued item's
// other values still arrive.
TEST_P(StopDuringDelivery, FromItsOwnCallbackReturnsAtOnce) {
    const auto& c = GetParam();
    const Watchdog watchdog(kBound, c.name);
    Signal returned;
    std::atomic<int> calls{0};
    std::atomic<ValueAnimator*> self{nullptr};
    auto a = start([&](const std::string&, ValueAnimatable) {
        if (calls++ > 0) return;
        stop(c.stop, *self.load());
        returned.raise();
    });
    self = a.get();
    a->resume();
    if (c.place == Place::mainQueue) {
        EXPECT_TRUE(main.pumpUntil([&] { return returned.raised(); }, kBound));
    }
    EXPECT_TRUE(returned.wait(kBound));
    EXPECT_TRUE(eventually([] { return ValueAnimator::count() == 0; }));
    main.pump();
    EXPECT_EQ(calls.load(), 1);
}

// Catches a stop and a delivery that miss each other: a callback that starts just as the stop
// returns, which no single blocking callback can show. Each trial stops the animator at some
// moment of its steady stream of callbacks; any callback that begins after the stop returned
// is a failure.
TEST_P(StopDuringDelivery, NoCallbackBeginsAfterTheStopReturns) {
    const auto& c = GetParam();
    const Watchdog watchdog(kBound, c.name);
    ValueAnimator::setFrameRate(5000);
    int late = 0;
    for (int trial = 0; trial < 100; ++trial) {
        std::atomic<int> calls{0};
        std::atomic<bool> returned{false};
        std::atomic<bool> lateCall{false};
        auto a = start([&](const std::string&, ValueAnimatable) {
            if (returned.load()) lateCall = true;
            ++calls;
        });
        auto stopOnceRunning = [&] {
            if (!eventually([&] { return calls.load() > trial % 3; })) return;
            stop(c.stop, *a);
            returned = true;
        };
        a->resume();
        if (c.place == Place::frameThread) {
            stopOnceRunning();
        } else {
            auto stopper = std::async(std::launch::async, stopOnceRunning);
            EXPECT_TRUE(eventually([&] {
                main.pump();
                return returned.load();
            }));
            ASSERT_EQ(stopper.wait_for(kBound), std::future_status::ready);
        }
        ASSERT_TRUE(returned.load());
        ASSERT_TRUE(eventually([] { return ValueAnimator::count() == 0; }));
        main.pump();
        late += lateCall.load();
    }
    EXPECT_EQ(late, 0) << "trials with a callback after the stop returned";
}

INSTANTIATE_TEST_SUITE_P(Stops, StopDuringDelivery, kStopCases,
                         [](const auto& info) { return std::string(info.param.name); });

struct CrossCase {
    const char* name;
    Stop fromFrameThread;  // what the frame-thread animator's callback does to the other
    Stop fromMainQueue;    // what the main-queue animator's callback does to the other
};

using CrossStops = FrameThreadAndMainQueue;

// Catches two callbacks, one on the frame thread and one on the main thread, that each stop
// the other's animator while both run: each stop would wait for the other callback, which
// waits in its own stop (a deadlock, ended by the watchdog).
TEST_F(CrossStops, TwoCallbacksStoppingEachOtherBothReturn) {
    for (const CrossCase& c : {CrossCase{"dispose_both", Stop::dispose, Stop::dispose},
                               CrossCase{"dispose_all_from_frame", Stop::disposeAll, Stop::dispose},
                               CrossCase{"dispose_all_from_main", Stop::dispose, Stop::disposeAll},
                               CrossCase{"dispose_all_from_both", Stop::disposeAll, Stop::disposeAll}}) {
        SCOPED_TRACE(c.name);
        const Watchdog watchdog(kBound, c.name);
        Signal inFrame, inMain, doneFrame, doneMain;
        std::shared_ptr<ValueAnimator> onFrame, onMain;
        // Each callback stops the other animator only once both are under way. The frame
        // thread's animator starts from inside the main thread's callback: a frame-thread
        // callback that waited first would hold up the frame that queues the other's value.
        auto meet = [](Signal& mine, const Signal& other, Stop how, const std::shared_ptr<ValueAnimator>& target,
                       Signal& done, const std::function<void()>& then) {
            if (mine.raised()) return;
            mine.raise();
            then();
            other.wait(kBound);
            stop(how, *target);
            done.raise();
        };
        onFrame = ValueAnimator::animate("frame", 0, 1, 1e9, [&](const std::string&, ValueAnimatable) {
            meet(inFrame, inMain, c.fromFrameThread, onMain, doneFrame, [] {});
        });
        onMain = ValueAnimator::animate("main", 0, 1, 1e9, [&](const std::string&, ValueAnimatable) {
            meet(inMain, inFrame, c.fromMainQueue, onFrame, doneMain, [&] { onFrame->resume(); });
        });
        onFrame->setCallbackOnMainThread(false);
        onMain->resume();
        EXPECT_TRUE(main.pumpUntil([&] { return doneFrame.raised() && doneMain.raised(); }, kBound));
        EXPECT_TRUE(eventually([] { return ValueAnimator::count() == 0; }));
        main.pump();
    }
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
