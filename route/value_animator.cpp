#include "route/value_animator.hpp"

#include <exception>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "route/internal/animator_registry.hpp"
#include "route/route_log.hpp"

namespace hvgm {
namespace {

using detail::AnimatorRegistry;
using Limits = std::numeric_limits<std::int64_t>;

const EasingCurve& defaultCurve() {
    static const EasingCurve curve = EaseSine::easeInOut();
    return curve;
}

// The names in the usual text form of a list of strings: ["a", "b"], each name quoted with its
// quotes, backslashes and control characters escaped so that a trace line stays one line.
std::string quotedList(const std::vector<std::string>& names) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) out += ", ";
        out += '"';
        for (const char ch : names[k]) {
            switch (ch) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\0':
                    out += "\\0";
                    break;
                default:
                    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) {
                        out += "\\u{";
                        if (static_cast<unsigned char>(ch) >= 0x10) out += kHex[static_cast<unsigned char>(ch) >> 4];
                        out += kHex[static_cast<unsigned char>(ch) & 0xf];
                        out += '}';
                    } else {
                        out += ch;
                    }
            }
        }
        out += '"';
    }
    return out + "]";
}

}  // namespace

std::shared_ptr<ValueAnimator> ValueAnimator::animate(std::vector<std::string> props,
                                                      const std::vector<AnimatableValueType>& from,
                                                      const std::vector<AnimatableValueType>& to, double duration,
                                                      EasingCurve easing, ChangeCallback onChanged,
                                                      std::optional<Option> option, EndCallback onEnd) {
    auto& registry = AnimatorRegistry::shared();
    std::shared_ptr<ValueAnimator> a(new ValueAnimator());

    props.resize(std::min({props.size(), from.size(), to.size()}));
    a->trackOf_.reserve(props.size());
    {
        // Views into props, which does not move while the map lives.
        std::unordered_map<std::string_view, std::size_t> trackOfName;
        trackOfName.reserve(props.size());
        for (std::size_t i = 0; i < props.size(); ++i) {
            const ValueAnimatable s = from[i].toAnimatable();
            const ValueAnimatable e = to[i].toAnimatable();
            const auto [at, added] = trackOfName.try_emplace(props[i], a->tracks_.size());
            if (added) {
                a->tracks_.push_back({s, e - s});
            } else {
                // A name given again keeps its last pair, for every place it stands in props.
                a->tracks_[at->second] = {s, e - s};
            }
            a->trackOf_.push_back(at->second);
        }
    }
    a->props_ = std::move(props);
    a->duration_ = duration;
    if (easing) a->easing_.set(std::move(easing));
    a->endCallback_.set(std::move(onEnd));
    if (option) {
        a->yoyo_ = option->yoyo;
        a->repeatCount_ = option->repeatCount;
        a->delay_.store(option->delay);
        a->isInfinitely_ = option->repeatInfinitely;
    }
    if (a->yoyo_ && a->repeatCount_ > 0) {
        a->repeatCount_ = a->repeatCount_ > Limits::max() / 2 ? Limits::max() : a->repeatCount_ * 2;
    }
    a->changeCallback_.set(std::move(onChanged));
    a->startTime_ = registry.now();
    registry.add(a);
    return a;
}

std::shared_ptr<ValueAnimator> ValueAnimator::animate(const std::string& prop, AnimatableValueType from,
                                                      AnimatableValueType to, double duration, EasingCurve easing,
                                                      ChangeCallback onChanged, std::optional<Option> option) {
    return animate(std::vector<std::string>{prop}, std::vector<AnimatableValueType>{from},
                   std::vector<AnimatableValueType>{to}, duration, std::move(easing), std::move(onChanged),
                   std::move(option), {});
}

std::shared_ptr<ValueAnimator> ValueAnimator::animate(const std::string& prop, AnimatableValueType from,
                                                      AnimatableValueType to, double duration,
                                                      ChangeCallback onChanged) {
    return animate(prop, from, to, duration, {}, std::move(onChanged));
}

void ValueAnimator::finishAll() { AnimatorRegistry::shared().finishAll(); }
void ValueAnimator::disposeAll() { AnimatorRegistry::shared().disposeAll(); }
bool ValueAnimator::hasAnimation(const std::string& name) { return AnimatorRegistry::shared().hasAnimation(name); }
std::size_t ValueAnimator::count() { return AnimatorRegistry::shared().count(); }

