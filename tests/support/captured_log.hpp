#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/hv_log.hpp"

namespace testing_support {

/// Captures the lines written to the core SDK's log, from any thread, while alive; the sink it
/// replaced is put back when it goes.
class CapturedLog {
  public:
    CapturedLog() {
        previous_ = hv::HVLog::setSink([this](const hv::HVLogChannel&, hv::HVLogLevel, std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~CapturedLog() { hv::HVLog::setSink(std::move(previous_)); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    hv::HVLog::Sink previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace testing_support
