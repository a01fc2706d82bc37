#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatcher.hpp"

namespace platform {
class MainQueue;
}

namespace hvgm {
class ValueAnimator;
}

namespace hvgm::detail {

/// Marks the calling thread as running callbacks of `animator` while it lives, so that a stop
/// on another thread waits for it (see AnimatorRegistry::awaitDeliveries). Made before the
/// animator's stop flags are read, so that a stop either is seen or waits; scopes on one thread
/// nest. Whoever makes one keeps the animator alive until it ends.
class DeliveryScope {
  public:
    explicit DeliveryScope(ValueAnimator& animator);
    ~DeliveryScope();
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

  private:
    friend class AnimatorRegistry;
    ValueAnimator& animator_;
    const DeliveryScope* outer_;
};

/// The value animators' class-level state: the registry of animators under its recursive lock,
/// the frame thread, the clock, the main-queue binding and the trace switch. One lives for the
/// whole process (it is never destroyed, so a frame thread still running at exit never touches
/// freed memory); at exit the frame thread is told to stop and joined, or left detached when it
/// does not stop within a second (a callback blocked on a thread that has gone).
class AnimatorRegistry {
  public:
    static AnimatorRegistry& shared();

    // Registers a new animator, prints its trace line and makes sure a frame loop will step it.
    void add(const std::shared_ptr<ValueAnimator>& animator);
    // Removes an animator if it is registered; any thread.
    void remove(ValueAnimator& animator);
    void finishAll();
    void disposeAll();
    bool hasAnimation(const std::string& name);
    std::size_t count();

    // Runs one frame on the calling thread; false when there was nothing to step (or when called
    // from inside a frame). `fromLoop` marks the frame thread, which ends when this returns false.
    bool runFrame(bool fromLoop);
    void setManualFrames(bool on);
    bool isFrameThreadRunning();

    // The time now, in seconds, from the clock set (wall-clock time without one).
    double now() const;
    // The clock for one frame; none stands for wall-clock time.
    std::shared_ptr<const std::function<double()>> clock() const;
    static double wallClockNow();
    void setClock(std::function<double()> clock);
    void setMainQueue(platform::DispatcherLink dispatcher);
    // Counts the bindings made by setMainQueue, so that work posted under an earlier one can
    // be told apart.
    std::uint64_t mainBinding() const { return mainBinding_.load(); }
    // Queues `work` on the bound dispatcher's main queue; false, and dropped, when none is bound
    // or it is gone, the first drop for want of a binding logged. A queue that is closed drops
    // the work unrun although this says true.
    bool postToMain(std::function<void()> work);

    void trace(const std::string& line) const;

    // Returns once no callback of `animators` runs on another thread; those on this thread's
    // stack of deliveries are its own and do not count. A wait that would close a circle of
    // threads each waiting in a stop for the other's callback returns at once instead. Holds no
    // lock while it waits.
    void awaitDeliveries(std::span<ValueAnimator* const> animators);

    std::atomic<bool> debug{false};
    std::atomic<std::int64_t> frameRate{40};
    std::atomic<double> frameInterval{0.02};
    // The time read by the step being run; a leg that ends restarts at it.
    std::atomic<double> lastFrameTime{0.0};

  private:
    AnimatorRegistry() = default;
    struct ExitGuard;

    void startLoopLocked();
    void loop();
    void stopAtExit();

    std::recursive_mutex lock_;
    std::condition_variable_any wake_;  // with lock_: cuts a frame's sleep short
    std::vector<std::shared_ptr<ValueAnimator>> list_;
    bool loopRunning_ = false;  // guarded by lock_: a loop that will still copy the registry
    bool manual_ = false;       // guarded by lock_
    bool stopping_ = false;     // guarded by lock_: process exit
    std::thread thread_;        // guarded by lock_

    // The loop's last act; its own lock, because a thread that joins the loop may hold lock_.
    std::mutex exitMutex_;
    std::condition_variable exitCv_;
    bool loopExited_ = true;  // guarded by exitMutex_

    std::mutex frameMutex_;                                  // one frame at a time
    std::vector<std::shared_ptr<ValueAnimator>> frameCopy_;  // frames only

    mutable std::mutex clockMutex_;
    std::shared_ptr<const std::function<double()>> clock_;  // none: wall clock

    // The stops waiting from inside a callback, for the circle check; each lives on its thread.
    struct Wait;
    bool closesCircle(const Wait& wait) const;
    std::mutex waitMutex_;
    std::vector<const Wait*> waits_;  // guarded by waitMutex_

    std::mutex mainMutex_;
    platform::DispatcherLink main_;  // guarded by mainMutex_
    bool mainBound_ = false;         // guarded by mainMutex_: main_ was live when bound
    std::atomic<std::uint64_t> mainBinding_{0};
    std::atomic<bool> warnedUnbound_{false};
};

}  // namespace hvgm::detail
