#include "route/value_animator.hpp"

#include <exception>
#include <limits>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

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

// What waits for the main queue, all of it delivered by one posted item.
struct ValueAnimator::MainMailbox {
    std::mutex mutex;
    std::vector<std::optional<ValueAnimatable>> values;  // the newest per place in props_, or empty
    bool end = false;
    bool posted = false;        // an item is on its way, posted while `binding` was bound
    std::uint64_t binding = 0;  // the main-queue binding it was posted to

    // Whether the caller must post an item, under the lock. An item posted to an earlier
    // binding may never run: its queue may have closed.
    bool claimPost(std::uint64_t now) {
        if (posted && binding == now) return false;
        posted = true;
        binding = now;
        return true;
    }
};

ValueAnimator::ValueAnimator() : mainMailbox_(std::make_unique<MainMailbox>()) {}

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
            deliver(k, ValueAnimatable(curve(elapsed, track.initial.value, track.change.value, duration_)), delivering);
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
            deliver(k, end, delivering);
            track.initial = end;
            track.change = -track.change;
        }
        countLeg(registry.lastFrameTime.load(std::memory_order_relaxed));
        return;
    }
    if (counted < repeatCount_ || isInfinitely_) {
        for (std::size_t k = 0; k < props_.size(); ++k) deliver(k, tracks_[trackOf_[k]].initial, delivering);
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
        deliver(k, track.initial + track.change, delivering);
    }
    pause();
    isFinished_.store(true);
    deliverEnd(delivering);
}

// Each delivery looks at the disposed state when it is made and again when a queued one runs: a
// callback earlier in the frame, or any thread meanwhile, may have disposed the animator. A
// delivery to a callback is inside a DeliveryScope before it looks, so that a stop on another
// thread either is seen or waits for the callback to return.
void ValueAnimator::deliver(std::size_t place, ValueAnimatable value, FrameDelivery& delivering) {
    if (isSilenced()) return;
    if (callbackOnMainThread()) {
        leaveForMain(place, value);
        return;
    }
    if (!delivering) delivering.emplace(*this);
    if (isSilenced()) return;
    if (const ChangeCallback* callback = changeCallback_.cached(changeCallbackCache_)) {
        (*callback)(props_[place], value);
    }
}

void ValueAnimator::deliverEnd(FrameDelivery& delivering) {
    if (isSilenced()) return;
    if (callbackOnMainThread()) {
        leaveForMain(props_.size(), ValueAnimatable());
        return;
    }
    if (!delivering) delivering.emplace(*this);
    if (isSilenced()) return;
    if (const auto callback = endCallback_.get()) (*callback)();
}

// Only the stepping thread leaves values, one frame at a time; the main thread takes them. A
// value replaces the one of its place still waiting, so however long the main thread is away
// an animator keeps one item queued and one value per place. The end comes last of all that an
// animator delivers, so nothing replaces the final values and the end once they wait.
void ValueAnimator::leaveForMain(std::size_t place, ValueAnimatable value) {
    const std::uint64_t binding = AnimatorRegistry::shared().mainBinding();
    auto& box = *mainMailbox_;
    {
        std::lock_guard guard(box.mutex);
        if (box.posted && box.binding != binding) {
            // Left for a main queue that is no longer bound, which has gone or will not run it.
            box.values.clear();
            box.end = false;
        }
        if (place < props_.size()) {
            if (box.values.empty()) box.values.resize(props_.size());
            box.values[place] = value;
        } else {
            box.end = true;
        }
        if (!box.claimPost(binding)) return;
    }
    postWaiting();
}

void ValueAnimator::postWaiting() {
    if (AnimatorRegistry::shared().postToMain([self = shared_from_this()] { self->deliverWaiting(); })) return;
    // No main queue takes it: dropped, as every delivery is while none is bound.
    auto& box = *mainMailbox_;
    std::lock_guard guard(box.mutex);
    box.values.clear();
    box.end = false;
    box.posted = false;
}

// Each callback is read as it is called, so one removed meanwhile is not called.
void ValueAnimator::deliverWaiting() {
    const detail::DeliveryScope scope(*this);
    auto& box = *mainMailbox_;
    std::vector<std::optional<ValueAnimatable>> values;
    bool end;
    {
        std::lock_guard guard(box.mutex);
        values = std::exchange(box.values, {});
        end = std::exchange(box.end, false);
        box.posted = false;
    }
    std::size_t place = 0;
    try {
        for (; place < values.size(); ++place) {
            if (!values[place]) continue;
            if (isSilenced()) return;
            if (const auto callback = changeCallback_.get()) (*callback)(props_[place], *values[place]);
        }
    } catch (...) {
        // What comes after the throw waits for the next item, behind anything newer, as it
        // would had each value an item of its own: the final values and the end are not lost.
        const std::uint64_t binding = AnimatorRegistry::shared().mainBinding();
        bool post;
        {
            std::lock_guard guard(box.mutex);
            if (box.values.empty()) box.values.resize(props_.size());
            for (std::size_t later = place + 1; later < values.size(); ++later) {
                if (values[later] && !box.values[later]) box.values[later] = values[later];
            }
            box.end = box.end || end;
            post = box.claimPost(binding);
        }
        if (post) postWaiting();
        throw;
    }
    if (!end || isSilenced()) return;
    if (const auto callback = endCallback_.get()) (*callback)();
}

}  // namespace hvgm
