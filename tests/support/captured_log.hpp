#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/hv_log.hpp"

namespace testing_support {

/// Captures the lines written to the core SDK's log, from any thread, while alive; the sink it
/// replaced is put back when it goes. Given a channel, it keeps only that channel's lines; with
/// `levelPrefix`, each line starts with "warning: " or "other: ".
class CapturedLog {
  public:
    explicit CapturedLog(std::string channel = {}, bool levelPrefix = false) {
        previous_ = hv::HVLog::setSink([this, channel = std::move(channel), levelPrefix](
                                           const hv::HVLogChannel& from, hv::HVLogLevel level, std::string_view line) {
            if (!channel.empty() && from.name() != channel) return;
            std::string text = levelPrefix ? (level == hv::HVLogLevel::warning ? "warning: " : "other: ") : "";
            text += line;
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(text));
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
