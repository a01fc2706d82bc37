#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/hv_log.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "route/value_animator.hpp"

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

/// The lines written to the route channel while alive, as "level: text"; any thread may write.
class RouteLog {
  public:
    RouteLog() {
        previous_ =
            hv::HVLog::setSink([this](const hv::HVLogChannel& channel, hv::HVLogLevel level, std::string_view text) {
                if (channel.name() != "route") return;
                std::lock_guard guard(mutex_);
                lines_.push_back((level == hv::HVLogLevel::warning ? "warning: " : "other: ") + std::string(text));
            });
    }
    ~RouteLog() { hv::HVLog::setSink(std::move(previous_)); }
    RouteLog(const RouteLog&) = delete;
    RouteLog& operator=(const RouteLog&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard guard(mutex_);
        return lines_;
    }

  private:
    hv::HVLog::Sink previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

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
