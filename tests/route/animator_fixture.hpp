#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/hv_log.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "route/value_animator.hpp"
#include "tests/support/captured_log.hpp"
#include "tests/support/watchdog.hpp"

namespace route_testing {

using hvgm::ValueAnimatable;
using hvgm::ValueAnimator;

/// What an animator delivered, in order: "name=value" for each value (shortest form that reads
/// back the same double, so 0.25 is "0.25"), "end" for the end.
struct Delivered {
    std::vector<std::string> events;

    ValueAnimator::ChangeCallback change() {
        return [this](const std::string& name, ValueAnimatable v) {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", v.value);
            // Shortest of %.15g..%.17g that reads back exactly.
            for (int digits = 15; digits <= 17; ++digits) {
                std::snprintf(text, sizeof text, "%.*g", digits, v.value);
                if (std::stod(text) == v.value) break;
            }
            events.push_back(name + "=" + text);
        };
    }
    ValueAnimator::EndCallback end() {
        return [this] { events.push_back("end"); };
    }
    std::string take() {
        std::string all;
        for (const auto& e : events) all += (all.empty() ? "" : " ") + e;
        events.clear();
        return all;
    }
};

/// The lines written to the route channel while alive, each marked with its level.
class RouteLog : public testing_support::CapturedLog {
  public:
    RouteLog() : CapturedLog("route", true) {}
};

/// A one-way signal between threads: `raise` once, `wait` with a bound.
class Signal {
  public:
    void raise() {
        // Notified under the lock: a waiter that returns may destroy the signal at once.
        std::lock_guard lock(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    bool raised() const {
        std::lock_guard lock(mutex_);
        return raised_;
    }
    /// True once raised; false when `bound` passes first.
    bool wait(std::chrono::milliseconds bound) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return raised_; });
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool raised_ = false;
};

// The faults these tests look for include deadlocks between the frame thread, the main thread
// and a disposing thread, which no bounded wait on the stuck thread itself could fail.
using testing_support::Watchdog;

/// Frames run by hand on the test's thread against a clock the test sets, and a main queue the
/// test pumps: every step of an animation is exact and nothing sleeps.
class ManualFrames : public ::testing::Test {
  protected:
    ManualFrames() {
        ValueAnimator::setManualFrames(true);
        ValueAnimator::setClock([now = now_] { return now->load(); });
        ValueAnimator::setMainQueue(dispatcher.link());
    }
    ~ManualFrames() override {
        ValueAnimator::disposeAll();
        ValueAnimator::setMainQueue({});
        ValueAnimator::setClock({});
        ValueAnimator::setDebug(false);
        ValueAnimator::setManualFrames(false);
    }

    /// Sets the clock to `t` seconds and runs one frame.
    void frameAt(double t) {
        now_->store(t);
        ValueAnimator::stepFrame();
    }
    double now() const { return now_->load(); }

    /// 0 → 1 in one second, linear, callbacks on the stepping thread.
    std::shared_ptr<ValueAnimator> line(Delivered& out, std::optional<ValueAnimator::Option> option = std::nullopt,
                                        double duration = 1.0) {
        auto a = ValueAnimator::animate({"val"}, {0.0}, {1.0}, duration, hvgm::EaseLinear::easeInOut(), out.change(),
                                        option, out.end());
        a->setCallbackOnMainThread(false);
        return a;
    }

    platform::Dispatcher dispatcher{1};
    platform::MainQueue& main = dispatcher.main();

  private:
    std::shared_ptr<std::atomic<double>> now_ = std::make_shared<std::atomic<double>>(100.0);
};

}  // namespace route_testing
