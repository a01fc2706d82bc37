#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "route/animatable_value.hpp"
#include "route/easing.hpp"

namespace platform {
class DispatcherLink;
}

namespace hvgm {

namespace detail {
class AnimatorRegistry;
class DeliveryScope;

// A callback that any thread may replace while the frame thread calls it. The frame thread
// keeps its own copy and refreshes it only when the version moves, so a frame costs no lock.
template <class F>
class CallbackSlot {
  public:
    void set(F f) {
        std::lock_guard guard(mutex_);
        value_ = f ? std::make_shared<const F>(std::move(f)) : nullptr;
        version_.fetch_add(1, std::memory_order_release);
    }
    std::shared_ptr<const F> get() const {
        std::lock_guard guard(mutex_);
        return value_;
    }
    // The current callback for a frame-thread reader that keeps `cache`; frames only.
    struct Cache {
        std::uint64_t version = ~std::uint64_t{0};
        std::shared_ptr<const F> value;
    };
    const F* cached(Cache& cache) const {
        if (version_.load(std::memory_order_acquire) != cache.version) {
            std::lock_guard guard(mutex_);
            cache.value = value_;
            cache.version = version_.load(std::memory_order_relaxed);
        }
        return cache.value.get();
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const F> value_;
    std::atomic<std::uint64_t> version_{0};
};
}  // namespace detail

/// Animates named numeric properties over time.
///
/// `animate` makes an animator that moves each property from a start to an end value over a
/// duration (seconds), shaped by an easing curve (EaseSine::easeInOut unless another is
/// given), after an optional delay, optionally back and forth (yoyo), repeated a number of times
/// or without end. It comes back registered and paused: nothing moves until `resume()`.
///
/// Every registered animator is stepped once per frame by one shared thread named "renderer",
/// which sleeps `frameInterval` seconds between frames (0.02 s until `setFrameRate` is called)
/// and ends at the first frame that finds the registry empty; the next `animate` starts a new
/// one. The registry holds its animators strongly, so an animator and what its callbacks capture
/// stay alive while it is registered; it leaves the registry when it finishes or is disposed, and
/// never returns. Time is read afresh at every step: wall-clock seconds since 1970 unless a clock
/// is set with `setClock`.
///
/// Callbacks: every frame's values go to the change callback and the end to the end callback,
/// either through the main queue (the default; see `setMainQueue`) or on the frame thread.
/// Through the main queue, an animator keeps one item queued, holding the newest value of each
/// property: frames that come while the main thread is away replace the values still waiting,
/// so the queue does not grow with them. The final values replace the values still waiting
/// too, and the end comes after them; neither is ever replaced. No lock of the animator's is
/// held while a callback runs, so a callback may call `animate`, `finish`, `dispose`,
/// `finishAll` or `disposeAll`. A callback that is replaced or removed after a value was queued
/// for the main queue is not called for that value with the old one. Once `dispose` or
/// `disposeAll` has returned, nothing more reaches the callbacks of the animators it stopped,
/// values waiting for the main queue included; it waits for a callback under way on another
/// thread (see `dispose`).
///
/// Failures: an exception from a callback on the frame thread or from the easing curve (which
/// always runs on the frame thread) is logged as a warning on the route channel (`routeLog`) and
/// disposes that animator at once; the frame goes on with the others. An exception from a
/// callback on the main queue leaves the item that called it, to whoever pumps the queue.
///
/// Threads: every member may be called from any thread. `resume`, `pause` and `finish` take
/// effect at the animator's next step, as does a disposed animator's leaving the registry. No
/// operation reports an error.
///
/// Equality is identity; animators are handled through `std::shared_ptr`.
class ValueAnimator : public std::enable_shared_from_this<ValueAnimator> {
  public:
    using ChangeCallback = std::function<void(const std::string& name, ValueAnimatable value)>;
    using EndCallback = std::function<void()>;

    class OptionBuilder;

    /// How an animation repeats; made by `OptionBuilder`.
    class Option {
      public:
        const bool yoyo;
        /// Repeats after the first pass; with yoyo, each repeat is a leg back and a leg forth.
        const std::int64_t repeatCount;
        /// Seconds of running time before the first leg.
        const double delay;
        const bool repeatInfinitely;

      private:
        friend class OptionBuilder;
        Option(bool yoyo, std::int64_t repeatCount, double delay, bool repeatInfinitely)
            : yoyo(yoyo), repeatCount(repeatCount), delay(delay), repeatInfinitely(repeatInfinitely) {}
    };

    /// Starts at no yoyo, no repeat, no delay, not infinite; each setter returns the builder.
    class OptionBuilder {
      public:
        OptionBuilder() = default;
        OptionBuilder& setYoyo(bool yoyo) {
            yoyo_ = yoyo;
            return *this;
        }
        OptionBuilder& setRepeatCount(std::int64_t repeatCount) {
            repeatCount_ = repeatCount;
            return *this;
        }
        OptionBuilder& setDelay(double delay) {
            delay_ = delay;
            return *this;
        }
        OptionBuilder& setRepeatInfinitely(bool repeatInfinitely) {
            repeatInfinitely_ = repeatInfinitely;
            return *this;
        }
        Option build() const { return Option(yoyo_, repeatCount_, delay_, repeatInfinitely_); }