bool ValueAnimator::debug() { return AnimatorRegistry::shared().debug.load(); }
void ValueAnimator::setDebug(bool on) { AnimatorRegistry::shared().debug.store(on); }
std::int64_t ValueAnimator::frameRate() { return AnimatorRegistry::shared().frameRate.load(); }
void ValueAnimator::setFrameRate(std::int64_t framesPerSecond) {
    auto& registry = AnimatorRegistry::shared();
    registry.frameRate.store(framesPerSecond);
    if (framesPerSecond > 0) registry.frameInterval.store(1.0 / static_cast<double>(framesPerSecond));
}
double ValueAnimator::frameInterval() { return AnimatorRegistry::shared().frameInterval.load(); }
void ValueAnimator::setMainQueue(platform::DispatcherLink dispatcher) {
    AnimatorRegistry::shared().setMainQueue(std::move(dispatcher));
}
void ValueAnimator::setClock(std::function<double()> clock) { AnimatorRegistry::shared().setClock(std::move(clock)); }
void ValueAnimator::setManualFrames(bool on) { AnimatorRegistry::shared().setManualFrames(on); }
bool ValueAnimator::stepFrame() { return AnimatorRegistry::shared().runFrame(false); }
bool ValueAnimator::isFrameThreadRunning() { return AnimatorRegistry::shared().isFrameThreadRunning(); }

ValueAnimator::~ValueAnimator() = default;

void ValueAnimator::dispose() {
    isDisposed_.store(true);
    ValueAnimator* const self = this;
    AnimatorRegistry::shared().awaitDeliveries({&self, 1});
}

EasingCurve ValueAnimator::easing() const {
    const auto curve = easing_.get();
    return curve ? *curve : defaultCurve();
}

void ValueAnimator::setEasing(EasingCurve easing) {
    if (isAnimating()) return;
    easing_.set(std::move(easing));
}

ValueAnimator::ChangeCallback ValueAnimator::changeCallback() const {
    const auto f = changeCallback_.get();
    return f ? *f : ChangeCallback{};
}
void ValueAnimator::setChangeCallback(ChangeCallback callback) { changeCallback_.set(std::move(callback)); }
ValueAnimator::EndCallback ValueAnimator::endCallback() const {
    const auto f = endCallback_.get();
    return f ? *f : EndCallback{};
}
void ValueAnimator::setEndCallback(EndCallback callback) { endCallback_.set(std::move(callback)); }
ValueAnimator::ChangeCallback ValueAnimator::changeFunction() const {
    const auto f = changeFunction_.get();
    return f ? *f : ChangeCallback{};
}
void ValueAnimator::setChangeFunction(ChangeCallback callback) { changeFunction_.set(std::move(callback)); }
ValueAnimator::EndCallback ValueAnimator::endFunction() const {
    const auto f = endFunction_.get();
    return f ? *f : EndCallback{};
}
void ValueAnimator::setEndFunction(EndCallback callback) { endFunction_.set(std::move(callback)); }

std::size_t ValueAnimator::hashValue() const { return std::hash<const ValueAnimator*>{}(this); }

const EasingCurve& ValueAnimator::curveForFrame() {
    const EasingCurve* curve = easing_.cached(easingCache_);
    return curve ? *curve : defaultCurve();
}

void ValueAnimator::step(AnimatorRegistry& registry, const std::function<double()>* clock) noexcept {
    // Left when the step ends; the frame copy keeps the animator alive until then.
    FrameDelivery delivering;
    try {
        progress(registry, clock, delivering);
    } catch (const std::exception& e) {
        disposeAfterThrow(registry, e.what());
    } catch (...) {
        disposeAfterThrow(registry, "something that is not a std::exception");
    }
}

void ValueAnimator::disposeAfterThrow(AnimatorRegistry& registry, const char* what) noexcept {
    // Stepping it again would most likely throw again, at every frame. Nothing is waited for:
    // this thread is the one that delivers its frames.
    isDisposed_.store(true);
    pause();
    registry.remove(*this);
    try {
        routeLog().log(hv::HVLogLevel::warning, "ValueAnimator " + quotedList(props_) +
                                                    " disposed: a callback or its easing curve threw on the "
                                                    "frame thread: " +
                                                    what);
    } catch (...) {
        // A log that cannot take the line must not end the frame loop either.
    }
}

