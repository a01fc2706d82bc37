#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace hvgm::detail {

/// One value handed from a producer to a consumer that runs elsewhere, newest first: a value put
/// while an earlier one still waits takes its place, so however far behind the consumer falls,
/// at most one value waits for it. Any thread.
template <class T>
class LatestValue {
  public:
    /// Leaves `value` waiting, in place of any value still waiting. True when no consumer is on
    /// its way: the caller then sends one, which calls `take`.
    bool put(T value) {
        std::optional<T> replaced;  // freed once the lock is let go
        std::lock_guard guard(mutex_);
        replaced = std::exchange(value_, std::move(value));
        return !std::exchange(consumerSent_, true);
    }

    /// The value waiting, if any; the next `put` sends a consumer again.
    std::optional<T> take() {
        std::lock_guard guard(mutex_);
        consumerSent_ = false;
        return std::exchange(value_, std::nullopt);
    }

  private:
    std::mutex mutex_;
    std::optional<T> value_;     // guarded by mutex_
    bool consumerSent_ = false;  // guarded by mutex_
};

}  // namespace hvgm::detail
