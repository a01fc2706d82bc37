#include "route/internal/animator_registry.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/dispatch/dispatcher.hpp"
#include "route/route_log.hpp"
#include "route/value_animator.hpp"

namespace hvgm::detail {
namespace {

// Set while this thread runs a frame, so that a callback cannot start a frame inside a frame.
thread_local bool tInFrame = false;

// The deliveries this thread is running, innermost first.
thread_local const DeliveryScope* tDelivering = nullptr;

// ValueAnimator::delivering_: the count of deliveries under way, and a stop waiting for them.
constexpr std::uint32_t kAwaited = std::uint32_t{1} << 31;
constexpr std::uint32_t kUnderWay = kAwaited - 1;

template <class A, class B>
bool intersects(const A& a, const B& b) {
    return std::find_first_of(a.begin(), a.end(), b.begin(), b.end()) != a.end();
}

// How long process exit waits for the frame thread before leaving it detached.
constexpr auto kExitWait = std::chrono::seconds(1);

}  // namespace

DeliveryScope::DeliveryScope(ValueAnimator& animator) : animator_(animator), outer_(tDelivering) {
    // Sequentially consistent with the stop's flag and its read of this count: either the
    // delivery sees the stop, or the stop sees the delivery and waits for it.
    animator_.delivering_.fetch_add(1);
    tDelivering = this;
}

DeliveryScope::~DeliveryScope() {
    tDelivering = outer_;
    if (animator_.delivering_.fetch_sub(1) & kAwaited) animator_.delivering_.notify_all();
}

struct AnimatorRegistry::Wait {
    std::vector<const ValueAnimator*> targets;  // what it waits for
    std::vector<const ValueAnimator*> running;  // whose callbacks its thread is inside
};

struct AnimatorRegistry::ExitGuard {
    AnimatorRegistry& registry;
    ~ExitGuard() { registry.stopAtExit(); }
};

AnimatorRegistry& AnimatorRegistry::shared() {
    // Never destroyed: a frame thread left detached at exit may still read it.
    static AnimatorRegistry* const registry = new AnimatorRegistry();
    static ExitGuard guard{*registry};
    return *registry;
}

void AnimatorRegistry::add(const std::shared_ptr<ValueAnimator>& animator) {
    std::lock_guard guard(lock_);
    animator->registryIndex_ = list_.size();
    list_.push_back(animator);
    if (debug.load()) trace("ValueAnimator -----------: aniList added id: " + std::to_string(animator->hashValue()));
    // Decided under the same lock as a loop's decision to end, so an animator added while a loop
    // is ending is never left unstepped: either that loop still copies it, or a new one starts.
    if (!loopRunning_ && !manual_ && !stopping_) startLoopLocked();
}

void AnimatorRegistry::remove(ValueAnimator& animator) {
    std::lock_guard guard(lock_);
    const std::size_t index = animator.registryIndex_;
    if (index == ValueAnimator::kNotRegistered) return;
    if (index + 1 != list_.size()) {
        list_[index] = std::move(list_.back());
        list_[index]->registryIndex_ = index;
    }
    list_.pop_back();
    animator.registryIndex_ = ValueAnimator::kNotRegistered;
}

void AnimatorRegistry::finishAll() {
    std::vector<std::shared_ptr<ValueAnimator>> copy;
    {
        std::lock_guard guard(lock_);
        copy = list_;
    }
    for (auto& animator : copy) animator->finish();
}

void AnimatorRegistry::disposeAll() {
    std::vector<std::shared_ptr<ValueAnimator>> dropped;
    {
        std::lock_guard guard(lock_);
        for (auto& animator : list_) {
            animator->registryIndex_ = ValueAnimator::kNotRegistered;
            animator->isDropped_.store(true);
        }
        dropped.swap(list_);
    }
    std::vector<ValueAnimator*> waitFor;
    waitFor.reserve(dropped.size());
    for (const auto& animator : dropped) waitFor.push_back(animator.get());
    awaitDeliveries(waitFor);
    // The last references may go here, outside the lock: an animator's callbacks may own
    // anything, including objects whose destruction calls back into the animator.
}

void AnimatorRegistry::awaitDeliveries(std::span<ValueAnimator* const> animators) {
    const auto own = [](const ValueAnimator& animator) {
        std::uint32_t count = 0;
        for (auto* scope = tDelivering; scope; scope = scope->outer_) count += &scope->animator_ == &animator;
        return count;
    };
    std::vector<std::pair<ValueAnimator*, std::uint32_t>> busy;
    for (auto* animator : animators) {
        const std::uint32_t mine = own(*animator);
        if ((animator->delivering_.load() & kUnderWay) > mine) busy.emplace_back(animator, mine);
    }
    if (busy.empty()) return;

    // Only a thread inside a callback can be waited for, so only such a thread can close a
    // circle of waits: another thread's stop waiting for the callback that this one waits in.
    Wait wait;
    for (auto* scope = tDelivering; scope; scope = scope->outer_) wait.running.push_back(&scope->animator_);
    if (!wait.running.empty()) {
        for (const auto& [animator, mine] : busy) wait.targets.push_back(animator);
        std::lock_guard guard(waitMutex_);
        if (closesCircle(wait)) return;
        waits_.push_back(&wait);
    }
    for (const auto& [animator, mine] : busy) {
        animator->delivering_.fetch_or(kAwaited);
        for (auto seen = animator->delivering_.load(); (seen & kUnderWay) > mine; seen = animator->delivering_.load()) {
            animator->delivering_.wait(seen);
        }
    }
    if (!wait.running.empty()) {
        std::lock_guard guard(waitMutex_);
        waits_.erase(std::find(waits_.begin(), waits_.end(), &wait));
    }
}

bool AnimatorRegistry::closesCircle(const Wait& wait) const {
    // A registered wait is waited for when its thread runs a callback of something waited for;
    // follow those edges from `wait` and see whether one leads back to a callback it runs.
    std::vector<const Wait*> reached;
    std::vector<const Wait*> frontier{&wait};
    while (!frontier.empty()) {
        const Wait* from = frontier.back();
        frontier.pop_back();
        for (const Wait* other : waits_) {
            if (std::find(reached.begin(), reached.end(), other) != reached.end()) continue;
            if (!intersects(other->running, from->targets)) continue;
            if (intersects(other->targets, wait.running)) return true;
            reached.push_back(other);
            frontier.push_back(other);
        }
    }
    return false;
}

bool AnimatorRegistry::hasAnimation(const std::string& name) {
    std::lock_guard guard(lock_);
    return std::any_of(list_.begin(), list_.end(), [&](const auto& animator) {
        return std::find(animator->props_.begin(), animator->props_.end(), name) != animator->props_.end();
    });
}

std::size_t AnimatorRegistry::count() {
    std::lock_guard guard(lock_);
    return list_.size();
}

bool AnimatorRegistry::runFrame(bool fromLoop) {
    if (tInFrame) return false;
    std::lock_guard frame(frameMutex_);
    {
        std::lock_guard guard(lock_);
        const bool told = fromLoop && (manual_ || stopping_);
        if (told || list_.empty()) {
            // Traced before the loop is seen to end, so that whoever waits for the end has
            // the whole trace.
            if (!told && debug.load()) trace("ValueAnimator nothing to animate");
            if (fromLoop) loopRunning_ = false;
            return false;
        }
        frameCopy_ = list_;
    }
    const auto frameClock = clock();
    // Dropping the copy may release the last reference to an animator that left the registry
    // during the frame; its destruction belongs to the stepping thread, outside every lock. A
    // step throws nothing: what an animator's callback or curve throws ends that animator only.
    struct FrameEnd {
        std::vector<std::shared_ptr<ValueAnimator>>& copy;
        ~FrameEnd() {
            tInFrame = false;
            copy.clear();
        }
    } end{frameCopy_};
    tInFrame = true;
    for (auto& animator : frameCopy_) animator->step(*this, frameClock.get());
    return true;
}

void AnimatorRegistry::startLoopLocked() {
    // A loop that decided to end holds no lock any more and has only its exit left.
    if (thread_.joinable()) thread_.join();
    loopRunning_ = true;
    {
        std::lock_guard exit(exitMutex_);
        loopExited_ = false;
    }
    thread_ = std::thread([this] { loop(); });
}

void AnimatorRegistry::loop() {
    pthread_setname_np(pthread_self(), "renderer");
    while (runFrame(true)) {
        const double interval = frameInterval.load();
        std::unique_lock guard(lock_);
        wake_.wait_for(guard, std::chrono::duration<double>(interval), [this] { return manual_ || stopping_; });
    }
    std::lock_guard exit(exitMutex_);
    loopExited_ = true;
    exitCv_.notify_all();
}

void AnimatorRegistry::setManualFrames(bool on) {
    std::thread ending;
    {
        std::lock_guard guard(lock_);
        manual_ = on;
        wake_.notify_all();
        if (on) {
            ending = std::move(thread_);
        } else if (!list_.empty() && !loopRunning_ && !stopping_) {
            startLoopLocked();
        }
    }
    // Outside the lock: the loop takes it once more to see that it must end.
    if (ending.joinable()) {
        if (ending.get_id() == std::this_thread::get_id()) {
            ending.detach();
        } else {
            ending.join();
        }
    }
}

bool AnimatorRegistry::isFrameThreadRunning() {
    std::lock_guard guard(lock_);
    return loopRunning_;
}

void AnimatorRegistry::stopAtExit() {
    std::thread ending;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        wake_.notify_all();
        ending = std::move(thread_);
    }
    if (!ending.joinable()) return;
    if (ending.get_id() == std::this_thread::get_id()) {
        ending.detach();  // exit called from a callback on the frame thread
        return;
    }
    bool exited;
    {
        std::unique_lock exit(exitMutex_);
        exited = exitCv_.wait_for(exit, kExitWait, [this] { return loopExited_; });
    }
    if (exited) {
        ending.join();
    } else {
        ending.detach();
    }
}

