#include "platform/core/hv_log.hpp"

#include <iostream>
#include <mutex>
#include <utility>

namespace hv {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

HVLog::Sink& currentSink() {
    static HVLog::Sink sink;
    return sink;
}

std::string_view levelName(HVLogLevel level) {
    switch (level) {
        case HVLogLevel::debug:
            return "debug";
        case HVLogLevel::info:
            return "info";
        case HVLogLevel::warning:
            return "warning";
        case HVLogLevel::error:
            return "error";
    }
    return "unknown";
}

}  // namespace

void HVLogChannel::log(HVLogLevel level, std::string_view message) const {
    std::lock_guard lock(sinkMutex());
    if (const auto& sink = currentSink()) {
        // The library logs where nothing may throw (pool work, a pass's failure path, callbacks
        // on the frame thread): a line whose sink throws is lost, not the work that wrote it.
        try {
            sink(*this, level, message);
        } catch (...) {
        }
    } else if (level != HVLogLevel::debug) {
        std::cerr << '[' << name_ << "] " << levelName(level) << ": " << message << '\n';
    }
}

const HVLogChannel& HVLog::google() {
    static const HVLogChannel channel("google");
    return channel;
}

HVLog::Sink HVLog::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

}  // namespace hv
