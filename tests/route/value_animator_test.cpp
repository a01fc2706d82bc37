#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "route/value_animator.hpp"
#include "tests/route/animator_fixture.hpp"

namespace {

using hvgm::EaseLinear;
using hvgm::EaseSine;
using hvgm::ValueAnimatable;
using hvgm::ValueAnimator;
using route_testing::Delivered;
using route_testing::ManualFrames;
using route_testing::RouteLog;
using Option = ValueAnimator::OptionBuilder;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using AnimatorClock = ManualFrames;

// Catches an animator that starts running on its own, or whose clock counts the paused time
// (the time before the first resume() included).
TEST_F(AnimatorClock, StandsStillUntilResumedAndWhilePaused) {
    Delivered out;
    auto a = line(out);
    EXPECT_FALSE(a->isAnimating());
    frameAt(105.0);
    frameAt(110.0);
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(ValueAnimator::count(), 1u);

    a->resume();
    frameAt(110.25);
    EXPECT_EQ(out.take(), "val=0.25");
    EXPECT_EQ(a->covered(), 0.25);
    a->pause();
    frameAt(120.0);
    frameAt(130.0);
    a->resume();
    frameAt(130.5);
    EXPECT_EQ(out.take(), "val=0.75");
}

// Catches a delay that counts while paused, that also advances the values on the frame that
// uses it up, or that measures the first leg from resume() instead of from that frame.
TEST_F(AnimatorClock, CountsTheDelayOnlyWhileRunning) {
    Delivered out;
    auto a = line(out, Option().setDelay(0.5).build());
    a->resume();
    frameAt(100.25);
    EXPECT_EQ(a->delay(), 0.25);
    a->pause();
    frameAt(150.0);
    EXPECT_EQ(a->delay(), 0.25);
    a->resume();
    frameAt(150.25);  // the delay is used up here; nothing moves
    EXPECT_EQ(a->delay(), 0.0);
    EXPECT_EQ(out.take(), "");
    frameAt(150.5);
    EXPECT_EQ(out.take(), "val=0.25");
}

// Catches a missing default curve or a different one: without a curve the values follow
// EaseSine.easeInOut, halfway at half the duration.
TEST_F(AnimatorClock, FollowsTheSineCurveByDefault) {
    Delivered out;
    auto a = ValueAnimator::animate("x", 2.0, 6.0, 2.0, out.change());
    a->setCallbackOnMainThread(false);
    a->resume();
    frameAt(100.5);
    frameAt(101.0);
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_EQ(std::stod(out.events[0].substr(2)), EaseSine::easeInOut()(0.5, 2.0, 4.0, 2.0));
    EXPECT_NEAR(std::stod(out.events[1].substr(2)), 4.0, 1e-12);
    EXPECT_EQ(a->easing()(0.5, 2.0, 4.0, 2.0), EaseSine::easeInOut()(0.5, 2.0, 4.0, 2.0));
}

// Catches a zero-length leg that delivers a value computed from 0/0 before finishing.
TEST_F(AnimatorClock, ZeroDurationFinishesAtTheFirstRunningFrame) {
    Delivered out;
    auto a = line(out, Option().setDelay(0.25).build(), 0.0);
    a->resume();
    frameAt(100.25);
    EXPECT_EQ(out.take(), "");
    frameAt(100.25);
    EXPECT_EQ(out.take(), "val=1 end");
    EXPECT_TRUE(a->isFinished());
    EXPECT_EQ(ValueAnimator::count(), 0u);
}

struct LegsCase {
    const char* name;
    bool yoyo;
    std::int64_t repeat;
    bool infinite;
    int legs;  // legs run, each as a frame a quarter in and a frame at its end
    std::int64_t repeatCountRead;
    const char* delivered;
    bool stillRegistered;
};
void PrintTo(const LegsCase& c, std::ostream* os) {
    *os << c.name << " (yoyo " << c.yoyo << ", repeat " << c.repeat << ", infinite " << c.infinite << ")";
}

class AnimatorLegs : public ManualFrames, public ::testing::WithParamInterface<LegsCase> {};

// Catches miscounted passes and legs, a turn that delivers the wrong end, a restart that
// delivers the end instead of the start, a finish that is skipped or repeated, and an endless
// animation that ends by itself. A frame a quarter into a leg shows its direction (0.25 forth,
// 0.75 back).
TEST_P(AnimatorLegs, RunTheirPassesAndLegs) {
    const auto& c = GetParam();
    Delivered out;
    auto a = line(out, Option().setYoyo(c.yoyo).setRepeatCount(c.repeat).setRepeatInfinitely(c.infinite).build());
    EXPECT_EQ(a->repeatCount(), c.repeatCountRead);
    a->resume();
    double t = now();
    for (int leg = 0; leg < c.legs; ++leg) {
        frameAt(t += 0.25);
        frameAt(t += 0.75);
    }
    EXPECT_EQ(out.take(), c.delivered);
    EXPECT_EQ(ValueAnimator::count(), c.stillRegistered ? 1u : 0u);
    EXPECT_EQ(a->isFinished(), !c.stillRegistered);
}

INSTANTIATE_TEST_SUITE_P(
    RepeatAndYoyo, AnimatorLegs,
    ::testing::Values(LegsCase{"once", false, 0, false, 1, 0, "val=0.25 val=1 end", false},
                      LegsCase{"negative_repeat_runs_once", false, -3, false, 1, -3, "val=0.25 val=1 end", false},
                      LegsCase{"repeat_2_three_passes", false, 2, false, 3, 2,
                               "val=0.25 val=0 val=0.25 val=0 val=0.25 val=1 end", false},
                      LegsCase{"yoyo_repeat_1_three_legs", true, 1, false, 3, 2,
                               "val=0.25 val=1 val=0.75 val=0 val=0.25 val=1 end", false},
                      LegsCase{"yoyo_repeat_2_five_legs", true, 2, false, 5, 4,
                               "val=0.25 val=1 val=0.75 val=0 val=0.25 val=1 val=0.75 val=0 val=0.25 val=1 end", false},
                      LegsCase{"yoyo_repeat_0_never_ends", true, 0, false, 4, 0,
                               "val=0.25 val=1 val=0.75 val=0 val=0.25 val=1 val=0.75 val=0", true},
                      LegsCase{"infinite_restarts", false, 0, true, 3, 0,
                               "val=0.25 val=0 val=0.25 val=0 val=0.25 val=0", true},
                      LegsCase{"infinite_yoyo_with_repeats_keeps_turning", true, 1, true, 4, 2,
                               "val=0.25 val=1 val=0.75 val=0 val=0.25 val=1 val=0.75 val=0", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Catches `counted` moving on anything but a turn or a restart, and an infinite animation that
// cannot be finished from outside.
TEST_F(AnimatorClock, FinishEndsAnEndlessAnimationWithItsEndValues) {
    Delivered out;
    auto a = line(out, Option().setRepeatInfinitely(true).build());
    a->resume();
    frameAt(101.0);
    frameAt(102.0);
    EXPECT_EQ(a->counted(), 2);
    frameAt(102.5);
    a->finish();
    frameAt(102.75);
    EXPECT_EQ(out.take(), "val=0 val=0 val=0.5 val=1 end");
    EXPECT_EQ(a->counted(), 2);
}

enum class Stage { paused, inDelay, backLeg };
struct StopCase {
    const char* name;
    Stage stage;
    bool dispose;
    const char* delivered;  // at the frame after finish() or dispose()
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class AnimatorStop : public ManualFrames, public ::testing::WithParamInterface<StopCase> {};

// Catches a finish that waits for the animator to run, one that delivers the start values or
// the values of the first leg instead of the end of the current one, and a dispose that still
// delivers anything (the end callback included).
TEST_P(AnimatorStop, FinishesOrDisposesAtTheNextFrame) {
    const auto& c = GetParam();
    Delivered out;
    auto a = line(out, c.stage == Stage::inDelay ? Option().setDelay(5).build()
                                                 : Option().setYoyo(true).setRepeatCount(1).build());
    double t = now();
    if (c.stage != Stage::paused) a->resume();
    frameAt(t += 1.0);
    frameAt(t += 0.25);
    out.take();
    c.dispose ? a->dispose() : a->finish();
    EXPECT_TRUE(ValueAnimator::hasAnimation("val"));
    frameAt(t += 0.25);
    EXPECT_EQ(out.take(), c.delivered);
    EXPECT_FALSE(ValueAnimator::hasAnimation("val"));
    EXPECT_FALSE(a->isAnimating());
    EXPECT_EQ(a->isFinished(), !c.dispose);
    frameAt(t += 5);
    EXPECT_EQ(out.take(), "");
}

INSTANTIATE_TEST_SUITE_P(Stages, AnimatorStop,
                         ::testing::Values(StopCase{"finish_paused", Stage::paused, false, "val=1 end"},
                                           StopCase{"finish_in_delay", Stage::inDelay, false, "val=1 end"},
                                           StopCase{"finish_in_back_leg", Stage::backLeg, false, "val=0 end"},
                                           StopCase{"dispose_paused", Stage::paused, true, ""},
                                           StopCase{"dispose_in_delay", Stage::inDelay, true, ""},
                                           StopCase{"dispose_in_back_leg", Stage::backLeg, true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Thrower { changeCallback, endCallback, easingCurve };
struct ThrowCase {
    const char* name;
    Thrower thrower;
    bool standardException;  // else an int is thrown
    bool callbackOnMainThread;
};
void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class AnimatorThrows : public ManualFrames, public ::testing::WithParamInterface<ThrowCase> {};

// Catches an exception from a stepping-thread callback or an easing curve that leaves the frame
// (on the frame thread that is std::terminate), a frame that skips the animators after the one
// that threw, an animator that throws again at the next frame, and a failure nobody hears of.
TEST_P(AnimatorThrows, DisposesTheThrowerLogsItAndStepsTheOthers) {
    const auto& c = GetParam();
    RouteLog log;
    int calls = 0;
    const auto fail = [&calls, standard = c.standardException] {
        ++calls;
        if (standard) throw std::runtime_error("boom from the application");
        throw 42;
    };
    const auto count = [&calls](const std::string&, ValueAnimatable) { ++calls; };
    Delivered before, after;
    auto first = line(before);
    std::shared_ptr<ValueAnimator> thrower;
    switch (c.thrower) {
        case Thrower::changeCallback:
            thrower = ValueAnimator::animate("bad", 0, 1, 1.0, EaseLinear::easeNone(),
                                             [&](const std::string&, ValueAnimatable) { fail(); });
            break;
        case Thrower::endCallback:  // a leg of 0.25 s ends at the first frame
            thrower = ValueAnimator::animate({"bad"}, {0}, {1}, 0.25, EaseLinear::easeNone(), {}, std::nullopt, fail);
            break;
        case Thrower::easingCurve:
            thrower = ValueAnimator::animate(
                {"bad"}, {0}, {1}, 1.0,
                [&](double, double, double, double) -> double {
                    fail();
                    return 0.0;
                },
                count, std::nullopt, [&] { ++calls; });
            break;
    }
    thrower->setCallbackOnMainThread(c.callbackOnMainThread);
    auto last = line(after);
    for (const auto& a : {first, thrower, last}) a->resume();

    EXPECT_NO_THROW(frameAt(100.5));
    EXPECT_NO_THROW(frameAt(100.75));
    main.pump();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(thrower->isDisposed());
    EXPECT_FALSE(thrower->isAnimating());
    EXPECT_FALSE(ValueAnimator::hasAnimation("bad"));
    EXPECT_EQ(before.take(), "val=0.5 val=0.75");
    EXPECT_EQ(after.take(), "val=0.5 val=0.75");
    EXPECT_THAT(
        log.lines(),
        ElementsAre(AllOf(StartsWith("warning: "), HasSubstr("[\"bad\"]"),
                          HasSubstr(c.standardException ? "boom from the application" : "not a std::exception"))));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AnimatorThrows,
    ::testing::Values(ThrowCase{"change_callback", Thrower::changeCallback, true, false},
                      ThrowCase{"change_callback_throwing_an_int", Thrower::changeCallback, false, false},
                      ThrowCase{"end_callback", Thrower::endCallback, true, false},
                      // The curve runs on the stepping thread even when callbacks go to the main queue.
                      ThrowCase{"easing_curve_with_main_queue_callbacks", Thrower::easingCurve, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

using AnimatorRegistry = ManualFrames;

// Catches a disposeAll that waits for the next frame, that delivers ends, or that touches the
// animators' flags; and a dropped animator that is stepped again.
TEST_F(AnimatorRegistry, DisposeAllDropsEveryAnimatorSilently) {
    Delivered out;
    auto running = line(out);
    auto paused = line(out);
    running->resume();
    frameAt(100.5);
    out.take();
    ValueAnimator::disposeAll();
    EXPECT_EQ(ValueAnimator::count(), 0u);
    EXPECT_FALSE(ValueAnimator::hasAnimation("val"));
    EXPECT_FALSE(ValueAnimator::stepFrame());
    frameAt(105.0);
    EXPECT_EQ(out.take(), "");
    EXPECT_TRUE(running->isAnimating());
    EXPECT_FALSE(running->isDisposed());
    EXPECT_FALSE(paused->isFinished());
}

// Catches deliveries that go on after disposeAll called from a callback: to the animators the
// frame steps after that callback, and of values queued for the main queue and not yet run.
TEST_F(AnimatorRegistry, DisposeAllFromACallbackStopsDeliveriesUnderWay) {
    bool disposeNow = false;
    auto trigger =
        ValueAnimator::animate("trigger", 0, 1, 1.0, EaseLinear::easeNone(), [&](const std::string&, ValueAnimatable) {
            if (disposeNow) ValueAnimator::disposeAll();
        });
    trigger->setCallbackOnMainThread(false);
    Delivered onFrame, onMain;
    auto frameThread = line(onFrame);
    auto mainQueue = ValueAnimator::animate({"val"}, {0.0}, {1.0}, 1.0, EaseLinear::easeNone(), onMain.change(),
                                            std::nullopt, onMain.end());
    for (const auto& a : {trigger, frameThread, mainQueue}) a->resume();
    frameAt(100.25);
    EXPECT_EQ(onFrame.take(), "val=0.25");

    disposeNow = true;
    frameAt(100.5);
    main.pump();
    EXPECT_EQ(onFrame.take(), "");
    EXPECT_EQ(onMain.take(), "");
    EXPECT_EQ(ValueAnimator::count(), 0u);
}

// Catches values and an end queued for the main queue before dispose() that still arrive.
TEST_F(AnimatorRegistry, DisposeDropsWhatWaitsOnTheMainQueue) {
    Delivered out;
    auto a = ValueAnimator::animate({"val"}, {0.0}, {1.0}, 0.5, EaseLinear::easeNone(), out.change(), std::nullopt,
                                    out.end());
    a->resume();
    frameAt(100.25);
    frameAt(100.5);  // the final value and the end are queued
    a->dispose();
    main.pump();
    EXPECT_EQ(out.take(), "");
}

// Catches finishAll that finishes at once (off the frame) or skips paused animators.
TEST_F(AnimatorRegistry, FinishAllFinishesEachAtItsNextStep) {
    Delivered a, b;
    auto first = ValueAnimator::animate({"a"}, {0}, {2}, 1.0, {}, a.change(), std::nullopt, a.end());
    auto second = ValueAnimator::animate({"b"}, {0}, {3}, 1.0, {}, b.change(), std::nullopt, b.end());
    first->setCallbackOnMainThread(false);
    second->setCallbackOnMainThread(false);
    first->resume();
    ValueAnimator::finishAll();
    EXPECT_EQ(ValueAnimator::count(), 2u);
    EXPECT_EQ(a.take(), "");
    frameAt(100.5);
    EXPECT_EQ(a.take(), "a=2 end");
    EXPECT_EQ(b.take(), "b=3 end");
    EXPECT_EQ(ValueAnimator::count(), 0u);
}

// Catches names matched by prefix or lost with their animator's registration, and an animator
// built with shorter value lists than names that reads past them.
TEST_F(AnimatorRegistry, HasAnimationMatchesWholeNamesOfRegisteredAnimators) {
    Delivered out;
    auto a = ValueAnimator::animate({"alpha", "beta", "gamma"}, {0, 0}, {1, 1, 1}, 1.0, {}, out.change());
    EXPECT_EQ(a->props(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_TRUE(ValueAnimator::hasAnimation("beta"));
    EXPECT_FALSE(ValueAnimator::hasAnimation("gamma"));
    EXPECT_FALSE(ValueAnimator::hasAnimation("alph"));
    a->dispose();
    frameAt(101);
    EXPECT_FALSE(ValueAnimator::hasAnimation("alpha"));
}

using AnimatorProperties = ManualFrames;

// Catches a repeated name that keeps its first pair, is delivered once, or turns once per leg
// although it stands twice in the list.
TEST_F(AnimatorProperties, ANameGivenTwiceKeepsItsLastPairAndIsDeliveredTwice) {
    Delivered out;
    auto a = ValueAnimator::animate({"x", "y", "x"}, {0, 5, 10}, {1, 6, 20}, 1.0, EaseLinear::easeNone(), out.change(),
                                    Option().setYoyo(true).setRepeatCount(1).build());
    a->setCallbackOnMainThread(false);
    a->resume();
    frameAt(100.5);
    EXPECT_EQ(out.take(), "x=15 y=5.5 x=15");
    frameAt(101.0);
    // The turn visits x twice: its end (20), then the end of the reversed leg (10) again.
    EXPECT_EQ(out.take(), "x=20 y=6 x=10");
}

// Catches a repeated name matched to the wrong track among many names: each of 10,000 names
// stands twice, and both places deliver the second pair. (The speed is in route_bench.)
TEST_F(AnimatorProperties, ManyRepeatedNamesKeepTheirLastPairs) {
    constexpr int kNames = 10000;
    std::vector<std::string> names;
    std::vector<hvgm::AnimatableValueType> from, to;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kNames; ++i) {
            names.push_back("p" + std::to_string(i));
            from.emplace_back(pass == 0 ? i : 10 * i);
            to.emplace_back(pass == 0 ? i + 1 : 10 * i + 2);
        }
    }
    std::vector<std::pair<std::string, double>> seen;
    auto a =
        ValueAnimator::animate(names, from, to, 1.0, EaseLinear::easeNone(),
                               [&](const std::string& name, ValueAnimatable v) { seen.emplace_back(name, v.value); });
    a->setCallbackOnMainThread(false);
    a->resume();
    frameAt(100.5);
    ASSERT_EQ(seen.size(), names.size());
    int wrong = 0;
    for (std::size_t k = 0; k < seen.size(); ++k) {
        const bool right = seen[k].first == names[k] && seen[k].second == 10.0 * static_cast<double>(k % kNames) + 1;
        if (!right && ++wrong <= 3) ADD_FAILURE() << "at " << k << ": " << seen[k].first << "=" << seen[k].second;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(ValueAnimator::hasAnimation("p9999"));
}

// Catches easing written while running taking effect, and easing written while paused not
// taking effect from the next running frame.
TEST_F(AnimatorProperties, EasingChangesOnlyWhilePaused) {
    Delivered out;
    auto a = line(out);
    a->resume();
    a->setEasing(EaseSine::easeIn());
    frameAt(100.5);
    EXPECT_EQ(out.take(), "val=0.5");
    a->pause();
    a->setEasing(EaseSine::easeIn());
    a->resume();
    frameAt(100.75);
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(std::stod(out.take().substr(4)), EaseSine::easeIn()(0.75, 0, 1, 1));
    a->pause();
    a->setEasing({});
    EXPECT_EQ(a->easing()(0.5, 0, 1, 1), EaseSine::easeInOut()(0.5, 0, 1, 1));
}

// Catches values queued on the main queue that the main thread never gets, an end that
// overtakes the final values, and a removed callback still called for values already queued.
TEST_F(AnimatorProperties, MainQueueDeliveryKeepsOrderAndReadsTheCallbackLate) {
    std::vector<std::string> seen;
    auto a = ValueAnimator::animate(
        {"val"}, {0.0}, {1.0}, 1.0, EaseLinear::easeInOut(),
        [&](const std::string&, ValueAnimatable v) {
            EXPECT_TRUE(platform::isMainThread());
            seen.push_back(std::to_string(v.value));
        },
        std::nullopt, [&] { seen.push_back("end"); });
    a->resume();
    frameAt(100.5);
    EXPECT_TRUE(seen.empty());
    main.pump();
    EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(0.5)}));
    a->finish();
    frameAt(100.75);
    main.pump();
    EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(0.5), std::to_string(1.0), "end"}));

    seen.clear();
    auto b = ValueAnimator::animate("val", 0.0, 1.0, 1.0,
                                    [&](const std::string&, ValueAnimatable) { seen.push_back("late"); });
    b->resume();
    frameAt(101.0);
    b->setChangeCallback({});
    main.pump();
    EXPECT_TRUE(seen.empty());
}

// Catches callbacks run under a lock of the animator's: each of these calls would deadlock (or
// be lost) from inside a callback.
TEST_F(AnimatorProperties, CallbacksMayDriveAnimatorsFromInside) {
    Delivered out;
    std::shared_ptr<ValueAnimator> other = line(out);
    std::shared_ptr<ValueAnimator> spawned;
    int calls = 0;
    auto a = ValueAnimator::animate("driver", 0.0, 1.0, 1.0, EaseLinear::easeNone(),
                                    [&](const std::string&, ValueAnimatable) {
                                        if (++calls > 1) return;  // the finish delivers once more
                                        spawned = ValueAnimator::animate("spawned", 0, 1, 1.0);
                                        other->finish();
                                        spawned->dispose();
                                        EXPECT_EQ(ValueAnimator::count(), 3u);
                                        EXPECT_TRUE(ValueAnimator::hasAnimation("spawned"));
                                        EXPECT_FALSE(ValueAnimator::stepFrame());  // no frame inside a frame
                                        ValueAnimator::finishAll();
                                    });
    a->setCallbackOnMainThread(false);
    a->resume();
    frameAt(100.5);
    EXPECT_EQ(calls, 1);
    frameAt(100.75);
    EXPECT_EQ(out.take(), "val=1 end");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ValueAnimator::count(), 0u);
}

struct BacklogCase {
    const char* name;
    std::vector<std::string> names;  // animated from 0 to 1, "w" from 0 to 2
    std::int64_t repeat;
    std::vector<double> frames;  // seconds after resume(), the main thread away throughout
    bool finishBeforeLastFrame;
    const char* delivered;
};
void PrintTo(const BacklogCase& c, std::ostream* os) { *os << c.name; }

class AnimatorMainBacklog : public ManualFrames, public ::testing::WithParamInterface<BacklogCase> {};

// Catches main-queue values that pile up while the main thread is away (each frame used to
// queue one item per property), a backlog that keeps an older value instead of the newest, and
// final values or an end that are dropped or overtake the values.
TEST_P(AnimatorMainBacklog, KeepsTheNewestValuePerPropertyAndEveryEnd) {
    const auto& c = GetParam();
    Delivered out;
    std::vector<hvgm::AnimatableValueType> from, to;
    for (const auto& name : c.names) {
        from.emplace_back(0.0);
        to.emplace_back(name == "w" ? 2.0 : 1.0);
    }
    auto a = ValueAnimator::animate(c.names, from, to, 1.0, EaseLinear::easeNone(), out.change(),
                                    Option().setRepeatCount(c.repeat).build(), out.end());
    a->resume();
    const double start = now();
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
        if (c.finishBeforeLastFrame && f + 1 == c.frames.size()) a->finish();
        frameAt(start + c.frames[f]);
    }
    // At most one delivery per property, and the end.
    const std::size_t most = c.names.size() + 1;
    EXPECT_LE(main.pump(), most) << "items waiting for the main thread";
    EXPECT_EQ(out.take(), c.delivered);
    // What comes after a delivered backlog is queued again.
    if (!a->isFinished()) {
        frameAt(start + c.frames.back() + 0.125);
        EXPECT_LE(main.pump(), most);
        EXPECT_FALSE(out.take().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Backlogs, AnimatorMainBacklog,
    ::testing::Values(
        BacklogCase{"newest_value", {"val"}, 0, {0.25, 0.5, 0.75}, false, "val=0.75"},
        BacklogCase{
            "newest_of_each_property_in_order", {"val", "w", "val"}, 0, {0.25, 0.5}, false, "val=0.5 w=1 val=0.5"},
        BacklogCase{"final_value_then_end", {"val"}, 0, {0.25, 0.5, 1.0}, false, "val=1 end"},
        BacklogCase{"finish_after_values", {"val", "w"}, 0, {0.25, 0.5, 0.6}, true, "val=1 w=2 end"},
        BacklogCase{"restart_replaced_by_the_next_pass", {"val"}, 1, {0.25, 1.0, 1.25}, false, "val=0.25"}),
    [](const auto& info) { return std::string(info.param.name); });

// Catches a backlog that grows with the frames: 1,000 animators of three properties, 40 frames
// with the main thread away, queue at most one delivery per property, each the newest value.
TEST_F(AnimatorMainBacklog, ManyAnimatorsQueueNoMoreThanOneDeliveryPerProperty) {
    constexpr int kAnimators = 1000;
    constexpr int kFrames = 40;
    constexpr double kDuration = 100.0;
    std::vector<std::vector<double>> seen(kAnimators);
    std::vector<std::shared_ptr<ValueAnimator>> animators;
    for (int i = 0; i < kAnimators; ++i) {
        animators.push_back(ValueAnimator::animate({"x", "y", "z"}, {i, i, i}, {i + 1, i + 2, i + 3}, kDuration,
                                                   EaseLinear::easeNone(),
                                                   [&seen, i](const std::string&, ValueAnimatable v) {
                                                       seen[static_cast<std::size_t>(i)].push_back(v.value);
                                                   }));
        animators.back()->resume();
    }
    const double start = now();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const double last = start + round * kFrames * 0.125;
        for (int f = 1; f <= kFrames; ++f) frameAt(start + ((round - 1) * kFrames + f) * 0.125);
        const std::size_t items = main.pump();
        EXPECT_LE(items, static_cast<std::size_t>(3 * kAnimators));
        int wrong = 0;
        for (int i = 0; i < kAnimators; ++i) {
            const double elapsed = last - start;
            const std::vector<double> newest{i + 1 * elapsed / kDuration, i + 2 * elapsed / kDuration,
                                             i + 3 * elapsed / kDuration};
            auto& got = seen[static_cast<std::size_t>(i)];
            if (got != newest && ++wrong <= 3) {
                ADD_FAILURE() << "animator " << i << " got " << got.size() << " values, the first "
                              << (got.empty() ? -1.0 : got.front());
            }
            got.clear();
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Catches a main-queue callback that throws and takes the values and the end after it in the
// same delivery with it: they stay queued for the next pump, as separate items would.
TEST_F(AnimatorMainBacklog, AThrowingCallbackLeavesTheRestQueued) {
    Delivered out;
    auto record = out.change();
    bool thrown = false;
    auto a = ValueAnimator::animate(
        {"a", "b"}, {0, 0}, {1, 2}, 0.0, EaseLinear::easeNone(),
        [&](const std::string& name, ValueAnimatable v) {
            if (!std::exchange(thrown, true)) throw std::runtime_error("boom from the application");
            record(name, v);
        },
        std::nullopt, out.end());
    a->resume();
    frameAt(100.5);
    EXPECT_THROW(main.pump(), std::runtime_error);
    main.pump();
    EXPECT_EQ(out.take(), "b=2 end");
}

// Catches deliveries that stop for good once one could not be queued: values dropped while no
// main queue is bound must not keep the animator from queueing once one is bound again.
TEST_F(AnimatorMainBacklog, DeliversAgainOnceAMainQueueIsBoundAgain) {
    RouteLog log;  // the drop's warning goes here
    Delivered out;
    auto a = ValueAnimator::animate({"val"}, {0.0}, {1.0}, 1.0, EaseLinear::easeNone(), out.change(), std::nullopt,
                                    out.end());
    a->resume();
    ValueAnimator::setMainQueue({});
    frameAt(100.25);
    ValueAnimator::setMainQueue(dispatcher.link());
    main.pump();
    EXPECT_EQ(out.take(), "");
    frameAt(100.5);
    main.pump();
    EXPECT_EQ(out.take(), "val=0.5");
    frameAt(101.0);
    main.pump();
    EXPECT_EQ(out.take(), "val=1 end");
}

// Catches values and ends for the main queue dropped without a word while no main queue is
// bound (an application waiting for the end would wait for ever), and a warning repeated at
// every drop. A fresh process, as the warning comes once per process.
TEST(AnimatorMainQueue, WarnsOnceWhenNoMainQueueIsBound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RouteLog log;
            auto now = std::make_shared<std::atomic<double>>(0.0);
            ValueAnimator::setManualFrames(true);
            ValueAnimator::setClock([now] { return now->load(); });
            for (int k = 0; k < 2; ++k) {
                ValueAnimator::animate(
                    {"val"}, {0}, {1}, 0.5, {}, [](const std::string&, ValueAnimatable) {}, std::nullopt, [] {})
                    ->resume();
            }
            for (const double t : {0.25, 0.5}) {
                now->store(t);
                ValueAnimator::stepFrame();
            }
            const auto lines = log.lines();
            for (const auto& l : lines) std::fprintf(stderr, "%s\n", l.c_str());
            const bool once = lines.size() == 1 && lines[0].starts_with("warning: ") &&
                              lines[0].find("setMainQueue") != std::string::npos;
            std::exit(once && ValueAnimator::count() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Catches the option builder dropping a field or not chaining on the same builder.
TEST(AnimatorOption, BuilderCarriesEveryFieldAndDefaults) {
    const auto none = ValueAnimator::OptionBuilder().build();
    EXPECT_FALSE(none.yoyo);
    EXPECT_EQ(none.repeatCount, 0);
    EXPECT_EQ(none.delay, 0.0);
    EXPECT_FALSE(none.repeatInfinitely);
    ValueAnimator::OptionBuilder builder;
    const auto all = builder.setYoyo(true).setRepeatCount(3).setDelay(0.5).setRepeatInfinitely(true).build();
    EXPECT_TRUE(all.yoyo);
    EXPECT_EQ(all.repeatCount, 3);
    EXPECT_EQ(all.delay, 0.5);
    EXPECT_TRUE(all.repeatInfinitely);
    EXPECT_EQ(&builder.setDelay(1), &builder);
}

}  // namespace