double AnimatorRegistry::wallClockNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<const std::function<double()>> AnimatorRegistry::clock() const {
    std::lock_guard guard(clockMutex_);
    return clock_;
}

double AnimatorRegistry::now() const {
    const auto current = clock();
    return current ? (*current)() : wallClockNow();
}

void AnimatorRegistry::setClock(std::function<double()> clock) {
    std::lock_guard guard(clockMutex_);
    clock_ = clock ? std::make_shared<const std::function<double()>>(std::move(clock)) : nullptr;
}

void AnimatorRegistry::setMainQueue(platform::DispatcherLink dispatcher) {
    // A link to a dispatcher that is already gone binds no more than a default one does.
    const bool live = dispatcher.use([](platform::Dispatcher&) {});
    std::lock_guard guard(mainMutex_);
    main_ = std::move(dispatcher);
    mainBound_ = live;
    mainBinding_.fetch_add(1);
}

bool AnimatorRegistry::postToMain(std::function<void()> work) {
    platform::DispatcherLink link;
    bool bound;
    {
        std::lock_guard guard(mainMutex_);
        link = main_;
        bound = mainBound_;
    }
    if (link.use([&](platform::Dispatcher& dispatcher) { dispatcher.main().post(std::move(work)); })) return true;
    // An application that forgot to bind its main queue would otherwise wait for values and ends
    // that never come, with nothing to tell it why. A dispatcher shut down on purpose says nothing.
    if (!bound && !warnedUnbound_.exchange(true)) {
        routeLog().log(hv::HVLogLevel::warning,
                       "ValueAnimator: no main queue is bound (ValueAnimator::setMainQueue), so values and ends "
                       "meant for it are dropped; this is said once");
    }
    return false;
}

void AnimatorRegistry::trace(const std::string& line) const {
    // One write per line, so lines from several threads never interleave.
    const std::string text = line + '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace hvgm::detail
