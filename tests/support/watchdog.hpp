#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

/// Ends the process when the scope it guards has not ended within its bound. A thread stuck in
/// a join or a deadlock can be failed no other way, and must not hold the run until ctest's
/// limit.
class Watchdog {
  public:
    Watchdog(std::chrono::seconds bound, std::string what)
        : what_(std::move(what)), thread_([this, bound] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_for(lock, bound, [&] { return done_; })) return;
              std::fprintf(stderr, "%s: still running after %lld s, ending the test run\n", what_.c_str(),
                           static_cast<long long>(bound.count()));
              std::abort();
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;  // last: it reads the members above
};

}  // namespace testing_support