      private:
        bool yoyo_ = false;
        std::int64_t repeatCount_ = 0;
        double delay_ = 0.0;
        bool repeatInfinitely_ = false;
    };

    /// A registered, paused animator of `props`, the i-th name going from `from[i]` to `to[i]`.
    /// A name given twice keeps its last pair and is delivered twice per frame. Names beyond the
    /// shorter of the two value lists have no values and are left out of `props`. Yoyo with a
    /// positive repeat count doubles the count (saturating at the integer range's end).
    static std::shared_ptr<ValueAnimator> animate(std::vector<std::string> props,
                                                  const std::vector<AnimatableValueType>& from,
                                                  const std::vector<AnimatableValueType>& to, double duration,
                                                  EasingCurve easing = {}, ChangeCallback onChanged = {},
                                                  std::optional<Option> option = std::nullopt, EndCallback onEnd = {});
    /// One property; an empty `easing` means the default curve.
    static std::shared_ptr<ValueAnimator> animate(const std::string& prop, AnimatableValueType from,
                                                  AnimatableValueType to, double duration, EasingCurve easing,
                                                  ChangeCallback onChanged,
                                                  std::optional<Option> option = std::nullopt);
    /// One property with the default curve.
    static std::shared_ptr<ValueAnimator> animate(const std::string& prop, AnimatableValueType from,
                                                  AnimatableValueType to, double duration,
                                                  ChangeCallback onChanged = {});

    /// Asks every registered animator to finish at its next step (final values, then its end).
    static void finishAll();
    /// Empties the registry at once: nothing more is delivered, not in the frame under way nor
    /// from the main queue, and no animator's public flags change. Waits, as `dispose` does, for
    /// the callbacks of the dropped animators that run on other threads.
    static void disposeAll();
    /// Whether a registered animator animates a property of that name.
    static bool hasAnimation(const std::string& name);
    /// The number of registered animators.
    static std::size_t count();

    /// Trace lines to standard output; read at every frame.
    static bool debug();
    static void setDebug(bool on);
    /// Frames per second as last written (40 before). Writing n > 0 sets the frame interval to
    /// 1/n s from the next frame; writing 0 or less is stored but leaves the interval alone, as
    /// no sleep could honour it.
    static std::int64_t frameRate();
    static void setFrameRate(std::int64_t framesPerSecond);
    /// Seconds slept between two frames.
    static double frameInterval();

    /// The dispatcher whose main queue receives callbacks of animators with
    /// `callbackOnMainThread` on. Bind the application's dispatcher before animating; the link
    /// never keeps it alive, so deliveries made once it is gone, or while none is bound (a
    /// default link), are dropped. The first delivery dropped because none is bound logs a
    /// warning on the route channel, once per process.
    static void setMainQueue(platform::DispatcherLink dispatcher);

    /// The time source, in seconds; an empty function restores wall-clock time. For tests and
    /// for applications that drive animations from a clock of their own; read at every step.
    static void setClock(std::function<double()> clock);

    /// With manual frames on, no frame thread runs (a running one ends at its next frame) and
    /// frames run only through `stepFrame`; turning it off starts a frame thread when animators
    /// are registered.
    static void setManualFrames(bool on);
    /// Runs one frame on the calling thread: steps every registered animator once, without
    /// sleeping, its frame-thread callbacks running here. False, and nothing done, when the
    /// registry is empty or when called from inside a frame. Frames never overlap.
    static bool stepFrame();
    /// Whether a frame thread is running and will take another look at the registry.
    static bool isFrameThreadRunning();

    ~ValueAnimator();
    ValueAnimator(const ValueAnimator&) = delete;
    ValueAnimator& operator=(const ValueAnimator&) = delete;

    void resume() { isAnimating_.store(true); }
    void pause() { isAnimating_.store(false); }
    void finish() { isFinished_.store(true); }
    /// Nothing more reaches the callbacks once this returns: called while a callback of this
    /// animator runs on another thread, it waits for that callback to return. Called from inside
    /// one of its own callbacks it returns at once, and the rest of that frame's values (or of
    /// that main-queue delivery) are not delivered. As it may wait, never call it where the
    /// callback cannot end meanwhile: holding a lock that the callback takes, or on the main
    /// thread while the callback waits for the main thread. When callbacks on two threads stop
    /// each other's animators at once, the stop that would close the circle returns at once.
    void dispose();

    /// The curve in use. Writing it is ignored while the animator runs; writing an empty one
    /// while paused restores the default curve.
    EasingCurve easing() const;
    void setEasing(EasingCurve easing);

