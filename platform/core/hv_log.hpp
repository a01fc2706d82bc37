#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace hv {

enum class HVLogLevel { debug, info, warning, error };

/// One named channel of the core SDK's log. Lines go to the process-wide sink (HVLog::setSink).
/// Thread-safe: any thread may write.
class HVLogChannel {
  public:
    explicit HVLogChannel(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void log(HVLogLevel level, std::string_view message) const;
    void debug(std::string_view message) const { log(HVLogLevel::debug, message); }

  private:
    std::string name_;
};

/// The core SDK's log. By default lines at info level and above go to standard error and debug
/// lines are dropped; a sink set here receives every line instead (tests capture lines so).
class HVLog {
  public:
    using Sink = std::function<void(const HVLogChannel& channel, HVLogLevel level, std::string_view message)>;

    /// The channel of the map-integration library for Google's services.
    static const HVLogChannel& google();

    /// Replaces the sink (an empty one restores the default) and returns the previous one. The
    /// sink is called on the writing thread, under the log's lock: it must not write to the log.
    /// What it throws is swallowed, and that line is lost.
    static Sink setSink(Sink sink);
};

}  // namespace hv
