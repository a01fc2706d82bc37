#pragma once

#include <atomic>
#include <memory>

#include "render/view_state.hpp"

namespace testing_support {

/// A clock the test moves by hand, shared by a renderer and its view states.
class FakeClock {
  public:
    explicit FakeClock(double start = 1000.0) : now_(std::make_shared<std::atomic<double>>(start)) {}
    hvgm::Clock clock() const {
        return [now = now_] { return now->load(); };
    }
    double now() const { return now_->load(); }
    void advance(double seconds) { now_->store(now_->load() + seconds); }

  private:
    std::shared_ptr<std::atomic<double>> now_;
};

}  // namespace testing_support