    ChangeCallback changeCallback() const;
    void setChangeCallback(ChangeCallback callback);
    EndCallback endCallback() const;
    void setEndCallback(EndCallback callback);
    /// Kept for callers that read them back; the animator never calls these two.
    ChangeCallback changeFunction() const;
    void setChangeFunction(ChangeCallback callback);
    EndCallback endFunction() const;
    void setEndFunction(EndCallback callback);
    bool callbackOnMainThread() const { return callbackOnMainThread_.load(); }
    void setCallbackOnMainThread(bool on) { callbackOnMainThread_.store(on); }

    const std::vector<std::string>& props() const { return props_; }
    double duration() const { return duration_; }
    /// Seconds covered in the current leg at the last running frame.
    double covered() const { return covered_.load(); }
    /// Seconds of delay still to run.
    double delay() const { return delay_.load(); }
    bool yoyo() const { return yoyo_; }
    std::int64_t repeatCount() const { return repeatCount_; }
    /// Legs ended so far.
    std::int64_t counted() const { return counted_.load(); }
    bool isInfinitely() const { return isInfinitely_; }
    bool isAnimating() const { return isAnimating_.load(); }
    bool isFinished() const { return isFinished_.load(); }
    bool isDisposed() const { return isDisposed_.load(); }

    /// Made from the animator's identity.
    std::size_t hashValue() const;
    friend bool operator==(const ValueAnimator& l, const ValueAnimator& r) { return &l == &r; }

  private:
    friend class detail::AnimatorRegistry;
    friend class detail::DeliveryScope;
    // A frame's deliveries to frame-thread callbacks, entered at the first of them.
    using FrameDelivery = std::optional<detail::DeliveryScope>;
    struct Track {
        ValueAnimatable initial;
        ValueAnimatable change;
    };

    ValueAnimator();

    // One step of the frame loop, on the stepping thread: `progress`, with what it throws
    // logged and the animator disposed.
    void step(detail::AnimatorRegistry& registry, const std::function<double()>* clock) noexcept;
    void progress(detail::AnimatorRegistry& registry, const std::function<double()>* clock, FrameDelivery& delivering);
    void disposeAfterThrow(detail::AnimatorRegistry& registry, const char* what) noexcept;
    // Disposed, or dropped by disposeAll: nothing more may reach the callbacks.
    bool isSilenced() const { return isDisposed_.load() || isDropped_.load(); }
    void finishNow(detail::AnimatorRegistry& registry, FrameDelivery& delivering);
    // `place` is an index into props_.
    void deliver(std::size_t place, ValueAnimatable value, FrameDelivery& delivering);
    void deliverEnd(FrameDelivery& delivering);
    // Leaves a value (`place` < props_.size()) or the end (`place` == props_.size()) waiting for
    // the main queue, and posts the item that delivers what waits unless one is on its way.
    void leaveForMain(std::size_t place, ValueAnimatable value);
    void postWaiting();
    void deliverWaiting();  // the posted item, on the main thread
    void countLeg(double restartAt);
    const EasingCurve& curveForFrame();

    // Read at every step, so kept together ahead of the rest.
    std::atomic<bool> isDisposed_{false};
    std::atomic<bool> isDropped_{false};  // by disposeAll, which leaves the public flags alone
    std::atomic<bool> isFinished_{false};
    std::atomic<bool> isAnimating_{false};
    std::atomic<bool> callbackOnMainThread_{true};
    // Deliveries to the callbacks under way on any thread, and a bit for a stop waiting on them.
    std::atomic<std::uint32_t> delivering_{0};
    bool yoyo_ = false;
    bool isInfinitely_ = false;
    double startTime_ = 0.0;  // frames only, after creation
    double duration_ = 1.0;
    std::atomic<double> covered_{0.0};
    std::atomic<double> delay_{0.0};
    std::int64_t repeatCount_ = 0;
    std::atomic<std::int64_t> counted_{0};
    detail::CallbackSlot<EasingCurve>::Cache easingCache_;             // frames only
    detail::CallbackSlot<ChangeCallback>::Cache changeCallbackCache_;  // frames only

    std::vector<std::string> props_;
    // Per entry of props_, the index of its name's track: a name given twice shares one track.
    std::vector<std::size_t> trackOf_;
    std::vector<Track> tracks_;  // frames only, after creation

    detail::CallbackSlot<EasingCurve> easing_;
    detail::CallbackSlot<ChangeCallback> changeCallback_;
    detail::CallbackSlot<EndCallback> endCallback_;
    detail::CallbackSlot<ChangeCallback> changeFunction_;
    detail::CallbackSlot<EndCallback> endFunction_;

    struct MainMailbox;
    const std::unique_ptr<MainMailbox> mainMailbox_;

    // The animator's place in the registry's list; guarded by the registry's lock.
    std::size_t registryIndex_ = kNotRegistered;
    static constexpr std::size_t kNotRegistered = ~std::size_t{0};
};

}  // namespace hvgm

template <>
struct std::hash<hvgm::ValueAnimator> {
    std::size_t operator()(const hvgm::ValueAnimator& animator) const noexcept { return animator.hashValue(); }
};