void ValueAnimator::progress(AnimatorRegistry& registry, const std::function<double()>* clock,
                             FrameDelivery& delivering) {
    // Dropped by disposeAll, possibly by a callback earlier in this very frame.
    if (isDropped_.load()) return;
    if (isDisposed()) {
        registry.remove(*this);
        pause();
        return;
    }
    if (isFinished()) {
        finishNow(registry, delivering);
        return;
    }
    const double now = clock ? (*clock)() : AnimatorRegistry::wallClockNow();
    registry.lastFrameTime.store(now, std::memory_order_relaxed);
    if (!isAnimating()) {
        // The clock stands still while paused, before the first resume() too.
        startTime_ = now - covered_.load();
        return;
    }
    const double elapsed = now - startTime_;
    if (const double delay = delay_.load(); delay > 0) {
        // The frame that uses the delay up advances nothing; the next one measures from here.
        delay_.store(delay - elapsed, std::memory_order_relaxed);
        startTime_ = now;
        return;
    }
    covered_.store(elapsed, std::memory_order_relaxed);
    if (elapsed < duration_) {
        const EasingCurve& curve = curveForFrame();
        for (std::size_t k = 0; k < props_.size(); ++k) {
            const Track& track = tracks_[trackOf_[k]];
            deliver(props_[k], ValueAnimatable(curve(elapsed, track.initial.value, track.change.value, duration_)),
                    delivering);
        }
        return;
    }
    const std::int64_t counted = counted_.load();
    if (yoyo_ && (repeatCount_ < 1 || counted < repeatCount_ || isInfinitely_)) {
        // Turn: the leg's end becomes the next leg's start. A name that stands twice in props
        // turns twice, as it is visited twice.
        for (std::size_t k = 0; k < props_.size(); ++k) {
            Track& track = tracks_[trackOf_[k]];
            const ValueAnimatable end = track.initial + track.change;
            deliver(props_[k], end, delivering);
            track.initial = end;
            track.change = -track.change;
        }
        countLeg(registry.lastFrameTime.load(std::memory_order_relaxed));
        return;
    }
    if (counted < repeatCount_ || isInfinitely_) {
        for (std::size_t k = 0; k < props_.size(); ++k) deliver(props_[k], tracks_[trackOf_[k]].initial, delivering);
        countLeg(registry.lastFrameTime.load(std::memory_order_relaxed));
        return;
    }
    finishNow(registry, delivering);
}

void ValueAnimator::countLeg(double restartAt) {
    startTime_ = restartAt;
    const std::int64_t counted = counted_.load();
    // Only an endless animation could count this far; it keeps running at the last count.
    const std::int64_t next = counted < Limits::max() ? counted + 1 : counted;
    counted_.store(next);
    auto& registry = AnimatorRegistry::shared();
    if (registry.debug.load()) {
        registry.trace("ValueAnimator- " + quotedList(props_) + "-- counted: " + std::to_string(next));
    }
}

void ValueAnimator::finishNow(AnimatorRegistry& registry, FrameDelivery& delivering) {
    registry.remove(*this);
    for (std::size_t k = 0; k < props_.size(); ++k) {
        const Track& track = tracks_[trackOf_[k]];
        deliver(props_[k], track.initial + track.change, delivering);
    }
    pause();
    isFinished_.store(true);
    deliverEnd(delivering);
}

// Each delivery looks at the disposed state when it is made and again when a queued one runs: a
// callback earlier in the frame, or any thread meanwhile, may have disposed the animator. A
// delivery to a callback is inside a DeliveryScope before it looks, so that a stop on another
// thread either is seen or waits for the callback to return.
void ValueAnimator::deliver(const std::string& name, ValueAnimatable value, FrameDelivery& delivering) {
    if (isSilenced()) return;
    if (callbackOnMainThread()) {
        // The callback is read when the item runs, so one removed meanwhile is not called.
        AnimatorRegistry::shared().postToMain([self = shared_from_this(), name, value] {
            const detail::DeliveryScope scope(*self);
            if (self->isSilenced()) return;
            if (const auto callback = self->changeCallback_.get()) (*callback)(name, value);
        });
        return;
    }
    if (!delivering) delivering.emplace(*this);
    if (isSilenced()) return;
    if (const ChangeCallback* callback = changeCallback_.cached(changeCallbackCache_)) (*callback)(name, value);
}

void ValueAnimator::deliverEnd(FrameDelivery& delivering) {
    if (isSilenced()) return;
    if (callbackOnMainThread()) {
        AnimatorRegistry::shared().postToMain([self = shared_from_this()] {
            const detail::DeliveryScope scope(*self);
            if (self->isSilenced()) return;
            if (const auto callback = self->endCallback_.get()) (*callback)();
        });
        return;
    }
    if (!delivering) delivering.emplace(*this);
    if (isSilenced()) return;
    if (const auto callback = endCallback_.get()) (*callback)();
}

}  // namespace hvgm
